// Every kind of picture that Tarnex reads, through every operation, into
// every format: each result is read back by FreeImage and compared pixel for
// pixel with the picture expected, and the BMP and PNG results are read by
// ImageMagick too, which must see the same pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "pictures.h"
#include "run.h"
#include "tarnex.h"
#include "casename.h"

namespace {

// Odd sides: a 4-bit line ends in half a byte, a crop starts inside a byte.
constexpr int kWidth = 61;
constexpr int kHeight = 45;
constexpr char kImageMagick[] = "/usr/bin/convert";

// A JPEG result may differ from the picture expected (the mean over all
// pixels and channels of the absolute difference, of 65535) by as much as
// the expected picture itself loses in a JPEG of FreeImage's at quality
// 100, and one level of 255 more.
constexpr double kJpegMargin = 257;
// ImageMagick widens the 5- and 6-bit channels of a 16-bit BMP otherwise
// than FreeImage: by at most one level of 255.
constexpr int kWideningError = 257;

using Pixel = std::array<uint16_t, 4>;  // red, green, blue, alpha

// A picture as 16-bit RGBA, rows from the top, whatever its type.
struct Pixels {
  int width = 0;
  int height = 0;
  bool has_alpha = false;
  std::vector<Pixel> pixels;
  Pixel &At(int x, int y) { return pixels[size_t(y) * width + x]; }
  const Pixel &At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

struct BitmapRelease {
  void operator()(FIBITMAP *bitmap) const {
    if (bitmap != nullptr) FreeImage_Unload(bitmap);
  }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapRelease>;

Bitmap Load(const std::string &path) {
  FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.c_str());
  return Bitmap(format == FIF_UNKNOWN ? nullptr : FreeImage_Load(format, path.c_str(), DecodeFlags(format)));
}

void Save(FIBITMAP *bitmap, FREE_IMAGE_FORMAT format, const std::string &path,
          int flags = 0) {
  if (bitmap == nullptr || !FreeImage_Save(format, bitmap, path.c_str(), flags)) {
    throw std::runtime_error("cannot write " + path);
  }
}

Pixels Read(FIBITMAP *bitmap) {
  // FreeImage widens 8-bit channels to 16 bits by a shift; 257 times the
  // value is what ImageMagick reads, and the exact widening.
  bool eight_bits = FreeImage_GetImageType(bitmap) == FIT_BITMAP;
  Bitmap rgba(eight_bits ? FreeImage_ConvertTo32Bits(bitmap)
                         : FreeImage_ConvertToRGBA16(bitmap));
  if (!rgba) throw std::runtime_error("cannot read the picture's pixels");
  Pixels result;
  result.width = int(FreeImage_GetWidth(rgba.get()));
  result.height = int(FreeImage_GetHeight(rgba.get()));
  result.has_alpha = FreeImage_IsTransparent(bitmap) != 0;
  result.pixels.resize(size_t(result.width) * result.height);
  for (int y = 0; y < result.height; y++) {
    BYTE *line = FreeImage_GetScanLine(rgba.get(), result.height - 1 - y);
    for (int x = 0; x < result.width; x++) {
      if (eight_bits) {
        const BYTE *p = line + 4 * x;
        result.At(x, y) = {uint16_t(p[FI_RGBA_RED] * 257), uint16_t(p[FI_RGBA_GREEN] * 257),
                           uint16_t(p[FI_RGBA_BLUE] * 257), uint16_t(p[FI_RGBA_ALPHA] * 257)};
      } else {
        const FIRGBA16 &p = reinterpret_cast<const FIRGBA16 *>(line)[x];
        result.At(x, y) = {p.red, p.green, p.blue, p.alpha};
      }
    }
  }
  return result;
}

// ImageMagick's reading of a file, or no pixels when it refuses the file.
Pixels ReadWithImageMagick(const std::string &path, int width, int height) {
  RunResult run = RunProgram(kImageMagick, {path, "-depth", "16", "-endian", "MSB", "RGBA:-"}, {});
  Pixels result;
  if (run.status != 0 || run.out.size() != size_t(width) * height * 8) return result;
  result.width = width;
  result.height = height;
  result.pixels.resize(size_t(width) * height);
  const auto *bytes = reinterpret_cast<const unsigned char *>(run.out.data());
  for (size_t i = 0; i < result.pixels.size(); i++) {
    for (int c = 0; c < 4; c++) {
      result.pixels[i][c] = uint16_t(bytes[i * 8 + c * 2] << 8 | bytes[i * 8 + c * 2 + 1]);
    }
  }
  return result;
}

// ---------------------------------------------------------------- inputs

// Smooth ramps, so that JPEG keeps them closely, and an alpha that varies.
Pixel Ramp(int x, int y) {
  return {uint16_t(x * 65535 / (kWidth - 1)), uint16_t(y * 65535 / (kHeight - 1)),
          uint16_t((x + y) * 65535 / (kWidth + kHeight - 2)),
          uint16_t(65535 - x * 40000 / (kWidth - 1))};
}

// Squares of side pixels for the palette pictures.
int Block(int x, int y, int colours, int side) {
  return (x / side + 3 * (y / side)) % colours;
}

FIBITMAP *Allocate(FREE_IMAGE_TYPE type, int bits) {
  FIBITMAP *bitmap = FreeImage_AllocateT(type, kWidth, kHeight, bits);
  if (bitmap == nullptr) throw std::runtime_error("FreeImage_AllocateT");
  return bitmap;
}

// A picture of the ramps in one of FreeImage's true-colour types.
Bitmap RampPicture(FREE_IMAGE_TYPE type, int bits) {
  Bitmap bitmap(Allocate(type, bits));
  for (int y = 0; y < kHeight; y++) {
    BYTE *line = FreeImage_GetScanLine(bitmap.get(), kHeight - 1 - y);
    for (int x = 0; x < kWidth; x++) {
      Pixel p = Ramp(x, y);
      switch (type) {
        case FIT_UINT16:
          reinterpret_cast<uint16_t *>(line)[x] = p[0];
          break;
        case FIT_RGB16:
          reinterpret_cast<FIRGB16 *>(line)[x] = {p[0], p[1], p[2]};
          break;
        case FIT_RGBA16:
          reinterpret_cast<FIRGBA16 *>(line)[x] = {p[0], p[1], p[2], p[3]};
          break;
        default: {  // 8-bit greyscale, 24 or 32 bits
          int bytes = bits / 8;
          BYTE *pixel = line + x * bytes;
          if (bytes == 1) {
            pixel[0] = BYTE(p[0] >> 8);
            continue;
          }
          pixel[FI_RGBA_RED] = BYTE(p[0] >> 8);
          pixel[FI_RGBA_GREEN] = BYTE(p[1] >> 8);
          pixel[FI_RGBA_BLUE] = BYTE(p[2] >> 8);
          if (bytes == 4) pixel[FI_RGBA_ALPHA] = BYTE(p[3] >> 8);
        }
      }
    }
  }
  return bitmap;
}

// A palette picture of blocks; white and black first when grey is set.
Bitmap BlockPicture(int bits, bool grey, bool transparent, int side) {
  Bitmap bitmap(Allocate(FIT_BITMAP, bits));
  int colours = 1 << bits;
  RGBQUAD *palette = FreeImage_GetPalette(bitmap.get());
  for (int i = 0; i < colours; i++) {
    int level = grey ? 255 - i * 255 / (colours - 1) : 0;
    palette[i] = grey ? RGBQUAD{BYTE(level), BYTE(level), BYTE(level), 0}
                      : RGBQUAD{BYTE(i * 53 % 256), BYTE(40 + i * 91 % 200),
                                BYTE(255 - i * 29 % 256), 0};
  }
  if (transparent) {
    std::vector<BYTE> alpha(colours);
    for (int i = 0; i < colours; i++) alpha[i] = BYTE(255 - i * 7 % 256);
    FreeImage_SetTransparencyTable(bitmap.get(), alpha.data(), colours);
  }
  for (int y = 0; y < kHeight; y++) {
    for (int x = 0; x < kWidth; x++) {
      BYTE index = BYTE(Block(x, y, colours, side));
      FreeImage_SetPixelIndex(bitmap.get(), x, kHeight - 1 - y, &index);
    }
  }
  return bitmap;
}

void RunImageMagick(const Args &args) {
  RunResult run = RunProgram(kImageMagick, args, {});
  if (run.status != 0) throw std::runtime_error("convert: " + run.err);
}

struct Kind {
  const char *name;
  const char *file;
  // Writes the input at path; when it leaves a file "truth.png" beside it,
  // that is the picture the input holds (FreeImage can't read the input).
  std::function<void(const std::string &path, const std::string &truth)> make;
};

void PrintTo(const Kind &kind, std::ostream *out) { *out << kind.name; }

auto Saved(std::function<Bitmap()> picture, FREE_IMAGE_FORMAT format) {
  return [=](const std::string &path, const std::string &) {
    Save(picture().get(), format, path);
  };
}

// Saved by FreeImage with flags in a form that it can't read back itself.
auto SavedUnreadable(std::function<Bitmap()> picture, FREE_IMAGE_FORMAT format,
                     int flags) {
  return [=](const std::string &path, const std::string &truth) {
    Bitmap bitmap = picture();
    Save(bitmap.get(), FIF_PNG, truth);
    Save(bitmap.get(), format, path, flags);
  };
}

// Made by ImageMagick from a PNG of FreeImage's, with its own options.
// prefix is ImageMagick's name of the output's variant ("BMP3:").
auto ByImageMagick(std::function<Bitmap()> picture, Args options,
                   std::string prefix = "") {
  return [=](const std::string &path, const std::string &truth) {
    Save(picture().get(), FIF_PNG, truth);
    Args args{truth};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(prefix + path);
    RunImageMagick(args);
  };
}

auto Ramps(FREE_IMAGE_TYPE type, int bits) {
  return [=] { return RampPicture(type, bits); };
}

auto Blocks(int bits, bool grey = false, bool transparent = false, int side = 8) {
  return [=] { return BlockPicture(bits, grey, transparent, side); };
}

// A 32-bit picture whose alpha is 0 everywhere.
auto Unused(std::function<Bitmap()> picture) {
  return [=] {
    Bitmap bitmap = picture();
    for (int y = 0; y < kHeight; y++) {
      BYTE *line = FreeImage_GetScanLine(bitmap.get(), y);
      for (int x = 0; x < kWidth; x++) line[4 * x + FI_RGBA_ALPHA] = 0;
    }
    return bitmap;
  };
}

auto SixteenBits(bool green_six) {
  return [=] {
    Bitmap rgb = RampPicture(FIT_BITMAP, 24);
    return Bitmap(green_six ? FreeImage_ConvertTo16Bits565(rgb.get())
                            : FreeImage_ConvertTo16Bits555(rgb.get()));
  };
}

const Kind kKinds[] = {
    {"Palette1BitPng", "in.png", Saved(Blocks(1), FIF_PNG)},
    {"WhiteOnBlack1BitBmp", "in.bmp", Saved(Blocks(1, true), FIF_BMP)},
    {"Palette4BitBmp", "in.bmp", Saved(Blocks(4), FIF_BMP)},
    {"Grey4BitPng", "in.png", Saved(Blocks(4, true), FIF_PNG)},
    {"Palette8BitBmp", "in.bmp", Saved(Blocks(8), FIF_BMP)},
    {"TransparentPalette8BitPng", "in.png", Saved(Blocks(8, false, true), FIF_PNG)},
    {"Grey8BitPng", "in.png", Saved(Ramps(FIT_BITMAP, 8), FIF_PNG)},
    {"Grey8BitJpeg", "in.jpg", Saved(Ramps(FIT_BITMAP, 8), FIF_JPEG)},
    {"Grey16BitPng", "in.png", Saved(Ramps(FIT_UINT16, 16), FIF_PNG)},
    {"Rgb565Bmp", "in.bmp", Saved(SixteenBits(true), FIF_BMP)},
    {"Rgb555Bmp", "in.bmp", Saved(SixteenBits(false), FIF_BMP)},
    {"Rgb24Jpeg", "in.jpg", Saved(Ramps(FIT_BITMAP, 24), FIF_JPEG)},
    {"Rgb24Bmp", "in.bmp", Saved(Ramps(FIT_BITMAP, 24), FIF_BMP)},
    {"Rgba32Png", "in.png", Saved(Ramps(FIT_BITMAP, 32), FIF_PNG)},
    {"Rgba32Bmp", "in.bmp", Saved(Ramps(FIT_BITMAP, 32), FIF_BMP)},
    {"Xrgb32Bmp", "in.bmp", Saved(Unused(Ramps(FIT_BITMAP, 32)), FIF_BMP)},
    {"Rgb48Png", "in.png", Saved(Ramps(FIT_RGB16, 48), FIF_PNG)},
    {"Rgba64Png", "in.png", Saved(Ramps(FIT_RGBA16, 64), FIF_PNG)},
    {"CmykJpeg", "in.jpg",
     [](const std::string &path, const std::string &) {
       TempFolder folder;
       Save(RampPicture(FIT_BITMAP, 24).get(), FIF_PNG, folder / "rgb.png");
       RunImageMagick({folder / "rgb.png", "-colorspace", "CMYK", "-quality", "100", path});
     }},
    // ImageMagick writes a BMP with the 124-byte header of Windows 98 and
    // later, also for plain 24 bits.
    {"ImageMagick24BitBmp", "in.bmp", ByImageMagick(Ramps(FIT_BITMAP, 24), {})},
    // Bit fields, alpha among them, held inside the later headers.
    {"ImageMagick32BitBmp", "in.bmp", ByImageMagick(Ramps(FIT_BITMAP, 32), {})},
    {"ImageMagickRle8Bmp", "in.bmp",
     ByImageMagick(Blocks(8), {"-type", "Palette", "-compress", "RLE"})},
    {"ImageMagickRle8Bmp3", "in.bmp",
     ByImageMagick(Blocks(8), {"-type", "Palette", "-compress", "RLE"}, "BMP3:")},
    // Single pixels: runs of other indices, which RLE8 stores as they are.
    {"ImageMagickRle8SinglePixelsBmp", "in.bmp",
     ByImageMagick(Blocks(8, false, false, 1), {"-type", "Palette", "-compress", "RLE"})},
    // FreeImage, too, ends the last row with an end-of-line.
    {"FreeImageRle8Bmp", "in.bmp", SavedUnreadable(Blocks(8), FIF_BMP, BMP_SAVE_RLE)},
};

// ---------------------------------------------------------------- operations

// Where the pixel (x, y) of a result comes from in a w x h picture.
using SourceOf = std::pair<int, int> (*)(int x, int y, int w, int h);

struct Operation {
  const char *name;
  Args options;
  // Moves pixels without changing them; null for the operations that blend
  // them, whose expected picture is FreeImage's on a type it handles.
  SourceOf source;
  // The result's sides from the input's.
  std::pair<int, int> (*size)(int w, int h);
  std::function<FIBITMAP *(FIBITMAP *)> blend;
  bool blend_keeps_type = false;
  // Blends a picture with alpha premultiplied (PremultipliedResize).
  bool premultiplied = false;
};

constexpr int kCropLeft = 3, kCropTop = 2, kCropWidth = 20, kCropHeight = 15;
constexpr int kResizedWidth = 20;

std::pair<int, int> Same(int w, int h) { return {w, h}; }
std::pair<int, int> Swapped(int w, int h) { return {h, w}; }
std::pair<int, int> Cropped(int, int) { return {kCropWidth, kCropHeight}; }

const Operation kOperations[] = {
    {"none", {}, [](int x, int y, int, int) { return std::pair{x, y}; }, Same, nullptr},
    {"crop",
     {"-c", std::to_string(kCropLeft), std::to_string(kCropTop),
      std::to_string(kCropWidth), std::to_string(kCropHeight)},
     [](int x, int y, int, int) { return std::pair{x + kCropLeft, y + kCropTop}; },
     Cropped, nullptr},
    // Counter-clockwise.
    {"rotate 90", {"-r", "90"},
     [](int x, int y, int w, int) { return std::pair{w - 1 - y, x}; }, Swapped, nullptr},
    {"rotate 270", {"-r", "270"},
     [](int x, int y, int, int h) { return std::pair{y, h - 1 - x}; }, Swapped, nullptr},
    {"flip horizontally", {"-fh"},
     [](int x, int y, int w, int) { return std::pair{w - 1 - x, y}; }, Same, nullptr},
    {"flip vertically", {"-fv"},
     [](int x, int y, int, int h) { return std::pair{x, h - 1 - y}; }, Same, nullptr},
    {"rotate 33", {"-r", "33"}, nullptr, nullptr,
     [](FIBITMAP *bitmap) { return FreeImage_Rotate(bitmap, 33, nullptr); }, true},
    {"resize", {"-w", std::to_string(kResizedWidth)}, nullptr, nullptr,
     [](FIBITMAP *bitmap) {
       return FreeImage_Rescale(bitmap, kResizedWidth, kResizedWidth * kHeight / kWidth,
                                FILTER_BSPLINE);
     },
     false, true},
};

// The resize of a picture with alpha as it should blend: each colour times
// its alpha, in floating point, resampled and divided again.
Pixels PremultipliedResize(FIBITMAP *original) {
  Bitmap rgba(FreeImage_ConvertToRGBAF(original));
  if (!rgba) throw std::runtime_error("FreeImage can't make floating-point RGBA");
  auto pixel = [](FIBITMAP *bitmap, int x, int y) -> FIRGBAF & {
    return reinterpret_cast<FIRGBAF *>(FreeImage_GetScanLine(bitmap, y))[x];
  };
  for (int y = 0; y < kHeight; y++) {
    for (int x = 0; x < kWidth; x++) {
      FIRGBAF &p = pixel(rgba.get(), x, y);
      p.red *= p.alpha;
      p.green *= p.alpha;
      p.blue *= p.alpha;
    }
  }
  int height = kResizedWidth * kHeight / kWidth;
  Bitmap resized(FreeImage_Rescale(rgba.get(), kResizedWidth, height, FILTER_BSPLINE));
  if (!resized) throw std::runtime_error("FreeImage can't resize floating-point RGBA");
  Pixels result;
  result.width = kResizedWidth;
  result.height = height;
  result.has_alpha = true;
  result.pixels.resize(size_t(kResizedWidth) * height);
  auto level = [](float value) { return uint16_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 65535)); };
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < kResizedWidth; x++) {
      const FIRGBAF &p = pixel(resized.get(), x, height - 1 - y);
      float alpha = std::clamp(p.alpha, 0.0f, 1.0f);
      auto straight = [&](float c) { return alpha > 0 ? level(c / alpha) : uint16_t(0); };
      result.At(x, y) = {straight(p.red), straight(p.green), straight(p.blue), level(alpha)};
    }
  }
  return result;
}

