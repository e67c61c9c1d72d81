// Test pictures made with FreeImage, and what the tests read back from them.
#pragma once

#include <FreeImage.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// The flags Tarnex decodes a picture of format with: a JPEG with the
// accurate inverse DCT.
inline int DecodeFlags(FREE_IMAGE_FORMAT format) {
  return format == FIF_JPEG ? JPEG_ACCURATE : 0;
}

// A colour as 0xRRGGBB, so that failed comparisons print readably.
using Rgb = uint32_t;

// The test pattern: every pixel of a picture up to 4096 x 4096 has its own
// colour, made from its column x and its row y counted from the top.
Rgb PatternColour(int x, int y);

// Writes a width x height picture of the pattern in the given format, with
// 24 bits per pixel, or 32 with a half-transparent alpha channel when
// with_alpha is set (FreeImage reads an all-opaque one back as 24 bits).
void WritePatternPicture(const std::string &path, FREE_IMAGE_FORMAT format,
                         int width, int height, bool with_alpha = false);

// Writes a width x height picture of one half-transparent grey in the given
// format, with bits_per_pixel 24, 32 or 64 (16-bit channels): quick to make
// and small on disk however large it is.
void WriteUniformPicture(const std::string &path, FREE_IMAGE_FORMAT format,
                         int width, int height, int bits_per_pixel);

// Writes a width x height JPEG of the pattern that carries EXIF data (an
// image description) and an ICC colour profile.
void WriteJpegWithMetadata(const std::string &path, int width, int height);

// What bitmap carries of the metadata above, as FreeImage reads it: the
// number of EXIF tags and the colour profile's size and checksum.
std::string MetadataOf(FIBITMAP *bitmap);

// A picture read back from a file, whatever its name says it is.
class LoadedPicture {
 public:
  explicit LoadedPicture(const std::string &path);
  ~LoadedPicture();
  LoadedPicture(const LoadedPicture &) = delete;
  LoadedPicture &operator=(const LoadedPicture &) = delete;

  bool loaded() const { return bitmap_ != nullptr; }
  FREE_IMAGE_FORMAT format() const { return format_; }  // by content
  int width() const;
  int height() const;
  // The pixel at column x, row y counted from the top.
  Rgb At(int x, int y) const;
  std::string Metadata() const { return MetadataOf(bitmap_); }

 private:
  FREE_IMAGE_FORMAT format_;
  FIBITMAP *bitmap_;
};

// ---------------------------------------------------------------- BMP

// A 16- or 32-bit BMP of a 40-byte info header (BI_RGB, or BI_BITFIELDS with
// its three masks behind it) given a later Windows info header of info_size
// bytes (108: V4, 124: V5) with the masks inside, compressed by compression:
// BI_BITFIELDS (3) or BI_ALPHABITFIELDS (6). A 16-bit BI_RGB picture gets
// the 5-5-5 masks it means. The same picture, in another form of header.
std::string BmpWithInfoHeader(std::string bytes, uint32_t info_size, uint32_t compression);

// ---------------------------------------------------------------- PNG

// The CRC-32 that PNG chunks end with, over bytes (a chunk's type and data).
uint32_t PngCrc(const std::string &bytes);

// A PNG chunk of type with data: its length, type, data and checksum.
std::string PngChunk(const std::string &type, const std::string &data);

// ---------------------------------------------------------------- EXIF

// An EXIF block (the payload of a JPEG's APP1 segment: "Exif\0\0" and a TIFF
// structure) laid out by hand from its parts, which follow the TIFF header
// in the order they are added: directories (IFDs) and bytes as they are.
// Offsets count from the TIFF header, as in every EXIF block.
class ExifBlock {
 public:
  struct Field {
    uint16_t tag, type;
    uint32_t count;
    // count values in the block's byte order (Short, Long, ...); more than
    // 4 bytes go behind the directory, and the entry holds their offset.
    std::string value;
    // When set, the entry holds the offset of that part instead, and a
    // count of 0 becomes the part's size.
    int offset_of = -1;
  };

  explicit ExifBlock(bool big_endian) : big_endian_(big_endian) {}

  std::string Short(uint16_t value) const;
  std::string Long(uint32_t value) const;
  std::string Rational(uint32_t numerator, uint32_t denominator) const;
  static Field Ascii(uint16_t tag, const std::string &text);

  // A directory whose link names the part next (-1: none). Parts may name
  // parts added later. Returns the part's number.
  int AddDirectory(std::vector<Field> fields, int next = -1);
  int AddBytes(std::string bytes);

  // Where a part, or the value field of its index-th entry, lies (from the
  // TIFF header), and a part's size.
  uint32_t OffsetOf(int part) const;
  uint32_t ValueOffsetOf(int part, int index) const { return OffsetOf(part) + 2 + 12 * index + 8; }
  // Where a directory's link to the next one lies.
  uint32_t LinkOffsetOf(int part) const;
  uint32_t SizeOf(int part) const;

  std::string Bytes() const;

 private:
  struct Part {
    std::vector<Field> fields;
    int next = -1;
    std::string bytes;  // a part that is no directory
    bool directory = false;
  };
  std::string Number(uint32_t value, int size) const;
  std::string Serialize(const Part &part, uint32_t offset) const;

  bool big_endian_;
  std::vector<Part> parts_;
};

// The TIFF header's size and the signature before it.
inline constexpr size_t kTiffHeaderSize = 8;
inline const std::string kExifSignature("Exif\0\0", 6);
inline const std::string kXmpSignature("http://ns.adobe.com/xap/1.0/\0", 29);

// jpeg (a file's bytes) with an APP1 segment holding payload right after its
// start-of-image marker.
std::string WithApp1(const std::string &jpeg, const std::string &payload);

// jpeg with APP1 segments holding payloads, in their order.
std::string WithApp1(const std::string &jpeg, const std::vector<std::string> &payloads);

// jpeg without its APP1 segments before the first scan: FreeImage's EXIF
// reader, which its decoder runs, fails on some malformed blocks.
std::string WithoutApp1(const std::string &jpeg);

// The payloads of the APP1 segments before the first scan of jpeg that begin
// with signature, in order, the signature included.
std::vector<std::string> App1Payloads(const std::string &jpeg, const std::string &signature);

// An XMP packet holding properties (XML attributes such as
// "tiff:Orientation='6'", or elements) in one rdf:Description.
std::string XmpPacket(const std::string &attributes, const std::string &elements = "");

// EXIF and XMP blocks that no orientation can be read from, each of which
// would turn its picture a quarter turn if it were read: the picture is
// taken as stored.
struct MalformedMetadata {
  const char *name;
  std::vector<std::string> payloads;  // APP1 payloads, in order
  // A save without an operation writes the block back as it was; of two
  // blocks, neither.
  bool kept_as_it_was;
  // A save after an operation keeps the block, changed where it can be:
  // only when its structure holds (and its orientation alone is no valid
  // one). An XMP packet is kept as it was.
  bool kept_after_a_change;
  // A change drops the block's PixelXDimension or PixelYDimension.
  bool width_dropped = false;
  bool height_dropped = false;
};
const std::vector<MalformedMetadata> &MalformedMetadataBlocks();
inline void PrintTo(const MalformedMetadata &block, std::ostream *out) { *out << block.name; }
