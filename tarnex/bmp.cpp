// The BMP format: headers and RLE8 data rewritten for FreeImage, the rows
// a BMP holds, the pixels decoded by their masks; and its probe, decode and
// encode.
#include "bmp.h"

#include <FreeImage.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "convert.h"
#include "filestream.h"
#include "formats.h"
#include "messages.h"
#include "pictureio.h"
#include "picturelimits.h"
#include "platform.h"

namespace {

// Offsets in the file: file header, then info header.
constexpr size_t kFileSize = 2;
constexpr size_t kPixelOffset = 10;
constexpr size_t kInfoSize = 14;
constexpr size_t kWidth = 18;
constexpr size_t kHeight = 22;
constexpr size_t kBitCount = 28;
constexpr size_t kPlanes = 26;
constexpr size_t kCompression = 30;
constexpr size_t kImageSize = 34;
constexpr size_t kDensityX = 38;
constexpr size_t kDensityY = 42;
constexpr size_t kColoursUsed = 46;
// The red, green, blue and alpha masks: behind a 40-byte info header, or in
// the later headers at the same place.
constexpr size_t kMasks = 54;
constexpr uint32_t kCoreInfoSize = 12;
constexpr uint32_t kPlainInfoSize = 40;
// OS/2 2.x info headers: the 40-byte layout, cut short or longer.
constexpr uint32_t kOs2ShortInfoSize = 16;
constexpr uint32_t kOs2InfoSize = 64;
constexpr uint32_t kMaskBytes = 12;
// A density beyond this (25400 dots per inch) is no picture's.
constexpr uint32_t kMaxDensity = 1000000;
// Writers may leave room between the headers and palette and the pixels (to
// align them, or for a colour profile); no more than this, which is read
// into memory before the pixels when the file is rewritten.
constexpr uint64_t kMaxGapBeforePixels = 16u << 20;

// Where an info header keeps the sides and the bit count: the OS/2 core
// header (12 bytes) in 16 bits each, the others in 32-bit sides and with the
// compression behind them; end: the bytes of the file up to and with them.
struct SideFields {
  size_t width, height, bit_count;
  int side_size;
  size_t end;
};
constexpr SideFields kCoreSides{18, 20, 24, 2, 26};
constexpr SideFields kInfoSides{kWidth, kHeight, kBitCount, 4, kCompression + 4};

enum Compression : uint32_t {
  kRgb = 0,
  kRle8 = 1,
  kRle4 = 2,
  kBitFields = 3,
  kJpeg = 4,
  kPng = 5,
  kAlphaBitFields = 6,
  // OS/2 2.x gives 3 and 4 other meanings.
  kOs2Huffman = 3,
  kOs2Rle24 = 4,
};

// The little-endian number of size bytes at at; 0 past the end of bytes.
uint32_t Read(const std::string &bytes, size_t at, int size) {
  if (at + size > bytes.size()) return 0;
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; i--) value = value << 8 | uint8_t(bytes[at + i]);
  return value;
}

void Write(std::string &bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; i++) bytes[at + i] = char(value >> (8 * i));
}

bool IsBmp(const std::string &head) {
  return head.size() >= kBmpMinimumHeadSize && head[0] == 'B' && head[1] == 'M';
}

bool IsOs2Version2Header(uint32_t info_size) {
  return info_size == kOs2ShortInfoSize || info_size == kOs2InfoSize;
}

bool IsLaterWindowsHeader(uint32_t info_size) {
  return info_size == 52 || info_size == 56 || info_size == 108 || info_size == 124;
}

bool IsWindowsHeader(uint32_t info_size) {
  return info_size == kPlainInfoSize || IsLaterWindowsHeader(info_size);
}

// The 32-bit field of the info header at at; 0 where the header is too
// short to have it (the short OS/2 2.x header), as that header means it.
uint32_t InfoField(const std::string &head, size_t at) {
  return at + 4 <= kInfoSize + size_t{Read(head, kInfoSize, 4)} ? Read(head, at, 4) : 0;
}