// Each pixel of blended as the colour nearest to it in the palette of
// model (squared distance, alpha counted where both have it).
Pixels Nearest(Pixels blended, FIBITMAP *model) {
  std::vector<Pixel> colours;
  const RGBQUAD *palette = FreeImage_GetPalette(model);
  const BYTE *alpha = FreeImage_GetTransparencyTable(model);
  unsigned alpha_count = FreeImage_GetTransparencyCount(model);
  for (unsigned i = 0; i < FreeImage_GetColorsUsed(model); i++) {
    colours.push_back({uint16_t(palette[i].rgbRed * 257), uint16_t(palette[i].rgbGreen * 257),
                       uint16_t(palette[i].rgbBlue * 257),
                       uint16_t((i < alpha_count ? alpha[i] : 255) * 257)});
  }
  bool transparent = FreeImage_IsTransparent(model);
  int channels = blended.has_alpha && transparent ? 4 : 3;
  for (Pixel &p : blended.pixels) {
    const Pixel *best = nullptr;
    long long best_distance = 0;
    for (const Pixel &c : colours) {
      long long distance = 0;
      for (int i = 0; i < channels; i++) {
        long long d = (int(c[i]) - int(p[i])) / 257;
        distance += d * d;
      }
      if (best == nullptr || distance < best_distance) {
        best = &c;
        best_distance = distance;
      }
    }
    p = *best;
  }
  blended.has_alpha = transparent;
  return blended;
}

