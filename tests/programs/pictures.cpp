#include "pictures.h"

#include <cstring>
#include <stdexcept>

Rgb PatternColour(int x, int y) {
  Rgb red = static_cast<Rgb>(x & 0xFF);
  Rgb green = static_cast<Rgb>(y & 0xFF);
  Rgb blue = static_cast<Rgb>((x >> 8) << 4 | (y >> 8));
  return red << 16 | green << 8 | blue;
}

void WritePatternPicture(const std::string &path, FREE_IMAGE_FORMAT format,
                         int width, int height, bool with_alpha) {
  FIBITMAP *bitmap = FreeImage_Allocate(width, height, with_alpha ? 32 : 24);
  if (bitmap == nullptr) throw std::runtime_error("FreeImage_Allocate");
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      Rgb colour = PatternColour(x, y);
      RGBQUAD pixel;
      pixel.rgbRed = static_cast<BYTE>(colour >> 16);
      pixel.rgbGreen = static_cast<BYTE>(colour >> 8);
      pixel.rgbBlue = static_cast<BYTE>(colour);
      pixel.rgbReserved = with_alpha ? 0x80 : 0xFF;
      // FreeImage counts rows from the bottom.
      FreeImage_SetPixelColor(bitmap, x, height - 1 - y, &pixel);
    }
  }
  bool saved = FreeImage_Save(format, bitmap, path.c_str(), 0);
  FreeImage_Unload(bitmap);
  if (!saved) throw std::runtime_error("cannot write " + path);
}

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
  for (int y = 0; y < height; y++) memset(FreeImage_GetScanLine(bitmap, y), 0x80, row_bytes);
  int flags = format == FIF_PNG ? PNG_Z_BEST_SPEED : 0;
  bool saved = FreeImage_Save(format, bitmap, path.c_str(), flags);
  FreeImage_Unload(bitmap);
  if (!saved) throw std::runtime_error("cannot write " + path);
}

LoadedPicture::LoadedPicture(const std::string &path)
    : format_(FreeImage_GetFileType(path.c_str())),
      bitmap_(format_ == FIF_UNKNOWN ? nullptr
                                     : FreeImage_Load(format_, path.c_str())) {}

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
  RGBQUAD pixel{};
  FreeImage_GetPixelColor(bitmap_, x, height() - 1 - y, &pixel);
  return static_cast<Rgb>(pixel.rgbRed) << 16 |
         static_cast<Rgb>(pixel.rgbGreen) << 8 | pixel.rgbBlue;
}