// The compression field, where the info header has one (BI_RGB where not).
uint32_t Compression(const std::string &head) { return InfoField(head, kCompression); }

bool IsBitFields(uint32_t compression) {
  return compression == kBitFields || compression == kAlphaBitFields;
}

// The red, green, blue and alpha masks of a bit-field BMP (alpha 0 where
// the header has none: the 40- and 52-byte headers with BI_BITFIELDS); a
// 32-bit BI_RGB picture's fixed ones, its fourth byte alpha.
struct Masks {
  uint32_t mask[4];
};

Masks MasksOf(const std::string &head) {
  if (!IsBitFields(Compression(head))) return {{0xFF0000, 0xFF00, 0xFF, 0xFF000000}};
  uint32_t info_size = Read(head, kInfoSize, 4);
  bool alpha = Compression(head) == kAlphaBitFields || info_size >= 56;
  return {{Read(head, kMasks, 4), Read(head, kMasks + 4, 4), Read(head, kMasks + 8, 4),
           alpha ? Read(head, kMasks + 12, 4) : 0}};
}

// What is wrong with a bit-field BMP's masks; "" when nothing is.
std::string MaskFault(const Masks &masks, uint32_t bits) {
  uint32_t seen = 0;
  for (uint32_t mask : masks.mask) {
    if (bits < 32 && (mask >> bits) != 0) return "bit-field masks wider than their pixels";
    uint32_t shifted = mask == 0 ? 0 : mask >> std::countr_zero(mask);
    if ((shifted & (shifted + 1)) != 0) return "bit-field masks that are not contiguous";
    if ((seen & mask) != 0) return "overlapping bit-field masks";
    seen |= mask;
  }
  return "";
}

// One channel of a pixel by its mask, scaled to 8 bits as the common
// browsers' BMP readers do it: a narrower field is repeated until it fills
// the 8 bits, a wider one keeps its top 8 bits. A channel without a mask is 0.
uint8_t Channel(uint32_t pixel, uint32_t mask) {
  if (mask == 0) return 0;
  int shift = std::countr_zero(mask);
  int width = std::popcount(mask);
  uint32_t value = (pixel & mask) >> shift;
  if (width >= 8) return uint8_t(value >> (width - 8));
  uint32_t wide = 0;
  int at = 8 - width;
  for (; at > 0; at -= width) wide |= value << at;
  return uint8_t(wide | value >> -at);
}

// The sides, the bit count and the rows of an uncompressed BMP.
struct Rows {
  int64_t width, height;  // height without its sign
  bool top_down;
  uint32_t bits;
  int64_t stride;
  uint32_t offset;
};

Rows RowsOf(const std::string &head) {
  int64_t height = int32_t(Read(head, kHeight, 4));
  int64_t width = int32_t(Read(head, kWidth, 4));
  uint32_t bits = Read(head, kBitCount, 2);
  return {width, height < 0 ? -height : height, height < 0, bits, RowBytes(width, bits),
          Read(head, kPixelOffset, 4)};
}

// The pixel at column x of the row that starts at byte at: 0 where the
// bytes end.
uint32_t PixelAt(const std::string &bytes, size_t at, int64_t x, uint32_t bits) {
  size_t size = bits / 8;
  return Read(bytes, at + size_t(x) * size, int(size));
}

