// The picture layer over FreeImage.
#include "picture.h"

#include <FreeImage.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>

#include "bmpheader.h"
#include "cmdline.h"
#include "convert.h"
#include "messages.h"
#include "platform.h"

namespace {

constexpr int kFallbackHeight = 128;
// Names tried for the temporary file of a save before giving up.
constexpr int kTemporaryNameTries = 100;

// The format that the end of path selects, letters compared without case;
// FIF_UNKNOWN when path is 3 characters or shorter or has another ending.
FREE_IMAGE_FORMAT FormatOfName(const char *path) {
  size_t length = strlen(path);
  if (length <= 3) return FIF_UNKNOWN;
  const char *last4 = path + length - 4;
  if (CompareNoCase(last4, ".jpg") == 0) return FIF_JPEG;
  // A 4-character path has no fifth-last character to look at.
  if (length != 4 && CompareNoCase(path + length - 5, ".jpeg") == 0) {
    return FIF_JPEG;
  }
  if (CompareNoCase(last4, ".bmp") == 0) return FIF_BMP;
  if (CompareNoCase(last4, ".png") == 0) return FIF_PNG;
  return FIF_UNKNOWN;
}

// Sums, products and quotients of picture sides are formed in 64 bits, so
// that large arguments can't overflow; a result that does not fit in an int
// is no picture FreeImage could make.
bool FitsInt(int64_t value) {
  return value >= std::numeric_limits<int>::min() &&
         value <= std::numeric_limits<int>::max();
}

// Ends the program when a width x height picture would exceed the limit.
// what names the picture: "Input file x.jpg", "Resized picture", ...
void CheckPixelLimit(int64_t width, int64_t height, const char *what) {
  if (width * height > kMaxPicturePixels) {
    Fatal("%s is %lld x %lld pixels, more than the limit of %lld pixels", what,
          static_cast<long long>(width), static_cast<long long>(height),
          kMaxPicturePixels);
  }
}

uint32_t LittleEndian(const unsigned char *bytes, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; i--) value = value << 8 | bytes[i];
  return value;
}

// FreeImage reads an uncompressed BMP's rows without looking at how many
// bytes it got, so the rows that a cut file, or one whose header lies about
// its size, lacks would come out black. True when the file holds all the
// rows its header declares, or when they are compressed (the decoder then
// meets the end of the data itself).
bool BmpHoldsItsRows(const char *path) {
  FILE *file = fopen(path, "rb");
  if (file == nullptr) return false;
  unsigned char header[34] = {};
  size_t got = fread(header, 1, sizeof header, file);
  bool measured = fseek(file, 0, SEEK_END) == 0;
  long file_size = measured ? ftell(file) : -1;
  fclose(file);
  if (file_size < 0 || got < 26) return false;
  uint32_t info_size = LittleEndian(header + 14, 4);
  int64_t width, height, bits, compression = 0;  // BI_RGB
  if (info_size == 12) {  // OS/2 core header: 16-bit sides, no compression
    width = LittleEndian(header + 18, 2);
    height = LittleEndian(header + 20, 2);
    bits = LittleEndian(header + 24, 2);
  } else {
    if (got < sizeof header) return false;
    width = static_cast<int32_t>(LittleEndian(header + 18, 4));
    height = static_cast<int32_t>(LittleEndian(header + 22, 4));
    bits = LittleEndian(header + 28, 2);
    compression = LittleEndian(header + 30, 4);
  }
  constexpr int64_t kRgb = 0, kBitFields = 3;
  if (compression != kRgb && compression != kBitFields) return true;
  height = std::abs(height);
  // Sides that FreeImage read otherwise: refused, and no overflow below.
  if (width <= 0 || height > kMaxPicturePixels ||
      width * height > kMaxPicturePixels) {
    return false;
  }
  int64_t row_bytes = (width * bits + 31) / 32 * 4;  // rows end on 4 bytes
  int64_t needed = LittleEndian(header + 10, 4) + row_bytes * height;
  return file_size >= needed;
}

// The JPEG decoder fills the rows that a cut file lacks with grey and tells
// only through FreeImage's message hook, as a warning.
bool data_cut_short = false;

