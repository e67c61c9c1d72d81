// BMP headers and RLE8 data rewritten for FreeImage, and the rows a BMP
// holds.
#include "bmp.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Offsets in the file: file header, then info header.
constexpr size_t kFileSize = 2;
constexpr size_t kPixelOffset = 10;
constexpr size_t kInfoSize = 14;
constexpr size_t kWidth = 18;
constexpr size_t kHeight = 22;
constexpr size_t kBitCount = 28;
constexpr size_t kCompression = 30;
constexpr size_t kMasks = 54;  // behind a 40-byte info header
constexpr uint32_t kCoreInfoSize = 12;
constexpr uint32_t kPlainInfoSize = 40;
constexpr uint32_t kOs2InfoSize = 64;
constexpr uint32_t kMaskBytes = 12;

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
  return head.size() >= kBmpHeadSize && head[0] == 'B' && head[1] == 'M';
}

bool IsLaterWindowsHeader(uint32_t info_size) {
  return info_size == 52 || info_size == 56 || info_size == 108 || info_size == 124;
}

bool IsWindowsHeader(uint32_t info_size) {
  return info_size == kPlainInfoSize || IsLaterWindowsHeader(info_size);
}

// Replaces a later Windows info header by the 40-byte one and moves what
// follows it (palette, pixels) down; the masks that the later headers hold
// inside go behind the short one, where it keeps them.
void ShortenInfoHeader(std::string &bytes) {
  uint32_t info_size = Read(bytes, kInfoSize, 4);
  size_t end = kInfoSize + info_size;
  uint32_t offset = Read(bytes, kPixelOffset, 4);
  if (!IsLaterWindowsHeader(info_size) || bytes.size() < end || offset < end) return;
  bool masks = Read(bytes, kCompression, 4) == kBitFields;
  size_t kept = masks ? kMaskBytes : 0;
  bytes.erase(kMasks + kept, end - kMasks - kept);
  uint32_t removed = uint32_t(end - kMasks - kept);
  Write(bytes, kInfoSize, kPlainInfoSize);
  Write(bytes, kPixelOffset, offset - removed);
  Write(bytes, kFileSize, uint32_t(bytes.size()));
}

// Walks RLE8 data as FreeImage decodes it; the end-of-line that completes
// the last row becomes the end-of-bitmap, after which FreeImage stops
// reading, as it does when it has all rows.
void EndRle8WithEndOfBitmap(std::string &bytes) {
  int32_t height = int32_t(Read(bytes, kHeight, 4));
  size_t at = Read(bytes, kPixelOffset, 4);
  int32_t row = 0;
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
  if (IsLaterWindowsHeader(info_size)) return true;
  return IsWindowsHeader(info_size) && Read(head, kCompression, 4) == kRle8;
}

size_t BmpBytesToRead(const std::string &head, bool pixels) {
  uint64_t offset = Read(head, kPixelOffset, 4);
  if (!pixels) return offset;
  int64_t width = int32_t(Read(head, kWidth, 4));
  int64_t height = int32_t(Read(head, kHeight, 4));
  uint32_t compression = Read(head, kCompression, 4);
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
  ShortenInfoHeader(bytes);
  if (Read(bytes, kCompression, 4) == kRle8 && Read(bytes, kBitCount, 2) == 8) {
    EndRle8WithEndOfBitmap(bytes);
  }
}

std::string UnsupportedBmpKind(const std::string &head) {
  if (!IsBmp(head)) return "";
  uint32_t info_size = Read(head, kInfoSize, 4);
  if (info_size == kCoreInfoSize || info_size == kOs2InfoSize) return "";
  if (!IsWindowsHeader(info_size)) {
    return "BMPs with a " + std::to_string(info_size) + "-byte info header";
  }
  uint32_t bits = Read(head, kBitCount, 2);
  uint32_t compression = Read(head, kCompression, 4);
  if (compression == kJpeg) return "JPEG-compressed BMPs";
  if (compression == kPng) return "PNG-compressed BMPs";
  if (compression > kBitFields) {
    return "BMPs with compression " + std::to_string(compression);
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    return "BMPs of " + std::to_string(bits) + " bits per pixel";
  }
  if (int32_t(Read(head, kWidth, 4)) < 0) return "BMPs of negative width";
  if (int32_t(Read(head, kHeight, 4)) < 0 && compression != kRgb &&
      compression != kBitFields) {
    return "compressed top-down BMPs";
  }
  return "";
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
    uint32_t compression = Read(head, kCompression, 4);
    if (compression != kRgb && compression != kBitFields) return true;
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