// Replaces a later Windows info header or an OS/2 2.x one by the 40-byte one
// and moves what follows it (palette, pixels) along: the masks that the
// later headers hold inside go behind the short one, where it keeps them;
// the fields that a short OS/2 2.x header lacks are 0, as it means them.
void ReplaceInfoHeader(std::string &bytes) {
  uint32_t info_size = Read(bytes, kInfoSize, 4);
  size_t end = kInfoSize + info_size;
  uint32_t offset = Read(bytes, kPixelOffset, 4);
  if (bytes.size() < end || offset < end) return;
  // The bytes of the new header that the pixels now follow: the 40-byte
  // header, and the masks kept behind it.
  size_t kept = 0;
  if (IsLaterWindowsHeader(info_size)) {
    kept = Read(bytes, kCompression, 4) == kBitFields ? kMaskBytes : 0;
    bytes.erase(kMasks + kept, end - kMasks - kept);
  } else if (info_size == kOs2InfoSize) {
    bytes.erase(kMasks, end - kMasks);
  } else if (info_size == kOs2ShortInfoSize) {
    bytes.insert(end, kPlainInfoSize - kOs2ShortInfoSize, '\0');
  } else {
    return;
  }
  int64_t moved = int64_t(kInfoSize + kPlainInfoSize + kept) - int64_t(end);
  Write(bytes, kInfoSize, kPlainInfoSize);
  Write(bytes, kPixelOffset, uint32_t(offset + moved));
  Write(bytes, kFileSize, uint32_t(bytes.size()));
}

// Walks RLE8 data as FreeImage decodes it; the end-of-line that completes
// the last row becomes the end-of-bitmap, after which FreeImage stops
// reading, as it does when it has all rows.
void EndRle8WithEndOfBitmap(std::string &bytes) {
  int32_t height = int32_t(Read(bytes, kHeight, 4));
  size_t at = Read(bytes, kPixelOffset, 4);
  int64_t row = 0;
  while (at + 1 < bytes.size()) {
    uint8_t count = uint8_t(bytes[at]);
    uint8_t code = uint8_t(bytes[at + 1]);
    if (count != 0) {  // a run of one index
      at += 2;
    } else if (code == 0) {  // end of line
      if (++row == height) {
        bytes[at + 1] = 1;
        return;
      }
      at += 2;
    } else if (code == 1) {  // end of bitmap
      return;
    } else if (code == 2) {  // delta: columns, then rows to skip
      if (at + 3 >= bytes.size()) return;
      row += uint8_t(bytes[at + 3]);
      // Past the last row no end-of-line can complete it.
      if (row >= height) return;
      at += 4;
    } else {  // absolute: code indices, padded to an even count
      at += 2 + code + (code & 1);
    }
  }
}

}  // namespace

bool BmpNeedsRewrite(const std::string &head) {
  if (!IsBmp(head)) return false;
  uint32_t info_size = Read(head, kInfoSize, 4);
  if (IsLaterWindowsHeader(info_size) || IsOs2Version2Header(info_size)) return true;
  return IsWindowsHeader(info_size) && Read(head, kCompression, 4) == kRle8;
}

size_t BmpBytesToRead(const std::string &head, BmpPart part) {
  uint64_t offset = Read(head, kPixelOffset, 4);
  if (part == BmpPart::kHeaders) return static_cast<size_t>(offset);  // of 32 bits
  int64_t width = int32_t(Read(head, kWidth, 4));
  int64_t height = int32_t(Read(head, kHeight, 4));
  uint32_t compression = Compression(head);
  if (width < 0) width = -width;
  if (height < 0) height = -height;
  int64_t row = compression == kRle8 || compression == kRle4
                    ? 2 * width + 8
                    : RowBytes(width, Read(head, kBitCount, 2));
  // Sides that no picture within the limits has may declare more than 64
  // bits count: all of the file, then.
  uint64_t most = std::min<uint64_t>(SIZE_MAX, UINT64_MAX - 2 - offset);
  if (height > 0 && uint64_t(row) > most / uint64_t(height)) return SIZE_MAX;
  uint64_t total = offset + uint64_t(row) * uint64_t(height) + 2;
  return total > SIZE_MAX ? SIZE_MAX : size_t(total);
}