// The picture through a JPEG of FreeImage's at quality 100, read back.
Pixels ThroughJpeg(const Pixels &picture) {
  Bitmap rgb(FreeImage_Allocate(picture.width, picture.height, 24));
  for (int y = 0; y < picture.height; y++) {
    BYTE *line = FreeImage_GetScanLine(rgb.get(), picture.height - 1 - y);
    for (int x = 0; x < picture.width; x++) {
      const Pixel &p = picture.At(x, y);
      line[3 * x + FI_RGBA_RED] = BYTE(p[0] >> 8);
      line[3 * x + FI_RGBA_GREEN] = BYTE(p[1] >> 8);
      line[3 * x + FI_RGBA_BLUE] = BYTE(p[2] >> 8);
    }
  }
  FIMEMORY *memory = FreeImage_OpenMemory();
  FreeImage_SaveToMemory(FIF_JPEG, rgb.get(), memory, 100);
  FreeImage_SeekMemory(memory, 0, SEEK_SET);
  Bitmap back(FreeImage_LoadFromMemory(FIF_JPEG, memory, JPEG_ACCURATE));
  FreeImage_CloseMemory(memory);
  return Read(back.get());
}

FIBITMAP *SameSixteenBits(FIBITMAP *bitmap, FIBITMAP *model) {
  return FreeImage_GetGreenMask(model) == FI16_565_GREEN_MASK
             ? FreeImage_ConvertTo16Bits565(bitmap)
             : FreeImage_ConvertTo16Bits555(bitmap);
}

