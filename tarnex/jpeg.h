// The JPEG format's bytes: the walk from marker to marker, to the
// end-of-image marker, which Tarnex makes itself before FreeImage decodes a
// file, and the APPn and COM segments carried over to a changed file (their
// kinds and rules are segments.h's). The format's
// probe, decode and encode are kJpegFormat (formats.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats.h"
#include "metadata.h"
#include "orientation.h"
#include "picturelimits.h"

struct PlatFile;

// What a JPEG's markers tell before it is decoded.
struct JpegLayout {
  // The scans end in the end-of-image marker: a file cut short does not,
  // whatever the decoder would report about it first.
  bool whole = false;
  // A scan's data is too short for its blocks, which the decoder would fill
  // in with grey after working through the whole picture.
  bool scan_cut_short = false;
  // Not whole because the file ended first.
  bool cut_short = false;
  // The frame's sides and bits per pixel (8 per component).
  int64_t width = 0, height = 0, bits = 0;
  bool progressive = false;
  // The decoder's buffer for the whole picture's coefficients, which a
  // progressive JPEG or one whose first scan holds fewer components than
  // the frame needs beside the bitmap, for every component of the frame; 0
  // when it decodes row by row.
  int64_t coefficient_bytes = 0;
  // The scans, and the samples that the decoder works through over all of
  // them (each scan's components, 64 per block): the work that a small file
  // of many scans can ask for.
  int64_t scans = 0, scan_samples = 0;
  // How the picture is to be turned for display: the Orientation of the
  // EXIF block, or, where that has none, the XMP packet's tiff:Orientation.
  // 1 to 8, kNoOrientation or kUnknownOrientation; unknown too when the
  // file has two EXIF blocks or two XMP packets, since FreeImage keeps the
  // last one and viewers read the first.
  int orientation = kNoOrientation;
  // The first EXIF block (with its identifier, exif.h), and where the
  // identifier (kExifSignatureSize bytes) of each one lies in the file.
  std::string exif;
  std::vector<int64_t> exif_at;
  // The APP1 segments that hold an XMP packet.
  int xmp_packets = 0;
  // The whole picture's coefficients, as above, whatever the scans: what a
  // lossless transform holds of the input.
  int64_t all_coefficient_bytes = 0;
  // The APPn and COM segments before the first scan, as a decoded picture
  // carries them (segments.h), and their bytes as the file holds them: those
  // beyond kMaxJpegSegmentBytes are counted, not carried.
  std::string segments;
  int64_t segment_bytes = 0;
  // The APPn and COM segments anywhere in the file, after the first scan
  // too (libjpeg saves those as well).
  int64_t segment_count = 0;
  // The frame's chroma subsampling.
  ChromaSampling sampling;
};

// Reads the markers of the JPEG in file from its start. FreeImage's header
// probe is no way to learn this: for a progressive JPEG it decodes every
// scan into that buffer.
JpegLayout ReadJpegLayout(PlatFile *file);

// The sides of a picture stored in orientation (as ExifOrientation gives
// it) whose sides once upright are upright.
PictureSides StoredSides(PictureSides upright, int orientation);

// The factor (1, 2, 4 or 8) by which the decoder is to reduce the JPEG that
// layout (its probe) describes for a run that needs least of it, in its sides once upright (0: a
// side that may be any length): the largest that divides both stored sides,
// so that each is reduced exactly and a resize in proportion gets the sides
// it gets of the whole picture, and leaves each side longer than least's
// (reduced to exactly the sides of a resize, a picture would be left only
// the blur of its filter).
int JpegReduction(const PictureProbe &layout, PictureSides least);

// The bytes of a JPEG whose APPn and COM segments before its first scan are
// made true to a picture of width x height, each by its kind's rules
// (segments.h; upright as there): an EXIF block that UpdateExif finds
// malformed is left out, and so is every EXIF block with drop_exif, every
// XMP packet with drop_xmp. Every other byte is copied; a file whose
// markers run out of it before a scan is copied as far as they are whole
// and the rest as it is.
std::string KeepJpegMetadataTrue(std::string_view jpeg, uint32_t width,
                                 uint32_t height, bool upright, bool drop_exif,
                                 bool drop_xmp);