void RewriteBmp(std::string &bytes) {
  if (!BmpNeedsRewrite(bytes)) return;
  ReplaceInfoHeader(bytes);
  if (Read(bytes, kCompression, 4) == kRle8 && Read(bytes, kBitCount, 2) == 8) {
    EndRle8WithEndOfBitmap(bytes);
  }
}

std::string UnsupportedBmpKind(const std::string &head, int64_t file_size) {
  if (!IsBmp(head)) return "";
  uint32_t info_size = Read(head, kInfoSize, 4);
  bool os2 = IsOs2Version2Header(info_size);
  if (info_size == kCoreInfoSize) return "";
  if (!IsWindowsHeader(info_size) && !os2) {
    return "BMPs with a " + std::to_string(info_size) + "-byte info header";
  }
  uint32_t bits = Read(head, kBitCount, 2);
  uint32_t compression = Compression(head);
  uint64_t headers = kInfoSize + info_size + (info_size == kPlainInfoSize ? kMaskBytes : 0) +
                     4 * uint64_t(BmpPaletteEntries(head));
  if (Read(head, kPixelOffset, 4) > headers + kMaxGapBeforePixels) {
    return "BMPs with more than " + std::to_string(kMaxGapBeforePixels) +
           " bytes between their headers and their pixels";
  }
  uint32_t planes = Read(head, kPlanes, 2);
  if (planes != 1) return "BMPs of " + std::to_string(planes) + " planes";
  if (os2 && compression == kOs2Huffman) return "OS/2 2.x BMPs with Huffman compression";
  if (os2 && compression == kOs2Rle24) return "OS/2 2.x BMPs with RLE24 compression";
  if (compression == kJpeg) return "JPEG-compressed BMPs";
  if (compression == kPng) return "PNG-compressed BMPs";
  if (compression > kAlphaBitFields) {
    return "BMPs with compression " + std::to_string(compression);
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    return "BMPs of " + std::to_string(bits) + " bits per pixel";
  }
  if (IsBitFields(compression)) {
    if (bits != 16 && bits != 32) {
      return "BMPs with bit fields at " + std::to_string(bits) + " bits per pixel";
    }
    std::string fault = MaskFault(MasksOf(head), bits);
    if (!fault.empty()) return "BMPs with " + fault;
  }
  if (int32_t(Read(head, kWidth, 4)) < 0) return "BMPs of negative width";
  if (int32_t(Read(head, kHeight, 4)) < 0 && compression != kRgb && !IsBitFields(compression)) {
    return "compressed top-down BMPs";
  }
  // More entries than the pixels can index are only ignored; more than the
  // file holds are no palette.
  if (bits <= 8 && uint64_t{InfoField(head, kColoursUsed)} * 4 + kInfoSize + info_size >
                       uint64_t(std::max<int64_t>(file_size, 0))) {
    return "BMPs whose palette is beyond the end of the file";
  }
  if (InfoField(head, kDensityX) > kMaxDensity || InfoField(head, kDensityY) > kMaxDensity) {
    return "BMPs of more than " + std::to_string(kMaxDensity) + " pixels per metre";
  }
  // Only uncompressed pixels have sizes to tell: FreeImage's own RLE writer
  // puts the uncompressed ones in both fields.
  bool uncompressed = compression == kRgb || IsBitFields(compression);
  if (uncompressed && int64_t(Read(head, kFileSize, 4)) > file_size) {
    return "BMPs whose file size is beyond the end of the file";
  }
  if (uncompressed &&
      int64_t(Read(head, kPixelOffset, 4)) + InfoField(head, kImageSize) > file_size) {
    return "BMPs whose image size is beyond the end of the file";
  }
  return "";
}

int64_t BmpPaletteEntries(const std::string &head) {
  uint32_t info_size = Read(head, kInfoSize, 4);
  uint32_t bits = Read(head, info_size == kCoreInfoSize ? kCoreSides.bit_count : kBitCount, 2);
  if (!IsBmp(head) || bits > 8) return 0;
  uint32_t used = info_size == kCoreInfoSize ? 0 : InfoField(head, kColoursUsed);
  return used == 0 || used > (1u << bits) ? int64_t{1} << bits : used;
}

