// The picture layer over FreeImage.
#include "picture.h"

#include <FreeImage.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "cmdline.h"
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
  FIBITMAP *bitmap = FreeImage_Load(format, path, 0);
  if (bitmap == nullptr) Fatal("Couldn't open input file: %s", path);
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
  if (FreeImage_Save(format, bitmap, written, quality)) {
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
  return FreeImage_Rotate(bitmap, std::fmod(angle, 360.0), nullptr);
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
  return FreeImage_Rescale(bitmap, static_cast<int>(new_width),
                           static_cast<int>(new_height), FILTER_BSPLINE);
}

void FlipPictureHorizontally(FIBITMAP *bitmap) {
  FreeImage_FlipHorizontal(bitmap);
}

void FlipPictureVertically(FIBITMAP *bitmap) { FreeImage_FlipVertical(bitmap); }

void ReleasePicture(FIBITMAP *bitmap) {
  if (bitmap != nullptr) FreeImage_Unload(bitmap);
}
