/*
 * Writes test pictures with known pixels or metadata, reads pictures back, and builds EXIF, XMP,
 * BMP and PNG bytes by hand, malformed ones included. Pattern pictures and LoadedPicture share one
 * coordinate system with row 0 at the top, so a pixel read back can be compared with PatternColour
 * at the same place. An ExifBlock first collects numbered parts and turns the numbers into offsets
 * only when Bytes() lays them out. The resulting block, like an XMP payload, goes into a JPEG
 * through WithApp1. MalformedMetadataBlocks combines both kinds into a fixed list of odd cases.
 */
#include "pictures.h"

#include <cstring>
#include <functional>
#include <stdexcept>

// Gives each position below 4096 by 4096 its own colour: red and green hold the low bytes of x and
// y, and blue holds what lies above them, four bits each. At x = 300, y = 20 that is red 44, green
// 20, blue 0x10, so 0x2C1410. From 4096 on, the high bits run into each other or into green.
Rgb PatternColour(int x, int y) {
  Rgb red = static_cast<Rgb>(x & 0xFF);
  Rgb green = static_cast<Rgb>(y & 0xFF);
  Rgb blue = static_cast<Rgb>((x >> 8) << 4 | (y >> 8));
  return red << 16 | green << 8 | blue;
}

namespace {

// The caller owns the bitmap returned; here it is passed on to SaveAndRelease, which unloads it.
FIBITMAP *PatternBitmap(int width, int height, bool with_alpha) {
  FIBITMAP *bitmap = FreeImage_Allocate(width, height, with_alpha ? 32 : 24);
  if (bitmap == nullptr) throw std::runtime_error("FreeImage_Allocate");
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      Rgb colour = PatternColour(x, y);
      RGBQUAD pixel;
      pixel.rgbRed = static_cast<BYTE>(colour >> 16);
      pixel.rgbGreen = static_cast<BYTE>(colour >> 8);
      pixel.rgbBlue = static_cast<BYTE>(colour);
      // Only the 32-bit bitmap stores this byte. Half opacity there makes a lost or altered alpha
      // channel differ from an opaque one.
      pixel.rgbReserved = with_alpha ? 0x80 : 0xFF;
      // FreeImage counts rows from the bottom.
      FreeImage_SetPixelColor(bitmap, x, height - 1 - y, &pixel);
    }
  }
  return bitmap;
}

// Takes over the bitmap and unloads it before looking at the result, so that a failed save, which
// throws, does not leak it.
void SaveAndRelease(FIBITMAP *bitmap, FREE_IMAGE_FORMAT format, const std::string &path,
                    int flags = 0) {
  bool saved = FreeImage_Save(format, bitmap, path.c_str(), flags);
  FreeImage_Unload(bitmap);
  if (!saved) throw std::runtime_error("cannot write " + path);
}

}  // namespace

void WritePatternPicture(const std::string &path, FREE_IMAGE_FORMAT format,
                         int width, int height, bool with_alpha) {
  SaveAndRelease(PatternBitmap(width, height, with_alpha), format, path);
}

// Depths must be whole bytes per pixel, since the row size is counted with bits_per_pixel / 8.
void WriteUniformPicture(const std::string &path, FREE_IMAGE_FORMAT format,
                         int width, int height, int bits_per_pixel) {
  // 64 bits: four channels of 16 bits; otherwise 8-bit channels.
  FIBITMAP *bitmap = bits_per_pixel == 64
                         ? FreeImage_AllocateT(FIT_RGBA16, width, height)
                         : FreeImage_Allocate(width, height, bits_per_pixel);
  if (bitmap == nullptr) throw std::runtime_error("FreeImage_Allocate");
  // Half of every channel's range, alpha too: bytes of 0x80, or 16-bit
  // channels of 0x8080, whatever the order of the channels.
  size_t row_bytes = static_cast<size_t>(width) * static_cast<size_t>(bits_per_pixel / 8);
  // Only the pixels of a row are filled, not the padding up to its four-byte boundary: at 24 bits
  // and a width of 5, 15 of the 16 bytes.
  for (int y = 0; y < height; y++) memset(FreeImage_GetScanLine(bitmap, y), 0x80, row_bytes);
  // The PNG flag trades file size for speed; other formats get no flags.
  SaveAndRelease(bitmap, format, path, format == FIF_PNG ? PNG_Z_BEST_SPEED : 0);
}