void NoteDecoderMessage(FREE_IMAGE_FORMAT, const char *message) {
  if (strstr(message, "Premature end") != nullptr ||
      strstr(message, "premature end") != nullptr) {
    data_cut_short = true;
  }
}

// Up to limit bytes from the start of the file at path.
std::string ReadBytes(const char *path, size_t limit) {
  std::string bytes;
  FILE *file = fopen(path, "rb");
  if (file == nullptr) return bytes;
  char buffer[65536];
  size_t got;
  while (bytes.size() < limit &&
         (got = fread(buffer, 1, std::min(sizeof buffer, limit - bytes.size()),
                      file)) > 0) {
    bytes.append(buffer, got);
  }
  fclose(file);
  return bytes;
}

// The picture file, or a BMP that FreeImage reads only rewritten
// (BmpNeedsRewrite), which it is then handed from memory.
class MemoryPicture {
 public:
  MemoryPicture() = default;
  MemoryPicture(const MemoryPicture &) = delete;
  MemoryPicture &operator=(const MemoryPicture &) = delete;
  ~MemoryPicture() {
    if (stream_ != nullptr) FreeImage_CloseMemory(stream_);
  }

  // Up to the pixels for the header alone, then with them (BmpBytesToRead).
  void TakeRewrittenBmp(const char *path, bool pixels) {
    std::string head = ReadBytes(path, kBmpHeadSize);
    if (!BmpNeedsRewrite(head)) return;
    if (stream_ != nullptr) FreeImage_CloseMemory(stream_);
    bytes_ = ReadBytes(path, BmpBytesToRead(head, pixels));
    RewriteBmp(bytes_);
    stream_ = FreeImage_OpenMemory(reinterpret_cast<BYTE *>(bytes_.data()),
                                   static_cast<DWORD>(bytes_.size()));
  }

  FIBITMAP *Load(FREE_IMAGE_FORMAT format, const char *path, int flags) {
    if (stream_ == nullptr) return FreeImage_Load(format, path, flags);
    FreeImage_SeekMemory(stream_, 0, SEEK_SET);
    return FreeImage_LoadFromMemory(format, stream_, flags);
  }

 private:
  std::string bytes_;
  FIMEMORY *stream_ = nullptr;
};

// Ends the program for an input that FreeImage can't read, naming the kind
// of BMP that it never reads.
[[noreturn]] void RefuseInput(FREE_IMAGE_FORMAT format, const char *path) {
  std::string kind;
  if (format == FIF_BMP) kind = UnsupportedBmpKind(ReadBytes(path, kBmpHeadSize));
  if (!kind.empty()) {
    Fatal("Couldn't open input file: %s - %s are not supported", path, kind.c_str());
  }
  Fatal("Couldn't open input file: %s", path);
}

// Reserves a new, empty file beside path whose name no other file has.
bool ReserveTemporaryFile(const char *path, std::string &temporary) {
  std::string stem =
      std::string(path) + ".tmp-" + std::to_string(ProcessId()) + "-";
  for (int attempt = 0; attempt < kTemporaryNameTries; attempt++) {
    temporary = stem + std::to_string(attempt);
    if (PlatCreateNewFile(temporary.c_str()) == 0) return true;
  }
  return false;
}

}  // namespace

FIBITMAP *LoadPicture(const char *path) {
  FREE_IMAGE_FORMAT format = FormatOfName(path);
  if (format == FIF_UNKNOWN) {
    Fatal("Input file: %s - must end in .jpg or .jpeg", path);
  }
  MemoryPicture memory;
  if (format == FIF_BMP) memory.TakeRewrittenBmp(path, false);
  // The header alone first, so that a picture too large to hold is refused
  // before FreeImage allocates it.
  FIBITMAP *header = memory.Load(format, path, FIF_LOAD_NOPIXELS);
  if (header == nullptr) RefuseInput(format, path);
  int64_t width = FreeImage_GetWidth(header);
  int64_t height = FreeImage_GetHeight(header);
  FreeImage_Unload(header);
  std::string what = std::string("Input file ") + path;
  CheckPixelLimit(width, height, what.c_str());
  if (format == FIF_BMP && !BmpHoldsItsRows(path)) {
    Fatal("Couldn't open input file: %s", path);
  }
  if (format == FIF_BMP) memory.TakeRewrittenBmp(path, true);
  FreeImage_SetOutputMessage(NoteDecoderMessage);
  FIBITMAP *bitmap = memory.Load(format, path, 0);
  if (bitmap == nullptr || data_cut_short) {
    Fatal("Couldn't open input file: %s", path);
  }
  return bitmap;
}

