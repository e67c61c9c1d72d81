// The metadata that FreeImage keeps with a bitmap decoded from a JPEG, and
// writes back when it encodes one: the EXIF block as it was read (ExifRaw)
// and the XMP packet. Kept true to the bitmap's pixels.
#pragma once

#include <string>

struct FIBITMAP;

// Called once, by the save, when bitmap's pixels no longer are those that
// its metadata describes (an operation made them, or they were turned
// upright): the EXIF block takes bitmap's sides, and its thumbnail, and
// FreeImage's own copy of it (which FreeImage's JPEG encoder writes as a
// JFXX thumbnail), go. With upright set, the pixels were turned as their
// orientation said, which both the EXIF block and the XMP packet then give
// as 1 (normal). An EXIF block whose structure is malformed can't be made
// true, and is dropped.
void KeepMetadataTrue(FIBITMAP *bitmap, bool upright);

// Gives bitmap block (with its identifier, exif.h) as its EXIF block, as
// FreeImage's decoder would, and
// of what FreeImage's decoder reads from it the one tag that FreeImage's
// encoders write (DateTime, which the PNG encoder keeps as its tIME chunk).
void AttachExif(FIBITMAP *bitmap, const std::string &block);

// For a format whose pictures are held upright, which no viewer is to turn
// (PNG): the XMP packet's tiff:Orientation becomes 1, and a packet whose
// orientation can't be read (xmp.h) is dropped, as is an EXIF block whose
// Orientation is other than 1 (one that Tarnex can't read: a valid one
// turned the picture on load and became 1).
void KeepMetadataUpright(FIBITMAP *bitmap);

// The EXIF block that bitmap carries (with its identifier); empty for none.
std::string ExifBlockOf(FIBITMAP *bitmap);

// Drops the XMP packet from bitmap.
void DropXmp(FIBITMAP *bitmap);

// Removes the texts (FIMD_COMMENTS) whose keys drop names. The others are
// set again on their own (FreeImage leaves an empty place for a tag removed
// by its key, which its PNG writer then reads).
void DropTexts(FIBITMAP *bitmap, bool (*drop)(const char *key));