// The saved JPEG carries the pattern plus one EXIF block and one ICC profile, both attached to the
// bitmap first because FreeImage writes metadata only as part of the save.
void WriteJpegWithMetadata(const std::string &path, int width, int height) {
  FIBITMAP *bitmap = PatternBitmap(width, height, false);
  // A little-endian TIFF structure behind the EXIF signature: one IFD whose
  // one entry is an ASCII image description, stored behind the IFD.
  const unsigned char exif[] = {
      'E', 'x', 'i', 'f', 0, 0,                   // signature
      'I', 'I', 42, 0, 8, 0, 0, 0,                // header, IFD at 8
      1, 0,                                       // one entry:
      0x0E, 0x01, 2, 0, 6, 0, 0, 0, 26, 0, 0, 0,  // 0x010E, ASCII, 6 at 26
      0, 0, 0, 0,                                 // no next IFD
      'T', 'a', 'r', 'n', 'x', 0};
  // Type, length and count have to be set before the value: FreeImage checks that they agree and
  // copies as many bytes as the length says.
  FITAG *tag = FreeImage_CreateTag();
  FreeImage_SetTagKey(tag, "ExifRaw");
  FreeImage_SetTagType(tag, FIDT_BYTE);
  FreeImage_SetTagLength(tag, sizeof exif);
  FreeImage_SetTagCount(tag, sizeof exif);
  FreeImage_SetTagValue(tag, exif);
  FreeImage_SetMetadata(FIMD_EXIF_RAW, bitmap, "ExifRaw", tag);
  // SetMetadata stored a copy of the tag under the bitmap, so this one is still ours to delete.
  FreeImage_DeleteTag(tag);
  // The smallest ICC profile that libpng takes: a header of 128 bytes (size,
  // version 2.1, display class, RGB to XYZ, signature, the D50 white) and
  // an empty tag table.
  unsigned char profile[132] = {};
  // Copies the text without its terminator; the profile's fields have fixed widths and no NUL
  // between them.
  auto put = [&](size_t at, const char *text) {
    for (size_t i = 0; text[i] != 0; i++) profile[at + i] = static_cast<unsigned char>(text[i]);
  };
  // The size is a big-endian number of four bytes; 132 fits into the last, and the other three
  // stay zero.
  profile[3] = sizeof profile;
  profile[8] = 2;
  profile[9] = 0x10;
  put(12, "mntrRGB XYZ ");
  put(36, "acsp");
  const unsigned char d50[] = {0, 0, 0xF6, 0xD6, 0, 1, 0, 0, 0, 0, 0xD3, 0x2D};
  for (size_t i = 0; i < sizeof d50; i++) profile[68 + i] = d50[i];
  FreeImage_CreateICCProfile(bitmap, profile, sizeof profile);
  SaveAndRelease(bitmap, FIF_JPEG, path);
}

// Condenses the metadata into one line of text, so that two pictures can be compared with a plain
// string comparison.
std::string MetadataOf(FIBITMAP *bitmap) {
  if (bitmap == nullptr) return "no picture";
  FIICCPROFILE *profile = FreeImage_GetICCProfile(bitmap);
  // Multiplying by 31 before each byte makes the sum depend on the order too: bytes 1, 2 give 33
  // and bytes 2, 1 give 63. It wraps at 32 bits, and without a profile it stays 0.
  uint32_t sum = 0;
  for (long i = 0; i < profile->size; i++) {
    sum = sum * 31 + static_cast<unsigned char *>(profile->data)[i];
  }
  return "EXIF tags " + std::to_string(FreeImage_GetMetadataCount(FIMD_EXIF_MAIN, bitmap)) +
         ", ICC profile of " + std::to_string(profile->size) + " bytes, sum " +
         std::to_string(sum);
}

// The initialiser of bitmap_ reads format_, so the class must declare format_ first. A file of
// unknown type is not loaded; bitmap_ is then null and both dimensions are 0.
LoadedPicture::LoadedPicture(const std::string &path)
    : format_(FreeImage_GetFileType(path.c_str())),
      bitmap_(format_ == FIF_UNKNOWN ? nullptr
                                     : FreeImage_Load(format_, path.c_str(), DecodeFlags(format_))) {}