// The input in a type whose pixels FreeImage blends right: palette and
// 16-bit pictures in true colour.
Bitmap Blendable(FIBITMAP *bitmap, bool &requantised) {
  unsigned bits = FreeImage_GetBPP(bitmap);
  bool palette = FreeImage_GetImageType(bitmap) == FIT_BITMAP && bits <= 8;
  bool grey = FreeImage_GetColorType(bitmap) == FIC_MINISBLACK;
  requantised = (palette && !(bits == 8 && grey)) ||
                (FreeImage_GetImageType(bitmap) == FIT_BITMAP && bits == 16);
  if (FreeImage_GetImageType(bitmap) != FIT_BITMAP || bits == 24 || bits == 32 ||
      !requantised) {
    return Bitmap(FreeImage_Clone(bitmap));
  }
  return Bitmap(FreeImage_IsTransparent(bitmap) ? FreeImage_ConvertTo32Bits(bitmap)
                                                : FreeImage_ConvertTo24Bits(bitmap));
}

// ---------------------------------------------------------------- outputs

const char *const kEndings[] = {".png", ".bmp", ".jpg"};

// An alpha of 0 everywhere, which ImageMagick reads in a BMP as the unused
// fourth byte and FreeImage as alpha.
bool AlphaUnused(const Pixels &picture) {
  return std::all_of(picture.pixels.begin(), picture.pixels.end(),
                     [](const Pixel &p) { return p[3] == 0; });
}