BmpSides BmpSidesOf(const std::string &head) {
  Rows rows = RowsOf(head);
  return {rows.width, rows.height, rows.bits, InfoField(head, kDensityX),
          InfoField(head, kDensityY)};
}

bool BmpDecodedHere(const std::string &head) {
  if (!IsBmp(head) || !UnsupportedBmpKind(head, INT64_MAX).empty()) return false;
  uint32_t info_size = Read(head, kInfoSize, 4);
  if (info_size == kCoreInfoSize) return false;
  uint32_t bits = Read(head, kBitCount, 2);
  uint32_t compression = Compression(head);
  if (bits == 32) return compression == kRgb || IsBitFields(compression);
  if (bits != 16 || !IsBitFields(compression)) return false;
  // FreeImage reads these two itself, into its 16-bit type, but only as
  // BI_BITFIELDS: BI_ALPHABITFIELDS it refuses, whatever the masks.
  if (compression == kAlphaBitFields) return true;
  Masks masks = MasksOf(head);
  bool plain = masks.mask[3] == 0 && masks.mask[2] == 0x1F &&
               ((masks.mask[0] == 0x7C00 && masks.mask[1] == 0x3E0) ||
                (masks.mask[0] == 0xF800 && masks.mask[1] == 0x7E0));
  return !plain;
}

bool BmpHasAlpha(const std::string &bytes) {
  Masks masks = MasksOf(bytes);
  uint32_t alpha = masks.mask[3];
  Rows rows = RowsOf(bytes);
  if (alpha == 0 || rows.width <= 0) return false;
  for (int64_t y = 0; y < rows.height; y++) {
    size_t at = rows.offset + size_t(y * rows.stride);
    if (at >= bytes.size()) break;
    for (int64_t x = 0; x < rows.width; x++) {
      if ((PixelAt(bytes, at, x, rows.bits) & alpha) != 0) return true;
    }
  }
  return false;
}

void DecodeBmpRow(const std::string &bytes, int64_t y, bool alpha, uint8_t *rgba) {
  Masks masks = MasksOf(bytes);
  Rows rows = RowsOf(bytes);
  if (y < 0 || y >= rows.height || rows.width <= 0) return;
  int64_t stored = rows.top_down ? rows.height - 1 - y : y;
  size_t at = rows.offset + size_t(stored * rows.stride);
  for (int64_t x = 0; x < rows.width; x++, rgba += 4) {
    uint32_t pixel = PixelAt(bytes, at, x, rows.bits);
    for (int c = 0; c < 3; c++) rgba[c] = Channel(pixel, masks.mask[c]);
    rgba[3] = alpha ? Channel(pixel, masks.mask[3]) : 255;
  }
}

bool BmpHoldsItsRows(const std::string &head, int64_t file_size, int64_t max_pixels) {
  if (file_size < 0 || head.size() < kCoreSides.end) return false;
  bool core = Read(head, kInfoSize, 4) == kCoreInfoSize;  // no compression
  const SideFields &sides = core ? kCoreSides : kInfoSides;
  if (head.size() < sides.end) return false;
  int64_t width = Read(head, sides.width, sides.side_size);
  int64_t height = Read(head, sides.height, sides.side_size);
  if (!core) {
    width = int32_t(width);
    height = int32_t(height);
    uint32_t compression = Compression(head);
    if (compression != kRgb && !IsBitFields(compression)) return true;
  }
  height = std::abs(height);
  // Sides that FreeImage read otherwise: refused, and no overflow below.
  if (width <= 0 || height > max_pixels || width * height > max_pixels) {
    return false;
  }
  int64_t bits = Read(head, sides.bit_count, 2);
  int64_t needed = Read(head, kPixelOffset, 4) + RowBytes(width, bits) * height;
  return file_size >= needed;
}