LoadedPicture::~LoadedPicture() {
  if (bitmap_ != nullptr) FreeImage_Unload(bitmap_);
}

int LoadedPicture::width() const {
  return bitmap_ ? static_cast<int>(FreeImage_GetWidth(bitmap_)) : 0;
}

int LoadedPicture::height() const {
  return bitmap_ ? static_cast<int>(FreeImage_GetHeight(bitmap_)) : 0;
}

Rgb LoadedPicture::At(int x, int y) const {
  // Zeroed first, because FreeImage leaves the pixel alone when it cannot read it, as for a
  // position outside the picture; the result is then 0, black.
  RGBQUAD pixel{};
  // Undoes the row flip of PatternBitmap: in a picture of height 10, y = 0 reads FreeImage's row
  // 9.
  FreeImage_GetPixelColor(bitmap_, x, height() - 1 - y, &pixel);
  return static_cast<Rgb>(pixel.rgbRed) << 16 |
         static_cast<Rgb>(pixel.rgbGreen) << 8 | pixel.rgbBlue;
}

// ---------------------------------------------------------------- EXIF

std::string ExifBlock::Number(uint32_t value, int size) const {
  std::string bytes(static_cast<size_t>(size), '\0');
  for (int i = 0; i < size; i++) {
    // Byte i of the value, counted from the lowest, goes to the front or to the back: 0x0112 in
    // two bytes becomes 12 01 in little-endian order and 01 12 in big-endian order. The size may
    // be 4 at most, the width of value.
    int at = big_endian_ ? size - 1 - i : i;
    bytes[static_cast<size_t>(at)] = static_cast<char>(value >> (8 * i));
  }
  return bytes;
}

std::string ExifBlock::Short(uint16_t value) const { return Number(value, 2); }
std::string ExifBlock::Long(uint32_t value) const { return Number(value, 4); }
std::string ExifBlock::Rational(uint32_t numerator, uint32_t denominator) const {
  return Long(numerator) + Long(denominator);
}

// The count includes the terminator: a date of 19 characters has a count of 20.
ExifBlock::Field ExifBlock::Ascii(uint16_t tag, const std::string &text) {
  return {tag, 2, static_cast<uint32_t>(text.size() + 1), text + '\0'};
}

// The number returned is the part's place in the block, which offset_of and next use to refer to
// it. A field may name a part that is added later, because offsets are worked out only in Bytes();
// by then the part must have been added.
int ExifBlock::AddDirectory(std::vector<Field> fields, int next) {
  parts_.push_back({std::move(fields), next, "", true});
  return static_cast<int>(parts_.size()) - 1;
}

int ExifBlock::AddBytes(std::string bytes) {
  parts_.push_back({{}, -1, std::move(bytes), false});
  return static_cast<int>(parts_.size()) - 1;
}

namespace {

// Rounds up to an even size, 5 to 6, since TIFF wants values and directories to start at even
// offsets.
size_t Even(size_t size) { return size + size % 2; }

}  // namespace

// Must count exactly what Serialize writes, or the offsets of all later parts would be wrong.
uint32_t ExifBlock::SizeOf(int part) const {
  const Part &p = parts_.at(static_cast<size_t>(part));
  if (!p.directory) return static_cast<uint32_t>(Even(p.bytes.size()));
  // Entry count, 12 bytes per entry, link to the next directory; values over four bytes follow.
  // Four entries, one of them a date of 20 bytes, make 2 + 48 + 4 + 20 = 74.
  size_t size = 2 + 12 * p.fields.size() + 4;
  for (const Field &field : p.fields) {
    if (field.offset_of < 0 && field.value.size() > 4) size += Even(field.value.size());
  }
  return static_cast<uint32_t>(size);
}

// Position of a directory's link to the next one, right behind its entries. For a first directory
// of four entries it is 8 + 2 + 48 = 58, counted from the TIFF header and not from the EXIF
// signature.
uint32_t ExifBlock::LinkOffsetOf(int part) const {
  size_t entries = parts_.at(static_cast<size_t>(part)).fields.size();
  return OffsetOf(part) + 2 + 12 * static_cast<uint32_t>(entries);
}

uint32_t ExifBlock::OffsetOf(int part) const {
  uint32_t offset = kTiffHeaderSize;
  // Parts lie back to back in the order they were added. An unchanged SidewaysBlock has
  // directories of 30 bytes each, at 8, 38 and 68, and its thumbnail at 98.
  for (int i = 0; i < part; i++) offset += SizeOf(i);
  return offset;
}

