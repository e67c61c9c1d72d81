// Lossless changes of a JPEG: quarter turns, flips and crops done on its
// coded blocks through TurboJPEG, without decoding it. Exact or nothing:
// what can't be done exactly ends the program, with nothing written.
#pragma once

struct LosslessJpeg;

// Opens the JPEG at path, standing as its EXIF or XMP orientation says it
// displays (as LoadPicture turns it upright). A name with another ending, a
// file that is no whole JPEG and one beyond the limits end the program.
LosslessJpeg *OpenLosslessJpeg(const char *path);

// The operations, composed with those before them; nothing is transformed
// until the save. The crop's rectangle has its top-left corner at (left,
// top) of the picture as the operations before it left it.
void CropLosslessJpeg(LosslessJpeg *jpeg, int left, int top, int width, int height);
// Counter-clockwise by angle degrees: a multiple of 90, else the program ends.
void RotateLosslessJpeg(LosslessJpeg *jpeg, double angle);
void FlipLosslessJpegHorizontally(LosslessJpeg *jpeg);
void FlipLosslessJpegVertically(LosslessJpeg *jpeg);

// Ends the program for an option that no lossless change can do: word is
// the option ("-w", "-oq", ...).
[[noreturn]] void RefuseLosslessOption(LosslessJpeg *jpeg, const char *word);

// Releases what OpenLosslessJpeg made; NULL is ignored.
void ReleaseLosslessJpeg(LosslessJpeg *jpeg);

// Transforms the JPEG as the operations say, with its markers and its EXIF
// block kept true, and saves it to path as SavePicture saves. An output
// that is no JPEG, and a change that can't be exact, end the program before
// anything is written. Returns 1 on success, 0 when the save failed.
int SaveLosslessJpeg(LosslessJpeg *jpeg, const char *path);
