// The picture layer: loading, saving and transforming pictures through
// FreeImage, as the fix pipeline asks for them. The format always follows
// the file name's ending (formats.h). Loading and saving are picture.cpp's,
// the operations operations.cpp's; the limits are those of picturelimits.h.
#pragma once

#include <cstdint>

#include "picturelimits.h"

struct FIBITMAP;

// Least sides that no reduced picture keeps: the picture as stored.
inline constexpr PictureSides kWholePicture{INT64_MAX, INT64_MAX};

// What was done to a picture since it was loaded, which its save makes the
// metadata (metadata.h) true to, once, from the picture as it is then.
struct PictureChanges {
  // New pixels: an operation made them (a crop, a turn, a resize, a flip),
  // or the load reduced the picture. The metadata's sides become the
  // picture's, and its thumbnail goes.
  bool pixels = false;
  // The load turned the picture as its orientation said: the metadata's
  // orientation becomes 1 (normal), and its sides and thumbnail as above.
  bool upright = false;
  // The rows and columns changed places since the load (an odd number of
  // quarter turns, the upright turn's among them), or were mixed by a turn
  // by another angle: a kept chroma subsampling turns with them (metadata.h).
  bool sideways = false;
  bool mixed = false;
};

// Notes in changes a turn by angle degrees.
void NoteTurn(PictureChanges &changes, double angle);

// Loads the picture at path, standing as it displays, and notes in changes
// what the load did to it. Never returns without a bitmap: a name with the
// wrong ending, a file that is no regular file, that FreeImage can't read
// or that is cut short, and a picture beyond the limits end the program.
// least is what the run needs of the loaded picture, in the sides it has
// once upright (0: a side that may be any length): a JPEG is then decoded
// reduced by JpegReduction's factor (jpeg.h). The limits count the picture
// as stored all the same.
FIBITMAP *LoadPicture(const char *path, PictureChanges &changes,
                      PictureSides least = kWholePicture);

// Saves bitmap to path in the format of its ending, handing quality to the
// encoder as its flags, with its metadata made true to changes. Encodes
// into a new temporary file in the folder of the file that path finally
// names, checks every write, fsyncs it and renames it over that file, so
// that a failed save leaves an existing file whole. A read-only target is
// refused. Returns 1 on success, 0 on failure; a name with the wrong ending
// ends the program.
int SavePicture(FIBITMAP *bitmap, const char *path, int quality,
                const PictureChanges &changes);

// New bitmaps made from bitmap, or NULL when FreeImage can't make one. A
// rotation or resize beyond the limits ends the program before
// FreeImage allocates anything. The operations change pixels only: the
// metadata that they carry over stays as it was until the save
// (PictureChanges).
// The rectangle of a crop has its top-left corner at (left, top).
FIBITMAP *CropPicture(FIBITMAP *bitmap, int left, int top, int width,
                      int height);
// Counter-clockwise by angle degrees.
FIBITMAP *RotatePicture(FIBITMAP *bitmap, double angle);
// The quarter turns counter-clockwise (0 to 3) that a rotation by angle
// degrees is, or -1 for an angle that is no whole number of quarter turns.
int QuarterTurnsOf(double angle);
// A width or height of 0 or less is taken in proportion to the other side;
// when both are, the height is 128.
FIBITMAP *ResizePicture(FIBITMAP *bitmap, int width, int height);
// The sides of bitmap.
PictureSides SidesOf(FIBITMAP *bitmap);
// The sides that ResizePicture with width and height makes of a picture of
// sides from (neither 0), which need not fit in an int.
PictureSides ResizedSides(PictureSides from, int width, int height);
// True when ResizePicture and a quarter turn of bitmap make, in either
// order, pictures within one level of each other: the resize may then come
// first, and the turn work on the smaller picture.
bool ResizesBeforeTurning(FIBITMAP *bitmap);
// The least sides that a picture must have for ResizePicture with width and
// height to make it no larger: the sides given, a side taken in proportion
// left free (0).
PictureSides LeastSidesToResize(int width, int height);

// Change bitmap in place. False, with bitmap unchanged, when FreeImage
// could not flip it (ending in "Out of memory" when that is why).
bool FlipPictureHorizontally(FIBITMAP *bitmap);
bool FlipPictureVertically(FIBITMAP *bitmap);

// A picture stored in EXIF orientation 2 to 8, turned and mirrored so that
// it stands as it displays (orientation.h): bitmap itself when it was
// mirrored in place, else a new bitmap, or NULL when FreeImage can't make
// one. Other orientations give bitmap as it is.
FIBITMAP *TurnPictureUpright(FIBITMAP *bitmap, int orientation);

// True when path's ending names a JPEG, as LoadPicture and SavePicture read
// it.
bool IsJpegName(const char *path);

// "Couldn't save output file: path", with the platform's cause of the
// failure after " - " where it is known ("read-only", "disk full", ...).
[[noreturn]] void RefuseOutput(const char *path);

// Releases a bitmap; NULL is ignored.
void ReleasePicture(FIBITMAP *bitmap);