std::string ExifBlock::Serialize(const Part &part, uint32_t offset) const {
  if (!part.directory) return part.bytes + std::string(Even(part.bytes.size()) - part.bytes.size(), '\0');
  std::string entries = Short(static_cast<uint16_t>(part.fields.size()));
  std::string values;
  // Long values start behind the entries and the link: at 8 + 2 + 48 + 4 = 62 for a first
  // directory of four entries.
  uint32_t values_at = offset + 2 + 12 * static_cast<uint32_t>(part.fields.size()) + 4;
  for (const Field &field : part.fields) {
    uint32_t count = field.count;
    std::string value = field.value;
    if (field.offset_of >= 0) {
      // A count of 0 asks for the size of the part pointed to, including its padding.
      if (count == 0) count = SizeOf(field.offset_of);
      value = Long(OffsetOf(field.offset_of));
    } else if (value.size() > 4) {
      // The value moves behind the directory, padded to even length, and the entry keeps its
      // offset instead. The count stays that of the unpadded value.
      std::string data = value + std::string(Even(value.size()) - value.size(), '\0');
      value = Long(values_at + static_cast<uint32_t>(values.size()));
      values += data;
    }
    // Shorter values are aligned to the start of the four bytes in either byte order: a Short of 6
    // becomes 06 00 00 00 or 00 06 00 00.
    value.resize(4, '\0');
    entries += Short(field.tag) + Short(field.type) + Long(count) + value;
  }
  // Part 0 is a valid target, which allows a directory chain that loops; a negative next writes 0,
  // the end of the chain.
  entries += Long(part.next >= 0 ? OffsetOf(part.next) : 0);
  return entries + values;
}

std::string ExifBlock::Bytes() const {
  // The header points straight behind itself, so the part added first has to be IFD0.
  std::string tiff = (big_endian_ ? "MM" : "II") + Short(42) + Long(kTiffHeaderSize);
  for (size_t i = 0; i < parts_.size(); i++) {
    tiff += Serialize(parts_[i], OffsetOf(static_cast<int>(i)));
  }
  return kExifSignature + tiff;
}

std::string WithApp1(const std::string &jpeg, const std::string &payload) {
  // A segment's length counts its own two bytes but not the marker: a payload of 300 bytes is
  // written as 302, 01 2E.
  size_t length = payload.size() + 2;
  if (length > 0xFFFF) throw std::runtime_error("an APP1 segment holds at most 65533 bytes");
  std::string segment = "\xff\xe1";
  segment += static_cast<char>(length >> 8);
  segment += static_cast<char>(length & 0xFF);
  // Placed directly behind the start-of-image marker, ahead of every segment already there.
  return jpeg.substr(0, 2) + segment + payload + jpeg.substr(2);
}

std::string WithApp1(const std::string &jpeg, const std::vector<std::string> &payloads) {
  std::string bytes = jpeg;
  // Each insertion goes to the front, so working from the last payload to the first leaves them in
  // the order given.
  for (auto payload = payloads.rbegin(); payload != payloads.rend(); ++payload) {
    bytes = WithApp1(bytes, *payload);
  }
  return bytes;
}

namespace {

// Calls segment(code, start, length) for each marker segment of jpeg before
// its first scan, start being the segment's first byte (its marker).
void ForEachSegment(const std::string &jpeg,
                    const std::function<void(unsigned char, size_t, size_t)> &segment) {
  size_t at = 2;  // after the start-of-image marker
  // Four bytes are needed to read a marker and its length; anything that does not start with 0xFF
  // ends the walk.
  while (at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF) {
    unsigned char code = static_cast<unsigned char>(jpeg[at + 1]);
    // Start of scan or end of image: behind the first, entropy-coded data follows, which cannot be
    // walked by segment lengths.
    if (code == 0xDA || code == 0xD9) break;
    size_t length = static_cast<unsigned char>(jpeg[at + 2]) << 8 |
                    static_cast<unsigned char>(jpeg[at + 3]);
    // A length below 2 cannot even cover itself, and a segment past the end of the data must not
    // reach the callback, which cuts by these numbers.
    if (length < 2 || at + 2 + length > jpeg.size()) break;
    segment(code, at, 2 + length);
    at += 2 + length;
  }
}

}  // namespace

