// A JPEG's APPn and COM segments (those before its first scan, as libjpeg
// saves them), by kind, behind one table: each kind's rules for a picture
// that no longer looks as it did. The kinds' contents are their modules'
// (exif.h, xmp.h, photoshop.h); the marker walk is jpeg.h's.
//   EXIF            the block through UpdateExif; dropped when malformed
//   XMP             the main packet through KeepXmpTrue
//   extended XMP    kept whole, its GUID with it, which the main packet's
//                   xmpNote:HasExtendedXMP names
//   ICC profile     kept whole, every segment of it, where it describes
//                   the colour space of the pixels saved
//   Photoshop       APP13, IPTC's captions and keywords among its
//                   resources: kept, its thumbnail resources removed
//   JFXX            a thumbnail alone: removed
//   MPF             APP2's index of the pictures (previews) that follow the
//                   file's own after its end, which no save copies: removed
//                   whenever the picture is encoded anew
//   JFIF, Adobe     the coding's own (density, colour transform): what an
//                   encoder writes of its own, which a decoded picture's
//                   save does not carry over; a JFIF marker's own thumbnail
//                   is removed. A decoded picture keeps only the place of
//                   its JFIF marker, which the encoder's then takes: a file
//                   without one (as cameras write it, the EXIF block first)
//                   gets none, and its segments keep their offsets in the
//                   file, which some maker notes count from
//   FlashPix        APP2's FPXR extension, a camera's preview of the
//                   picture in FlashPix streams: removed after a change
//   anything else   kept as it is
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int kApp0 = 0xE0, kApp1 = 0xE1, kApp15 = 0xEF, kComment = 0xFE;

// An APPn or COM marker's code.
inline bool IsMetadataMarker(int code) {
  return (code >= kApp0 && code <= kApp15) || code == kComment;
}

// The XMP packet of an APP1 segment follows "http://ns.adobe.com/xap/1.0/"
// and a NUL.
inline constexpr size_t kXmpHeaderSize = 29;

enum class SegmentKind {
  kExif, kXmp, kExtendedXmp, kIcc, kPhotoshop, kJfxx, kFlashPix, kMultiPicture, kJfif,
  kAdobe, kOther
};

// The kind of a segment of marker code whose bytes after its length are
// payload.
SegmentKind KindOfSegment(int code, std::string_view payload);

// What the picture became.
struct SegmentChange {
  uint32_t width, height;
  // Turned as its orientation said, which it now gives as 1.
  bool upright;
};

// Makes payload, of a segment of kind, true to change. False when the
// segment is to go.
bool KeepSegmentTrue(SegmentKind kind, std::string &payload, const SegmentChange &change);

// One segment as a JPEG holds it: FF, the code, the length (2 bytes, big
// endian, itself counted) and the payload.
struct Segment {
  int code;
  std::string_view payload;
};

// Reads the segment at at of bytes, and sets at past it. False, with at
// unchanged, when no whole segment with a length begins there.
bool ReadSegment(std::string_view bytes, size_t &at, Segment &segment);

// Appends the segment as a JPEG holds it; false when payload is too long
// for one (65533 bytes).
bool AppendSegment(std::string &out, int code, std::string_view payload);

// ------------------------------------------------------ the carried segments
//
// What a picture decoded from a JPEG keeps of its segments until its save:
// the segments in their order as the JPEG holds them, those of the coding
// left out (and the multi-picture index, whose pictures are not kept), and
// the EXIF block and the XMP packet only by their places
// (their contents are the bitmap's, metadata.h): a segment of the code
// kExifPlace or kXmpPlace with no payload; the JFIF marker's likewise, by
// kJfifPlace, which WriteCarriedSegments leaves for the encoder's marker.

inline constexpr int kExifPlace = 0x01, kXmpPlace = 0x02, kJfifPlace = 0x03;

// Appends a segment read from the JPEG to carried.
void CarrySegment(std::string &carried, int code, std::string_view payload);

// Makes the carried segments true to change (their places aside).
void KeepCarriedSegmentsTrue(std::string &carried, const SegmentChange &change);

// The carried segments as the JPEG is to hold them: the first place of the
// EXIF block holds exif (with its identifier, exif.h) when it is not empty,
// and the first place of the XMP packet xmp likewise, and the first place
// of the JFIF marker stays; every other place goes. The ICC profile's
// segments go unless it describes the pixels saved, grey or colour (icc.h).
std::string WriteCarriedSegments(std::string_view carried, std::string_view exif,
                                 std::string_view xmp, bool grey);