int SavePicture(FIBITMAP *bitmap, const char *path, int quality) {
  FREE_IMAGE_FORMAT format = FormatOfName(path);
  if (format == FIF_UNKNOWN) {
    Fatal("Save: file (%s) - must end in .jpg, .jpeg or .bmp", path);
  }
  // FreeImage is given the format, so the temporary name's ending is free.
  std::string temporary;
  if (!ReserveTemporaryFile(path, temporary)) return 0;
  const char *written = temporary.c_str();
  FIBITMAP *encodable = ConvertForFormat(bitmap, format);
  bool saved = encodable != nullptr && FreeImage_Save(format, encodable, written, quality);
  if (encodable != bitmap) ReleasePicture(encodable);
  if (saved) {
    PlatCopyPermissions(path, written);
    if (PlatReplaceFile(written, path) == 0) return 1;
  }
  PlatRemoveFile(written);
  return 0;
}

FIBITMAP *CropPicture(FIBITMAP *bitmap, int left, int top, int width,
                      int height) {
  int64_t right = int64_t{left} + width;
  int64_t bottom = int64_t{top} + height;
  if (!FitsInt(right) || !FitsInt(bottom)) return nullptr;
  return FreeImage_Copy(bitmap, left, top, static_cast<int>(right),
                        static_cast<int>(bottom));
}

FIBITMAP *RotatePicture(FIBITMAP *bitmap, double angle) {
  // FreeImage brings a large angle into range by repeated subtraction, which
  // never ends for a huge one; fmod gives the same rotation at once. An angle
  // that is no finite number names no rotation.
  if (!std::isfinite(angle)) return nullptr;
  angle = std::fmod(angle, 360.0);
  // The result holds the turned picture's bounding box, which FreeImage
  // makes up to one pixel larger on each side than the exact one.
  double width = FreeImage_GetWidth(bitmap);
  double height = FreeImage_GetHeight(bitmap);
  double radians = angle * std::numbers::pi / 180;
  double cosine = std::fabs(std::cos(radians));
  double sine = std::fabs(std::sin(radians));
  double margin = 1;
  if (std::fmod(angle, 90.0) == 0) {  // a quarter turn: sides exactly swapped
    cosine = std::round(cosine);
    sine = std::round(sine);
    margin = 0;
  }
  CheckPixelLimit(
      static_cast<int64_t>(std::ceil(width * cosine + height * sine) + margin),
      static_cast<int64_t>(std::ceil(width * sine + height * cosine) + margin),
      "Rotated picture");
  return RotateBitmap(bitmap, angle);
}

FIBITMAP *ResizePicture(FIBITMAP *bitmap, int width, int height) {
  int64_t old_width = FreeImage_GetWidth(bitmap);
  int64_t old_height = FreeImage_GetHeight(bitmap);
  if (old_width == 0 || old_height == 0) return nullptr;
  int64_t new_width = width;
  int64_t new_height = height;
  if (new_width <= 0) {
    if (new_height <= 0) new_height = kFallbackHeight;
    new_width = old_width * new_height / old_height;
  }
  if (new_height <= 0) new_height = old_height * new_width / old_width;
  if (!FitsInt(new_width) || !FitsInt(new_height)) return nullptr;
  CheckPixelLimit(new_width, new_height, "Resized picture");
  return FreeImage_Rescale(bitmap, static_cast<int>(new_width),
                           static_cast<int>(new_height), FILTER_BSPLINE);
}

void FlipPictureHorizontally(FIBITMAP *bitmap) { FlipBitmapHorizontally(bitmap); }

void FlipPictureVertically(FIBITMAP *bitmap) { FreeImage_FlipVertical(bitmap); }

void ReleasePicture(FIBITMAP *bitmap) {
  if (bitmap != nullptr) FreeImage_Unload(bitmap);
}