// ---------------------------------------------------------------- the format

namespace {

// The BMP file, or one that FreeImage reads only rewritten
// (BmpNeedsRewrite), which it is then handed from memory. Both come from the
// one open file.
class MemoryPicture {
 public:
  explicit MemoryPicture(PlatFile *file) : file_(file) {}
  MemoryPicture(const MemoryPicture &) = delete;
  MemoryPicture &operator=(const MemoryPicture &) = delete;
  ~MemoryPicture() {
    if (stream_ != nullptr) FreeImage_CloseMemory(stream_);
  }

  // The part of the file that FreeImage reads (BmpBytesToRead).
  void TakeRewrittenBmp(BmpPart part) {
    std::string head = ReadFileStart(file_, kBmpHeadSize);
    if (!BmpNeedsRewrite(head)) return;
    if (stream_ != nullptr) FreeImage_CloseMemory(stream_);
    bytes_ = ReadFileStart(file_, BmpBytesToRead(head, part));
    RewriteBmp(bytes_);
    stream_ = FreeImage_OpenMemory(reinterpret_cast<BYTE *>(bytes_.data()),
                                   static_cast<DWORD>(bytes_.size()));
  }

  FIBITMAP *Load(int flags) {
    if (stream_ == nullptr) return DecodePicture(file_, FIF_BMP, flags);
    FreeImage_SeekMemory(stream_, 0, SEEK_SET);
    return FreeImage_LoadFromMemory(FIF_BMP, stream_, flags);
  }