// What a format keeps of a pixel: BMP and JPEG 8 bits a channel, JPEG no
// transparency (composited onto white, but an alpha that is 0 everywhere is
// taken as unused), BMP none in a palette.
Pixels Kept(Pixels picture, const std::string &ending, bool palette_result) {
  bool jpeg = ending == ".jpg";
  if (AlphaUnused(picture)) picture.has_alpha = false;
  for (Pixel &p : picture.pixels) {
    if (ending != ".png") {
      for (uint16_t &channel : p) channel = uint16_t((channel >> 8) * 257);
    }
    if (jpeg && picture.has_alpha) {
      for (int c = 0; c < 3; c++) {
        p[c] = uint16_t((p[c] * uint32_t(p[3]) + 65535u * (65535u - p[3])) / 65535u);
      }
    }
  }
  if (jpeg || (ending == ".bmp" && palette_result)) picture.has_alpha = false;
  return picture;
}

// The mean absolute difference over the channels compared (alpha only
// where both have it), the largest one, and a note on the first pixel that
// differs.
double MeanError(const Pixels &actual, const Pixels &expected, std::string &first,
                 int *largest = nullptr) {
  double total = 0;
  int channels = actual.has_alpha && expected.has_alpha ? 4 : 3;
  for (int y = 0; y < actual.height; y++) {
    for (int x = 0; x < actual.width; x++) {
      const Pixel &a = actual.At(x, y);
      const Pixel &e = expected.At(x, y);
      for (int c = 0; c < channels; c++) {
        int difference = std::abs(int(a[c]) - int(e[c]));
        total += difference;
        if (largest != nullptr && difference > *largest) *largest = difference;
        if (difference != 0 && first.empty()) {
          // Appended to "(", not "(" + ...: GCC 12 at -O2 and above takes
          // that insertion for an overlapping copy (a false -Wrestrict).
          first = "(";
          first += std::to_string(x) + ", " + std::to_string(y) + ") channel " +
                   std::to_string(c) + " is " + std::to_string(a[c]) + ", expected " +
                   std::to_string(e[c]);
        }
      }
    }
  }
  return total / (double(actual.width) * actual.height * channels);
}