std::string WithoutApp1(const std::string &jpeg) {
  std::string kept = jpeg;
  size_t removed = 0;
  ForEachSegment(jpeg, [&](unsigned char code, size_t start, size_t length) {
    if (code != 0xE1) return;
    // The walk runs over the untouched jpeg, so its positions must be shifted by what is already
    // gone: with APP1 segments of 20 bytes at 2 and 22, the second is erased at 2.
    kept.erase(start - removed, length);
    removed += length;
  });
  return kept;
}

std::vector<std::string> App1Payloads(const std::string &jpeg, const std::string &signature) {
  std::vector<std::string> payloads;
  ForEachSegment(jpeg, [&](unsigned char code, size_t start, size_t length) {
    // Skips the marker and the length, two bytes each. The payload keeps its signature, so it can
    // be handed to WithApp1 again.
    std::string payload = jpeg.substr(start + 4, length - 4);
    if (code == 0xE1 && payload.starts_with(signature)) payloads.push_back(payload);
  });
  return payloads;
}

// Both texts are inserted as they are, without escaping: attributes inside the Description tag,
// elements between its tags. The tiff prefix is declared for either.
std::string XmpPacket(const std::string &attributes, const std::string &elements) {
  return "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
         "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n"
         "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
         " <rdf:Description rdf:about='' xmlns:tiff='http://ns.adobe.com/tiff/1.0/' " +
         attributes + ">\n" + elements +
         " </rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end='w'?>";
}

namespace {

// The parts of a little-endian block with Orientation 6: IFD0, the Exif IFD
// with the pixel dimensions, IFD1 and its thumbnail (bytes that are no
// JPEG, which no reader gets to decode here), each changeable before the
// block is laid out.
struct SidewaysBlock {
  ExifBlock block{false};
  std::vector<ExifBlock::Field> ifd0, exif_ifd, ifd1, gps;
  // Numbers of parts here and in the constructor follow the order in which Bytes() adds them: IFD0
  // is 0, the Exif IFD 1, IFD1 2, the thumbnail 3 and GPS 4.
  int ifd0_next = 2;
  SidewaysBlock() {
    // Changes address these fields by index, so their order matters: orientation, then the Exif
    // pointer; below, width, then height.
    ifd0 = {{0x0112, 3, 1, block.Short(6)}, {0x8769, 4, 1, "", 1}};
    exif_ifd = {{0xA002, 3, 1, block.Short(48)}, {0xA003, 3, 1, block.Short(64)}};
    // The length of 8 must match the thumbnail bytes that Bytes() adds.
    ifd1 = {{0x0201, 4, 1, "", 3}, {0x0202, 4, 1, block.Long(8)}};
  }
  // Adds the parts to the block, so call it once per object.
  std::string Bytes() {
    block.AddDirectory(ifd0, ifd0_next);
    block.AddDirectory(exif_ifd);
    block.AddDirectory(ifd1);
    block.AddBytes("noJPEG!!");
    // GPS comes last, so leaving it out does not renumber the others.
    if (!gps.empty()) block.AddDirectory(gps);
    return block.Bytes();
  }
};

// A SidewaysBlock changed by change, then its laid-out bytes by edit.
std::string Sideways(const std::function<void(SidewaysBlock &)> &change,
                     const std::function<void(std::string &)> &edit = nullptr) {
  SidewaysBlock sideways;
  if (change) change(sideways);
  // Offsets are fixed here. A change may therefore add fields and still get a consistent block,
  // while an edit patches single bytes and moves nothing.
  std::string bytes = sideways.Bytes();
  if (edit) edit(bytes);
  return bytes;
}

// The TIFF structure's byte at offset in a block.
char &TiffByte(std::string &block, size_t offset) { return block.at(kExifSignature.size() + offset); }

// The offset counts from the TIFF header. 0xFFF0 is written as F0 FF 00 00.
void PutLittleEndianLong(std::string &block, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; i++) TiffByte(block, offset + i) = static_cast<char>(value >> (8 * i));
}

