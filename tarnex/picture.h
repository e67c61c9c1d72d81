// The picture layer: loading, saving and transforming pictures through
// FreeImage. The format always follows the file name's ending.
#pragma once

struct FIBITMAP;

// No picture, loaded or made, may have more pixels than this: 2^28, a
// 16384 x 16384 square (1 GiB at 32 bits per pixel), more than any camera
// takes. A small file may declare far more, which FreeImage would allocate
// and fill.
inline constexpr long long kMaxPicturePixels = 1LL << 28;

// Loads the picture at path. Never returns without a bitmap: a name with
// the wrong ending, a file FreeImage can't read or that is cut short, and a
// picture whose header declares more than kMaxPicturePixels end the program.
FIBITMAP *LoadPicture(const char *path);

// Saves bitmap to path in the format of its ending, handing quality to the
// encoder as its flags. Writes a temporary file beside path and renames it
// over path only when FreeImage reports success, so a failed save leaves an
// existing file whole. Returns 1 on success, 0 on failure; a name with the
// wrong ending ends the program.
int SavePicture(FIBITMAP *bitmap, const char *path, int quality);

// New bitmaps made from bitmap, or NULL when FreeImage can't make one. A
// rotation or resize whose result would have more than kMaxPicturePixels
// ends the program before FreeImage allocates it.
// The rectangle of a crop has its top-left corner at (left, top).
FIBITMAP *CropPicture(FIBITMAP *bitmap, int left, int top, int width,
                      int height);
// Counter-clockwise by angle degrees.
FIBITMAP *RotatePicture(FIBITMAP *bitmap, double angle);
// A width or height of 0 or less is taken in proportion to the other side;
// when both are, the height is 128.
FIBITMAP *ResizePicture(FIBITMAP *bitmap, int width, int height);

// Change bitmap in place.
void FlipPictureHorizontally(FIBITMAP *bitmap);
void FlipPictureVertically(FIBITMAP *bitmap);

// Releases a bitmap; NULL is ignored.
void ReleasePicture(FIBITMAP *bitmap);