// The picture that operation makes of original, whose pixels are source.
Pixels Expected(const Operation &operation, FIBITMAP *original, const Pixels &source) {
  Pixels expected;
  if (operation.source != nullptr) {
    std::tie(expected.width, expected.height) = operation.size(source.width, source.height);
    expected.has_alpha = source.has_alpha;
    expected.pixels.resize(size_t(expected.width) * expected.height);
    for (int y = 0; y < expected.height; y++) {
      for (int x = 0; x < expected.width; x++) {
        auto [from_x, from_y] = operation.source(x, y, source.width, source.height);
        expected.At(x, y) = source.At(from_x, from_y);
      }
    }
    return expected;
  }
  // A resize takes every type as it is, a picture with alpha premultiplied;
  // a turn goes through true colour where FreeImage can't blend a type, and
  // comes back to it.
  if (operation.premultiplied && source.has_alpha && !AlphaUnused(source)) {
    return PremultipliedResize(original);
  }
  bool requantised = false;
  Bitmap blendable = operation.blend_keeps_type ? Blendable(original, requantised)
                                                : Bitmap(FreeImage_Clone(original));
  Bitmap blended(operation.blend(blendable.get()));
  if (!blended) throw std::runtime_error(std::string("FreeImage can't ") + operation.name);
  if (!requantised) return Read(blended.get());
  if (FreeImage_GetBPP(original) == 16) {
    return Read(Bitmap(SameSixteenBits(blended.get(), original)).get());
  }
  return Nearest(Read(blended.get()), original);
}