// A date and a GPS IFD (part 4) with a latitude, which a change keeps when
// only some other part of the block is off.
void WithDateAndGps(SidewaysBlock &s) {
  // With the two entries added here IFD0 has four, the number an edit relies on when it reaches
  // for the link at 8 + 2 + 4 * 12.
  s.ifd0.push_back(ExifBlock::Ascii(0x0132, "2026:12:21 10:11:12"));
  s.ifd0.push_back({0x8825, 4, 1, "", 4});
  // The latitude is 52 degrees, 30 minutes, 0 seconds as three fractions. Its 24 bytes are stored
  // behind the directory, while the reference letter fits into its entry.
  s.gps = {{0x0001, 2, 2, "N\0\0\0"},
           {0x0002, 5, 3, s.block.Rational(52, 1) + s.block.Rational(30, 1) + s.block.Rational(0, 1)}};
}

std::string Xmp(const std::string &attributes, const std::string &elements = "") {
  return kXmpSignature + XmpPacket(attributes, elements);
}

}  // namespace

// The list is built on the first call and lives until the program ends, so references into it stay
// valid.
const std::vector<MalformedMetadata> &MalformedMetadataBlocks() {
  static const std::vector<MalformedMetadata> blocks = [] {
    // Returns a change for Sideways; it captures by value because it outlives this call. Types
    // other than 3 get a Long, whose first byte in little-endian order is the low one, so a BYTE
    // of 6 reads as 6.
    auto orientation = [](uint16_t type, uint32_t value) {
      return [=](SidewaysBlock &s) {
        s.ifd0[0] = {0x0112, type, 1, type == 3 ? s.block.Short(static_cast<uint16_t>(value))
                                                 : s.block.Long(value)};
      };
    };
    std::vector<MalformedMetadata> list = {
        // The structure does not hold.
        {"ExifIfd0BeyondTheBlock",
         {Sideways(nullptr, [](std::string &b) { PutLittleEndianLong(b, 4, 0xFFF0); })},
         true, false},
        {"ExifIfdBeyondTheBlock",
         {Sideways([](SidewaysBlock &s) {
           WithDateAndGps(s);
           // A plain value in place of a part number, so that the pointer is written as given and
           // not resolved to the Exif IFD.
           s.ifd0[1] = {0x8769, 4, 1, s.block.Long(0x7FFFFFF0)};
         })},
         true, true, true, true},
        {"ExifEntriesBeyondTheBlock",
         {Sideways(nullptr, [](std::string &b) { TiffByte(b, 9) = 0x7F; })},
         true, false},
        // Parts off whose bounds are known, which a change drops, keeping
        // IFD0 (its date), the Exif IFD and GPS: IFD0's link to IFD1, a
        // pixel dimension, the Exif IFD pointer.
        {"ExifIfd1LoopsToIfd0",
         {Sideways([](SidewaysBlock &s) {
           WithDateAndGps(s);
           // The link resolves to offset 8, where IFD0 itself starts.
           s.ifd0_next = 0;
         })},
         true, true},
        {"ExifIfd1BeyondTheBlock",
         {Sideways(WithDateAndGps,
                   [](std::string &b) { PutLittleEndianLong(b, 8 + 2 + 4 * 12, 0xFFF0); })},
         true, true},
        {"ExifWidthOfTwoValues",
         {Sideways([](SidewaysBlock &s) {
           WithDateAndGps(s);
           // Two Shorts fill the entry's four bytes exactly, so nothing moves behind the
           // directory.
           s.exif_ifd[0] = {0xA002, 3, 2, s.block.Short(48) + s.block.Short(48)};
         })},
         true, true, true},
        {"ExifWidthAsRational",
         {Sideways([](SidewaysBlock &s) {
           WithDateAndGps(s);
           s.exif_ifd[0] = {0xA002, 5, 1, s.block.Rational(48, 1)};
         })},
         true, true, true},
        {"ExifTwoHeights",
         {Sideways([](SidewaysBlock &s) {
           WithDateAndGps(s);
           s.exif_ifd.push_back(s.exif_ifd[1]);
         })},
         true, true, false, true},
        {"ExifIfdIsIfd0",
         {Sideways([](SidewaysBlock &s) {
           WithDateAndGps(s);
           // The Exif pointer now leads to part 0, the directory that contains it.
           s.ifd0[1].offset_of = 0;
         })},
         true, true, true, true},
        {"ExifBigEndianMarkOnALittleEndianBlock",
         {Sideways(nullptr, [](std::string &b) { TiffByte(b, 0) = TiffByte(b, 1) = 'M'; })},
         true, false},
        {"ExifUnknownByteOrder",
         {Sideways(nullptr, [](std::string &b) { TiffByte(b, 1) = 'M'; })},
         true, false},
        // The structure holds; the orientation is no valid one.
        {"ExifOrientationZero", {Sideways(orientation(3, 0))}, true, true},
        {"ExifOrientationNine", {Sideways(orientation(3, 9))}, true, true},
        // Types that exiftool and ImageMagick read an orientation from, and
        // Pillow does not: viewers disagree, and the picture is not turned.
        {"ExifOrientationAsByte", {Sideways(orientation(1, 6))}, true, true},
        {"ExifOrientationAsUndefined", {Sideways(orientation(7, 6))}, true, true},
        // An Orientation of two values: one, or none, is read from a count of 1.
        {"ExifOrientationOfTwoValues",
         {Sideways([](SidewaysBlock &s) {
           s.ifd0[0] = {0x0112, 3, 2, s.block.Short(6) + s.block.Short(6)};
         })},
         true, true},
        {"ExifOrientationAsNegativeSlong", {Sideways(orientation(9, uint32_t(-6)))}, true, true},
        {"ExifTwoOrientations",
         {Sideways([](SidewaysBlock &s) { s.ifd0.insert(s.ifd0.begin() + 1, s.ifd0[0]); })},
         true, true},
        // Two blocks, of which FreeImage keeps the last and viewers read the
        // first: neither is kept.
        {"TwoExifBlocks",
         {Sideways(nullptr), Sideways(orientation(3, 3))},
         false, false},
        // XMP alone.
        {"XmpOrientationNine", {Xmp("tiff:Orientation='9'")}, true, true},
        {"XmpTwoOrientations",
         {Xmp("tiff:Orientation='6'", "  <tiff:Orientation>6</tiff:Orientation>\n")},
         true, true},
        {"XmpOrientationOfTwoDigits", {Xmp("tiff:Orientation='06'")}, true, true},
        {"TwoXmpPackets", {Xmp("tiff:Orientation='6'"), Xmp("tiff:Orientation='8'")}, false, false},
    };
    return list;
  }();
  return blocks;
}

