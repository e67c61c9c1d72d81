// The JPEG markers that Tarnex reads itself, before FreeImage decodes a
// file: the walk from marker to marker, to the end-of-image marker; and the
// EXIF block and XMP packet that two of them hold, read and changed in place.
// Both come from the file as they are: every offset and count is checked
// against the block, and no directory is visited twice.
//
// The EXIF block is the payload of an APP1 segment: "Exif\0\0" and a TIFF
// structure, whose offsets count from the TIFF header. Cameras' maker notes
// hold offsets of their own into the block, so nothing is moved: the fields
// are changed where they stand, and the block keeps its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "picturelimits.h"

struct PlatFile;

// "Exif\0\0", which begins every EXIF block.
inline constexpr size_t kExifSignatureSize = 6;

// What ExifOrientation and XmpOrientation tell beside 1 to 8.
inline constexpr int kNoOrientation = 0;  // the block has none
// The block has one that is no orientation (another value, type or count,
// or two of them), or the block itself is malformed: the picture is taken
// as stored.
inline constexpr int kUnknownOrientation = -1;

// What a JPEG's markers tell before it is decoded.
struct JpegLayout {
  // The scans end in the end-of-image marker: a file cut short does not,
  // whatever the decoder would report about it first.
  bool whole = false;
  // A scan's data is too short for its blocks, which the decoder would fill
  // in with grey after working through the whole picture.
  bool scan_cut_short = false;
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
  // The first EXIF block, and where the signature (kExifSignatureSize
  // bytes) of each one lies in the file.
  std::string exif;
  std::vector<int64_t> exif_at;
  // The APP1 segments that hold an XMP packet.
  int xmp_packets = 0;
  // The whole picture's coefficients, as above, whatever the scans: what a
  // lossless transform holds of the input.
  int64_t all_coefficient_bytes = 0;
};

// Reads the markers of the JPEG in file from its start. FreeImage's header
// probe is no way to learn this: for a progressive JPEG it decodes every
// scan into that buffer.
JpegLayout ReadJpegLayout(PlatFile *file);

// The sides of a picture stored in orientation (as ExifOrientation gives
// it) whose sides once upright are upright.
PictureSides StoredSides(PictureSides upright, int orientation);

// The factor (1, 2, 4 or 8) by which the decoder is to reduce the JPEG of
// layout for a run that needs least of it, in its sides once upright (0: a
// side that may be any length): the largest that divides both stored sides,
// so that each is reduced exactly and a resize in proportion gets the sides
// it gets of the whole picture, and leaves each side longer than least's
// (reduced to exactly the sides of a resize, a picture would be left only
// the blur of its filter).
int JpegReduction(const JpegLayout &layout, PictureSides least);

// IFD0's Orientation: 1 to 8, kNoOrientation or kUnknownOrientation.
int ExifOrientation(std::string_view block);

// IFD0's DateTime ("2026:12:21 10:11:12"), up to its first NUL; empty when
// the block has none or is malformed.
std::string ExifDateTime(std::string_view block);

// Makes the EXIF block true to a picture of width x height that no longer
// looks like the one it described: PixelXDimension and PixelYDimension (in
// the Exif IFD) give the new sides, and the thumbnail (IFD1) is removed, its
// directory and JPEG data overwritten with zeros so that nothing of the old
// picture stays: each where nothing else in the block refers to its bytes
// (no directory, IFD0's, the Exif, GPS, Interop and maker-note ones, and no
// value of theirs), and only unlinked where something does or may. With
// upright set, a valid Orientation becomes 1 (normal).
// Every other byte stays. Returns false, with the block unchanged, when its
// structure is malformed.
bool UpdateExif(std::string &block, uint32_t width, uint32_t height, bool upright);

// The tiff:Orientation of an XMP packet, as an attribute or an element: 1 to
// 8, kNoOrientation or kUnknownOrientation.
int XmpOrientation(std::string_view packet);

// Sets the packet's tiff:Orientation to 1 when XmpOrientation finds one of 1
// to 8; the packet keeps its length.
void SetXmpOrientationNormal(std::string &packet);

// The bytes of a JPEG whose APP1 segments before its first scan are made
// true to a picture of width x height: each EXIF block through UpdateExif
// (with upright), each XMP packet through SetXmpOrientationNormal when
// upright is set. An EXIF block that UpdateExif finds malformed is left out,
// and so is every EXIF block with drop_exif, every XMP packet with drop_xmp.
// Every other byte is copied; a file whose markers run out of it before a
// scan is copied as far as they are whole and the rest as it is.
std::string KeepJpegMetadataTrue(std::string_view jpeg, uint32_t width,
                                 uint32_t height, bool upright, bool drop_exif,
                                 bool drop_xmp);