class TarnexMatrix : public ::testing::TestWithParam<Kind>, public TarnexFolders {};

TEST_P(TarnexMatrix, EveryOperationIntoEveryFormat) {
  const Kind &kind = GetParam();
  std::string input = Work(kind.file);
  std::string truth = Work("truth.png");
  kind.make(input, truth);
  Bitmap original = Load(std::filesystem::exists(truth) ? truth : input);
  ASSERT_TRUE(original) << "the test can't read its own input";
  Pixels source = Read(original.get());

  for (const Operation &operation : kOperations) {
    Pixels expected = Expected(operation, original.get(), source);
    for (const std::string ending : kEndings) {
      SCOPED_TRACE(std::string(kind.name) + ", " + operation.name + ", " + ending);
      std::string output = "out" + ending;
      Args args = operation.options;
      args.insert(args.end(), {"-o", output, kind.file});
      RunResult run = Tarnex(args);
      // A failed cell is reported, and the others still run.
      EXPECT_EQ(run.status, 0) << Output(run);
      EXPECT_EQ(run.err, "");
      if (run.status != 0) continue;

      Bitmap result = Load(Work(output));
      EXPECT_TRUE(result) << "FreeImage can't read the result";
      if (!result) continue;
      Pixels actual = Read(result.get());
      EXPECT_EQ(actual.width, expected.width);
      EXPECT_EQ(actual.height, expected.height);
      if (actual.width != expected.width || actual.height != expected.height) continue;
      bool palette_result = FreeImage_GetImageType(result.get()) == FIT_BITMAP &&
                            FreeImage_GetBPP(result.get()) <= 8;
      Pixels kept = Kept(expected, ending, palette_result);
      std::string first;
      double error = MeanError(actual, kept, first);
      if (ending == std::string(".jpg")) {
        std::string ignored;
        EXPECT_LE(error, MeanError(ThroughJpeg(kept), kept, ignored) + kJpegMargin) << first;
      } else if (operation.premultiplied && expected.has_alpha) {
        // Tarnex blends in 16-bit integers: within one level of 255, and
        // no colour at all where the alpha comes out 0.
        for (size_t i = 0; i < kept.pixels.size(); i++) {
          if (actual.pixels[i][3] == 0 && kept.pixels[i][3] >> 8 == 0) kept.pixels[i] = actual.pixels[i];
        }
        int largest = 0;
        first.clear();
        MeanError(actual, kept, first, &largest);
        EXPECT_LE(largest, kWideningError) << first;
      } else {
        EXPECT_EQ(error, 0) << first;
      }

      if (ending != std::string(".jpg")) {
        Pixels seen = ReadWithImageMagick(Work(output), actual.width, actual.height);
        EXPECT_EQ(seen.width, actual.width) << "ImageMagick can't read the result";
        if (seen.width != actual.width) continue;
        seen.has_alpha = actual.has_alpha && !AlphaUnused(actual);
        std::string differs;
        int largest = 0;
        MeanError(seen, actual, differs, &largest);
        EXPECT_LE(largest, kWideningError) << "ImageMagick: " << differs;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, TarnexMatrix, ::testing::ValuesIn(kKinds),
                         CaseName());

}  // namespace
