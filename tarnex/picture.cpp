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
#include <utility>

#include "bmpheader.h"
#include "cmdline.h"
#include "convert.h"
#include "messages.h"
#include "pictureio.h"
#include "platform.h"

namespace {

constexpr int kFallbackHeight = 128;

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

// Ends the program when a width x height bitmap of bits per pixel, with
// extra bytes that its making needs beside it, would exceed the limit. The
// sides are within the pixel limit, so nothing overflows.
void CheckByteLimit(int64_t width, int64_t height, int64_t bits, int64_t extra,
                    const char *what) {
  int64_t bytes = (width * bits + 31) / 32 * 4 * height + extra;  // 4-byte rows
  if (bytes > kMaxPictureBytes) {
    Fatal("%s needs %lld bytes for %lld x %lld pixels at %lld bits per pixel, "
          "more than the limit of %lld bytes",
          what, static_cast<long long>(bytes), static_cast<long long>(width),
          static_cast<long long>(height), static_cast<long long>(bits),
          kMaxPictureBytes);
  }
}

// FreeImage_Rescale's work tables grow with each side of the source and of
// the result, by tens of bytes per pixel of the side; past this limit they
// would dwarf the pictures themselves.
void CheckSideLimit(int64_t width, int64_t height, const char *what) {
  if (width > kMaxResizeSide || height > kMaxResizeSide) {
    Fatal("%s is %lld x %lld pixels, a side longer than the limit of %lld "
          "pixels",
          what, static_cast<long long>(width), static_cast<long long>(height),
          kMaxResizeSide);
  }
}

struct Sides {
  int64_t width, height;
};

// The largest bitmap that FreeImage makes on the way to a rotation of a
// width x height picture by angle degrees (within a turn either way) that is
// no quarter turn: it turns by quarter turns to within 45 degrees, then
// shears three times, each time into a new bitmap, the last one the result.
Sides LargestShear(double width, double height, double angle) {
  if (angle < 0) angle += 360;
  if (angle > 45 && angle <= 135) {
    std::swap(width, height);
    angle -= 90;
  } else if (angle > 135 && angle <= 225) {
    angle -= 180;
  } else if (angle > 225 && angle <= 315) {
    std::swap(width, height);
    angle -= 270;
  }
  double radians = angle * std::numbers::pi / 180;
  double sine = std::fabs(std::sin(radians));
  double cosine = std::cos(radians);
  auto rounded = [](double value) { return static_cast<int64_t>(value + 0.5); };
  int64_t first_width =
      static_cast<int64_t>(width) + rounded(height * std::fabs(std::tan(radians / 2)));
  int64_t second_height = rounded(width * sine + height * cosine) + 1;
  int64_t third_width = rounded(height * sine + width * cosine) + 1;
  Sides shears[] = {{first_width, static_cast<int64_t>(height)},
                    {first_width, second_height},
                    {third_width, second_height}};
  return *std::max_element(shears, shears + 3, [](Sides a, Sides b) {
    return a.width * a.height < b.width * b.height;
  });
}

// The bits per pixel of the bitmaps that a rotation or a resize makes of
// bitmap: a palette picture (but 8-bit grey) and a 16-bit BMP picture are
// turned in true colour and come out of FreeImage_Rescale in true colour, so
// they count at 32 bits; any other type counts as it is.
int64_t WorkingBits(FIBITMAP *bitmap) {
  int64_t bits = FreeImage_GetBPP(bitmap);
  bool grey = FreeImage_GetColorType(bitmap) == FIC_MINISBLACK;
  if (FreeImage_GetImageType(bitmap) == FIT_BITMAP &&
      (bits < 8 || (bits == 8 && !grey) || bits == 16)) {
    return 32;
  }
  return bits;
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

// The picture file, or a BMP that FreeImage reads only rewritten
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

  // Up to the pixels for the header alone, then with them (BmpBytesToRead).
  void TakeRewrittenBmp(bool pixels) {
    std::string head = ReadFileStart(file_, kBmpHeadSize);
    if (!BmpNeedsRewrite(head)) return;
    if (stream_ != nullptr) FreeImage_CloseMemory(stream_);
    bytes_ = ReadFileStart(file_, BmpBytesToRead(head, pixels));
    RewriteBmp(bytes_);
    stream_ = FreeImage_OpenMemory(reinterpret_cast<BYTE *>(bytes_.data()),
                                   static_cast<DWORD>(bytes_.size()));
  }

  // The bytes that TakeRewrittenBmp(true) will hold beside the bitmap.
  int64_t BytesToHold() const {
    std::string head = ReadFileStart(file_, kBmpHeadSize);
    if (!BmpNeedsRewrite(head)) return 0;
    int64_t size = PlatSeekFile(file_, 0, SEEK_END);
    return std::min<int64_t>(size, static_cast<int64_t>(BmpBytesToRead(head, true)));
  }

  FIBITMAP *Load(FREE_IMAGE_FORMAT format, int flags) {
    if (stream_ == nullptr) return DecodePicture(file_, format, flags);
    FreeImage_SeekMemory(stream_, 0, SEEK_SET);
    return FreeImage_LoadFromMemory(format, stream_, flags);
  }

 private:
  PlatFile *file_;
  std::string bytes_;
  FIMEMORY *stream_ = nullptr;
};

// Ends the program for an input that FreeImage can't read, naming the kind
// of BMP that it never reads.
[[noreturn]] void RefuseInput(FREE_IMAGE_FORMAT format, PlatFile *file,
                              const char *path) {
  std::string kind;
  if (format == FIF_BMP) kind = UnsupportedBmpKind(ReadFileStart(file, kBmpHeadSize));
  if (!kind.empty()) {
    Fatal("Couldn't open input file: %s - %s are not supported", path, kind.c_str());
  }
  Fatal("Couldn't open input file: %s", path);
}

}  // namespace

