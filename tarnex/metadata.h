// The metadata that FreeImage keeps with a bitmap decoded from a JPEG, and
// writes back when it encodes one: the EXIF block as it was read (ExifRaw)
// and the XMP packet; and what Tarnex keeps with it of the JPEG beside them
// (a tag of FreeImage's custom model, which the operations carry with the
// bitmap as they carry the others): its other APPn and COM segments
// (segments.h) and its chroma subsampling. Kept true to the bitmap's pixels.
#pragma once

#include <string>

struct FIBITMAP;

// A JPEG's chroma subsampling: the pixels, along each side, per sample of
// its finest colour component (1, 1 for 4:4:4; 2, 2 for 4:2:0); 0, 0 for a
// JPEG without colour components.
struct ChromaSampling {
  int horizontal = 0, vertical = 0;
};

// Called once, by the save, when bitmap's pixels no longer are those that
// its metadata describes (an operation made them, or they were turned
// upright): the EXIF block and the XMP packet take bitmap's sides, and the
// EXIF block's thumbnail, and FreeImage's own copy of it (which FreeImage's
// JPEG encoder writes as a JFXX thumbnail), go, and so do the thumbnails of
// the carried segments. With upright set, the pixels were turned as their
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
// turned the picture on load and became 1). The EXIF block kept gives the
// bitmap's sides, whatever changed.
void KeepMetadataUpright(FIBITMAP *bitmap);

// The EXIF block that bitmap carries (with its identifier); empty for none.
std::string ExifBlockOf(FIBITMAP *bitmap);

// Drops the XMP packet from bitmap.
void DropXmp(FIBITMAP *bitmap);

// Removes the texts (FIMD_COMMENTS) whose keys drop names. The others are
// set again on their own (FreeImage leaves an empty place for a tag removed
// by its key, which its PNG writer then reads).
void DropTexts(FIBITMAP *bitmap, bool (*drop)(const char *key));

// Gives bitmap the segments of the JPEG it was decoded from, as
// CarrySegment carries them (segments.h), and the JPEG's chroma
// subsampling.
void AttachJpegSegments(FIBITMAP *bitmap, const std::string &carried, ChromaSampling sampling);

// The carried segments as a JPEG of bitmap is to hold them, its EXIF block
// and XMP packet in their places (WriteCarriedSegments). False when bitmap
// was not decoded from a JPEG.
bool JpegSegmentsOf(FIBITMAP *bitmap, std::string &segments);

// The chroma subsampling of the JPEG that bitmap was decoded from, as its
// rows and columns now stand; 0, 0 for none.
ChromaSampling JpegSamplingOf(FIBITMAP *bitmap);

// The bitmap's rows and columns changed places since it was decoded (an odd
// number of quarter turns), or were mixed (a turn by another angle, after
// which its kept subsampling is the finer of the two along both sides).
void TurnJpegSampling(FIBITMAP *bitmap, bool mixed);