 private:
  PlatFile *file_;
  std::string bytes_;
  FIMEMORY *stream_ = nullptr;
};

// Ends the program for a BMP of a kind that Tarnex does not read, naming
// it; its sizes are not looked at here.
void RefuseBmpKind(PlatFile *file, const char *path) {
  std::string kind = UnsupportedBmpKind(ReadFileStart(file, kBmpHeadSize), INT64_MAX);
  if (!kind.empty()) {
    Fatal("Couldn't open input file: %s - %s are not supported", path, kind.c_str());
  }
}

// A BMP that Tarnex decodes itself (BmpDecodedHere) from its bytes: 32 bits
// with alpha, else 24, as FreeImage holds every opaque picture (a 32-bit BMP
// whose fourth byte is unused among them). NULL for a header of no picture;
// a bitmap that can't be had beside the bytes is out of memory (its sides
// are within the limits, which is all FreeImage_Allocate asks of them).
FIBITMAP *DecodeBmpBytes(const std::string &bytes) {
  BmpSides sides = BmpSidesOf(bytes);
  if (sides.width <= 0 || sides.height <= 0) return nullptr;  // no picture
  bool alpha = BmpHasAlpha(bytes);
  int bits = alpha ? 32 : 24;
  FIBITMAP *bitmap =
      FreeImage_Allocate(static_cast<int>(sides.width), static_cast<int>(sides.height), bits,
                         FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
  if (bitmap == nullptr) Fatal("Out of memory");
  std::vector<uint8_t> row(static_cast<size_t>(sides.width) * 4);
  int step = bits / 8;
  for (int64_t y = 0; y < sides.height; y++) {
    DecodeBmpRow(bytes, y, alpha, row.data());
    BYTE *line = FreeImage_GetScanLine(bitmap, static_cast<int>(y));
    for (int64_t x = 0; x < sides.width; x++, line += step) {
      const uint8_t *rgba = row.data() + 4 * x;
      line[FI_RGBA_RED] = rgba[0];
      line[FI_RGBA_GREEN] = rgba[1];
      line[FI_RGBA_BLUE] = rgba[2];
      if (step == 4) line[FI_RGBA_ALPHA] = rgba[3];
    }
  }
  FreeImage_SetDotsPerMeterX(bitmap, sides.dots_per_metre_x);
  FreeImage_SetDotsPerMeterY(bitmap, sides.dots_per_metre_y);
  return bitmap;
}

// The palette indices of a BMP that FreeImage read all lie within the
// palette that its header declares.
bool IndicesWithinPalette(FIBITMAP *bitmap, int64_t entries) {
  unsigned bits = FreeImage_GetBPP(bitmap);
  if (FreeImage_GetImageType(bitmap) != FIT_BITMAP || bits > 8 || entries >= (1 << bits)) {
    return true;
  }
  unsigned width = FreeImage_GetWidth(bitmap);
  for (unsigned y = 0; y < FreeImage_GetHeight(bitmap); y++) {
    for (unsigned x = 0; x < width; x++) {
      BYTE index = 0;
      FreeImage_GetPixelIndex(bitmap, x, y, &index);
      if (index >= entries) return false;
    }
  }
  return true;
}

PictureProbe ProbeBmp(PlatFile *file, const char *path) {
  RefuseBmpKind(file, path);
  std::string head = ReadFileStart(file, kBmpHeadSize);
  int64_t size = PlatSeekFile(file, 0, SEEK_END);
  PictureProbe probe;
  bool decoded_here = BmpDecodedHere(head);
  if (decoded_here) {
    // From Tarnex's own reading of the header, into 32 bits.
    BmpSides sides = BmpSidesOf(head);
    probe.width = sides.width;
    probe.height = sides.height;
    probe.bits = 32;
  } else {
    MemoryPicture memory(file);
    memory.TakeRewrittenBmp(BmpPart::kHeaders);
    FIBITMAP *header = memory.Load(FIF_LOAD_NOPIXELS);
    if (header == nullptr) RefuseInput(path);
    probe.width = FreeImage_GetWidth(header);
    probe.height = FreeImage_GetHeight(header);
    probe.bits = FreeImage_GetBPP(header);
    FreeImage_Unload(header);
  }
  // The file's bytes, held beside the bitmap while it is decoded here or
  // read rewritten.
  if (decoded_here || BmpNeedsRewrite(head)) {
    probe.decoder_bytes =
        std::min<int64_t>(size, static_cast<int64_t>(BmpBytesToRead(head, BmpPart::kWhole)));
  }
  // A file cut short is just that; one whose rows are all there but whose
  // header claims more is named.
  probe.rows_missing = !BmpHoldsItsRows(head, size, kMaxPicturePixels);
  probe.unsupported_kind = UnsupportedBmpKind(head, size);
  return probe;
}

FIBITMAP *DecodeBmp(PlatFile *file, const PictureProbe &, PictureSides, const char *path) {
  std::string head = ReadFileStart(file, kBmpHeadSize);
  FIBITMAP *bitmap;
  if (BmpDecodedHere(head)) {
    bitmap = DecodeBmpBytes(ReadFileStart(file, BmpBytesToRead(head, BmpPart::kWhole)));
  } else {
    MemoryPicture memory(file);
    memory.TakeRewrittenBmp(BmpPart::kWhole);
    bitmap = memory.Load(0);
  }
  RequireDecoded(bitmap, path);
  if (!IndicesWithinPalette(bitmap, BmpPaletteEntries(head))) {
    Fatal("Couldn't open input file: %s - BMPs with pixels beyond their palette are not "
          "supported",
          path);
  }
  return bitmap;
}

// The encoder takes 1-, 4-, 8-, 16-, 24- and 32-bit pictures.
bool BmpTakes(FIBITMAP *bitmap) { return FreeImage_GetImageType(bitmap) == FIT_BITMAP; }

bool EncodeBmp(FIBITMAP *bitmap, const char *path, int quality) {
  return SaveConverted(bitmap, BmpTakes, ConvertToStandard, [&](FIBITMAP *encodable) {
    return EncodePictureOver(encodable, FIF_BMP, path, quality);
  });
}

}  // namespace

const PictureFormat kBmpFormat = {ProbeBmp, DecodeBmp, EncodeBmp};