FIBITMAP *LoadPicture(const char *path) {
  FREE_IMAGE_FORMAT format = FormatOfName(path);
  if (format == FIF_UNKNOWN) {
    Fatal("Input file: %s - must end in .jpg or .jpeg", path);
  }
  // Opened once: the header, the checks and the pixels all come from this
  // one regular file, never from a name that may meanwhile name another.
  PlatFile *file = PlatOpenRegularFile(path);
  if (file == nullptr) Fatal("Couldn't open input file: %s", path);
  MemoryPicture memory(file);
  if (format == FIF_BMP) memory.TakeRewrittenBmp(false);
  // The header alone first, so that a picture too large to hold is refused
  // before FreeImage allocates it: a JPEG's from its markers, which show a
  // cut file too, the others' through FreeImage.
  int64_t width, height, bits, decoder_bytes = 0;
  if (format == FIF_JPEG) {
    JpegLayout layout = ReadJpegLayout(file);
    if (!layout.whole) Fatal("Couldn't open input file: %s", path);
    width = layout.width;
    height = layout.height;
    bits = layout.bits;
    decoder_bytes = layout.coefficient_bytes;
  } else {
    FIBITMAP *header = memory.Load(format, FIF_LOAD_NOPIXELS);
    if (header == nullptr) RefuseInput(format, file, path);
    width = FreeImage_GetWidth(header);
    height = FreeImage_GetHeight(header);
    bits = FreeImage_GetBPP(header);
    FreeImage_Unload(header);
  }
  std::string what = std::string("Input file ") + path;
  CheckPixelLimit(width, height, what.c_str());
  if (format == FIF_BMP && !BmpHoldsItsRows(file, kMaxPicturePixels)) {
    Fatal("Couldn't open input file: %s", path);
  }
  if (format == FIF_BMP) decoder_bytes = memory.BytesToHold();
  CheckByteLimit(width, height, bits, decoder_bytes, what.c_str());
  if (format == FIF_BMP) memory.TakeRewrittenBmp(true);
  FreeImage_SetOutputMessage(NoteDecoderMessage);
  FIBITMAP *bitmap = memory.Load(format, 0);
  PlatCloseFile(file);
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
  FIBITMAP *encodable = ConvertForFormat(bitmap, format);
  bool saved = encodable != nullptr && EncodePictureOver(encodable, format, path, quality);
  if (encodable != bitmap) ReleasePicture(encodable);
  return saved ? 1 : 0;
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
  Sides result{
      static_cast<int64_t>(std::ceil(width * cosine + height * sine) + margin),
      static_cast<int64_t>(std::ceil(width * sine + height * cosine) + margin)};
  CheckPixelLimit(result.width, result.height, "Rotated picture");
  Sides largest = margin == 0 ? result : LargestShear(width, height, angle);
  CheckByteLimit(largest.width, largest.height, WorkingBits(bitmap), 0,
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
  CheckSideLimit(old_width, old_height, "Picture to resize");
  CheckSideLimit(new_width, new_height, "Resized picture");
  CheckByteLimit(new_width, new_height, WorkingBits(bitmap), 0,
                 "Resized picture");
  return FreeImage_Rescale(bitmap, static_cast<int>(new_width),
                           static_cast<int>(new_height), FILTER_BSPLINE);
}

void FlipPictureHorizontally(FIBITMAP *bitmap) { FlipBitmapHorizontally(bitmap); }

void FlipPictureVertically(FIBITMAP *bitmap) { FreeImage_FlipVertical(bitmap); }

void ReleasePicture(FIBITMAP *bitmap) {
  if (bitmap != nullptr) FreeImage_Unload(bitmap);
}
