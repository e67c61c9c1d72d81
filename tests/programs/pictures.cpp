#include "pictures.h"

#include <stdexcept>

Rgb PatternColour(int x, int y) {
  Rgb red = static_cast<Rgb>(x & 0xFF);
  Rgb green = static_cast<Rgb>(y & 0xFF);
  Rgb blue = static_cast<Rgb>((x >> 8) << 4 | (y >> 8));
  return red << 16 | green << 8 | blue;
}

namespace {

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
      pixel.rgbReserved = with_alpha ? 0x80 : 0xFF;
      // FreeImage counts rows from the bottom.
      FreeImage_SetPixelColor(bitmap, x, height - 1 - y, &pixel);
    }
  }
  return bitmap;
}

void SaveAndRelease(FIBITMAP *bitmap, FREE_IMAGE_FORMAT format, const std::string &path) {
  bool saved = FreeImage_Save(format, bitmap, path.c_str(), 0);
  FreeImage_Unload(bitmap);
  if (!saved) throw std::runtime_error("cannot write " + path);
}

}  // namespace

void WritePatternPicture(const std::string &path, FREE_IMAGE_FORMAT format,
                         int width, int height, bool with_alpha) {
  SaveAndRelease(PatternBitmap(width, height, with_alpha), format, path);
}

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
  FITAG *tag = FreeImage_CreateTag();
  FreeImage_SetTagKey(tag, "ExifRaw");
  FreeImage_SetTagType(tag, FIDT_BYTE);
  FreeImage_SetTagLength(tag, sizeof exif);
  FreeImage_SetTagCount(tag, sizeof exif);
  FreeImage_SetTagValue(tag, exif);
  FreeImage_SetMetadata(FIMD_EXIF_RAW, bitmap, "ExifRaw", tag);
  FreeImage_DeleteTag(tag);
  // The smallest ICC profile that libpng takes: a header of 128 bytes (size,
  // version 2.1, display class, RGB to XYZ, signature, the D50 white) and
  // an empty tag table.
  unsigned char profile[132] = {};
  auto put = [&](size_t at, const char *text) {
    for (size_t i = 0; text[i] != 0; i++) profile[at + i] = static_cast<unsigned char>(text[i]);
  };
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

std::string MetadataOf(FIBITMAP *bitmap) {
  if (bitmap == nullptr) return "no picture";
  FIICCPROFILE *profile = FreeImage_GetICCProfile(bitmap);
  uint32_t sum = 0;
  for (long i = 0; i < profile->size; i++) {
    sum = sum * 31 + static_cast<unsigned char *>(profile->data)[i];
  }
  return "EXIF tags " + std::to_string(FreeImage_GetMetadataCount(FIMD_EXIF_MAIN, bitmap)) +
         ", ICC profile of " + std::to_string(profile->size) + " bytes, sum " +
         std::to_string(sum);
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
