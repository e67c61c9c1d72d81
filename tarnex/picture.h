// The picture layer: loading, saving and transforming pictures through
// FreeImage. The format always follows the file name's ending.
#pragma once

struct FIBITMAP;

// No picture, loaded or made, may have more pixels than this: 2^28, a
// 16384 x 16384 square, more than any camera takes. A small file may declare
// far more, which FreeImage would allocate and fill.
inline constexpr long long kMaxPicturePixels = 1LL << 28;

// Nor may any bitmap that FreeImage makes for it need more bytes than this,
// its bits per pixel counted (16-bit and floating-point types too): 1 GiB,
// a picture at the pixel limit at 32 bits per pixel. A JPEG that decodes
// through a whole-picture buffer (a progressive one) counts that too, and a
// BMP that is read rewritten from memory the bytes held there.
inline constexpr long long kMaxPictureBytes = 1LL << 30;

// Nor may the source or the result of a resize have a side longer than
// this: FreeImage_Rescale's work tables grow with each side.
inline constexpr long long kMaxResizeSide = 1LL << 20;

// Loads the picture at path. Never returns without a bitmap: a name with
// the wrong ending, a file that is no regular file, that FreeImage can't
// read or that is cut short, and a picture beyond the limits above end the
// program.
FIBITMAP *LoadPicture(const char *path);

// Saves bitmap to path in the format of its ending, handing quality to the
// encoder as its flags. Encodes into a new temporary file in the folder of
// the file that path finally names, checks every write, fsyncs it and
// renames it over that file, so that a failed save leaves an existing file
// whole. A read-only target is refused. Returns 1 on success, 0 on failure;
// a name with the wrong ending ends the program.
int SavePicture(FIBITMAP *bitmap, const char *path, int quality);

// New bitmaps made from bitmap, or NULL when FreeImage can't make one. A
// rotation or resize beyond the limits above ends the program before
// FreeImage allocates anything.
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