// ---------------------------------------------------------------- BMP

std::string BmpWithInfoHeader(std::string bytes, uint32_t info_size, uint32_t compression) {
  // Overwrites four bytes in little-endian order and never changes the length.
  auto put = [&bytes](size_t at, uint32_t value) {
    for (int i = 0; i < 4; i++) bytes[at + i] = char(value >> (8 * i));
  };
  // An uncompressed picture has no channel masks, so those of 5-5-5 pixels are inserted behind the
  // 14 + 40 header bytes. With compression set, masks are taken to be there already. The explicit
  // length keeps the NULs of the literal.
  if (bytes[30] == 0) bytes.insert(54, std::string("\x00\x7c\0\0\xe0\x03\0\0\x1f\0\0\0", 12));
  // The masks at 54 to 65 become part of the larger header, and zeros fill the rest: 72 of them
  // for a size of 124. The size must be at least 52, as the subtraction is unsigned and would
  // wrap.
  bytes.insert(66, std::string(info_size - 40 - 12, '\0'));
  put(14, info_size);
  put(30, compression);
  // Pixels start behind both headers, at 14 + 124 = 138 for that size.
  put(10, uint32_t(14 + info_size));
  // Taken after the insertions, so that it counts the added bytes.
  put(2, uint32_t(bytes.size()));
  return bytes;
}

// ---------------------------------------------------------------- PNG

uint32_t PngCrc(const std::string &bytes) {
  std::string copy = bytes;  // FreeImage takes no const bytes
  return FreeImage_ZLibCRC32(0, reinterpret_cast<BYTE *>(copy.data()), DWORD(copy.size()));
}

std::string PngChunk(const std::string &type, const std::string &data) {
  auto big_endian = [](uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; i++) bytes[i] = char(value >> (24 - 8 * i));
    return bytes;
  };
  // The length counts the data alone, whereas the checksum covers type and data. A chunk without
  // data is thus 12 bytes long and starts with four zeros.
  return big_endian(uint32_t(data.size())) + type + data + big_endian(PngCrc(type + data));
}
