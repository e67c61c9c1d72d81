// The picture operations: crop, rotate, resize and flips, each held to the
// picture limits before FreeImage allocates anything.
#include <FreeImage.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <utility>

#include "convert.h"
#include "messages.h"
#include "orientation.h"
#include "picture.h"
#include "picturelimits.h"

namespace {

constexpr int kFallbackHeight = 128;

// Sums, products and quotients of picture sides are formed in 64 bits, so
// that large arguments can't overflow; a result that does not fit in an int
// is no picture FreeImage could make.
bool FitsInt(int64_t value) {
  return value >= std::numeric_limits<int>::min() &&
         value <= std::numeric_limits<int>::max();
}

// The largest bitmap that FreeImage makes on the way to a rotation of a
// width x height picture by angle degrees (within a turn either way) that is
// no quarter turn: it turns by quarter turns to within 45 degrees, then
// shears three times, each time into a new bitmap, the last one the result.
PictureSides LargestShear(double width, double height, double angle) {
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
  PictureSides shears[] = {{first_width, static_cast<int64_t>(height)},
                           {first_width, second_height},
                           {third_width, second_height}};
  return *std::max_element(shears, shears + 3, [](PictureSides a, PictureSides b) {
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

// FreeImage rotates every type but the 4- and 16-bit ones by right angles,
// though 1-bit pictures come out with a black and white palette. By other
// angles it refuses 1- and 4-bit pictures, and on an 8-bit palette it
// blends the indices, which only greyscale palettes allow.
bool RotatesWell(FIBITMAP *bitmap, bool right_angle) {
  if (FreeImage_GetImageType(bitmap) != FIT_BITMAP) return true;
  switch (FreeImage_GetBPP(bitmap)) {
    case 24:
    case 32:
      return true;
    case 8:
      return right_angle || IsGreyscale(bitmap);
    default:
      return false;
  }
}

// FreeImage_Rotate without a background colour, for every type: those that
// FreeImage refuses or turns wrong go through a type it handles, and the
// result has the type (and the palette) of bitmap.
FIBITMAP *RotateAnyType(FIBITMAP *bitmap, double angle) {
  bool right_angle = std::fmod(angle, 90.0) == 0;
  if (RotatesWell(bitmap, right_angle)) return FreeImage_Rotate(bitmap, angle, nullptr);
  // Palette pictures turn by right angles as their indices, which then
  // keep their places exactly; by other angles in true colour, and come
  // back to the nearest entries of their palette (the corners that the
  // turn uncovers, black in true colour, among them).
  FIBITMAP *through = !HasPalette(bitmap) ? FreeImage_ConvertTo24Bits(bitmap)
                      : right_angle       ? ConvertToEightBits(bitmap, EightBits::kIndices)
                                          : ConvertToTrueColour(bitmap);
  if (through == nullptr) return nullptr;
  FIBITMAP *turned = FreeImage_Rotate(through, angle, nullptr);
  FreeImage_Unload(through);
  if (turned == nullptr) return nullptr;
  FIBITMAP *result = ConvertLike(turned, bitmap);
  FreeImage_Unload(turned);
  return InheritMetadata(result, bitmap);
}

}  // namespace

FIBITMAP *CropPicture(FIBITMAP *bitmap, int left, int top, int width,
                      int height) {
  int64_t right = int64_t{left} + width;
  int64_t bottom = int64_t{top} + height;
  if (!FitsInt(right) || !FitsInt(bottom)) return nullptr;
  FIBITMAP *copy = FreeImage_Copy(bitmap, left, top, static_cast<int>(right),
                                  static_cast<int>(bottom));
  // A rectangle inside the picture can fail only for want of memory.
  int64_t picture_width = FreeImage_GetWidth(bitmap);
  int64_t picture_height = FreeImage_GetHeight(bitmap);
  if (copy == nullptr && left >= 0 && top >= 0 && width > 0 && height > 0 &&
      right <= picture_width && bottom <= picture_height) {
    CheckMemoryFor(BitmapBytes(width, height, FreeImage_GetBPP(bitmap)));
  }
  return copy;
}

FIBITMAP *RotatePicture(FIBITMAP *bitmap, double angle) {
  // FreeImage brings a large angle into range by repeated subtraction, which
  // never ends for a huge one; fmod gives the same rotation at once. An angle
  // that is no finite number names no rotation.
  if (!std::isfinite(angle)) return nullptr;
  angle = std::fmod(angle, 360.0);
  int quarter_turns = QuarterTurnsOf(angle);
  // The result holds the turned picture's bounding box, which FreeImage
  // makes up to one pixel larger on each side than the exact one.
  double width = FreeImage_GetWidth(bitmap);
  double height = FreeImage_GetHeight(bitmap);
  double radians = angle * std::numbers::pi / 180;
  double cosine = std::fabs(std::cos(radians));
  double sine = std::fabs(std::sin(radians));
  double margin = 1;
  if (quarter_turns >= 0) {  // sides exactly swapped
    cosine = std::round(cosine);
    sine = std::round(sine);
    margin = 0;
  }
  PictureSides result{
      static_cast<int64_t>(std::ceil(width * cosine + height * sine) + margin),
      static_cast<int64_t>(std::ceil(width * sine + height * cosine) + margin)};
  CheckPixelLimit(result.width, result.height, "Rotated picture");
  PictureSides largest = margin == 0 ? result : LargestShear(width, height, angle);
  CheckByteLimit(largest.width, largest.height, WorkingBits(bitmap), 0,
                 "Rotated picture");
  FIBITMAP *rotated = RotateAnyType(bitmap, angle);
  // RotateAnyType turns every type that Tarnex loads, so it makes nothing
  // only for want of memory. No check of the bytes at once could tell: in a
  // 32-bit process's address space, two blocks of the largest shear's size
  // may fit where FreeImage's shears, made and released in turn, did not.
  if (rotated == nullptr) Fatal("Out of memory");
  return rotated;
}

int QuarterTurnsOf(double angle) {
  if (!std::isfinite(angle)) return -1;
  angle = std::fmod(angle, 360.0);
  if (std::fmod(angle, 90.0) != 0) return -1;
  return (static_cast<int>(angle / 90) + 4) % 4;
}

PictureSides LeastSidesToResize(int width, int height) {
  if (width <= 0 && height <= 0) return {0, kFallbackHeight};
  return {std::max(width, 0), std::max(height, 0)};
}

PictureSides ResizedSides(PictureSides from, int width, int height) {
  int64_t new_width = width;
  int64_t new_height = height;
  if (new_width <= 0) {
    if (new_height <= 0) new_height = kFallbackHeight;
    new_width = from.width * new_height / from.height;
  }
  if (new_height <= 0) new_height = from.height * new_width / from.width;
  return {new_width, new_height};
}

PictureSides SidesOf(FIBITMAP *bitmap) {
  return {FreeImage_GetWidth(bitmap), FreeImage_GetHeight(bitmap)};
}

bool ResizesBeforeTurning(FIBITMAP *bitmap) {
  // Resampled in two passes, each rounded to the picture's levels, in the
  // other order: within one level, in every type (palettes, 1-bit and
  // 16-bit ones among them) but those resized premultiplied. Where alpha is
  // low, a level of the premultiplied colour is many of the straight one.
  return !HasBlendableAlpha(bitmap);
}

FIBITMAP *ResizePicture(FIBITMAP *bitmap, int width, int height) {
  int64_t old_width = FreeImage_GetWidth(bitmap);
  int64_t old_height = FreeImage_GetHeight(bitmap);
  if (old_width == 0 || old_height == 0) return nullptr;
  auto [new_width, new_height] = ResizedSides({old_width, old_height}, width, height);
  if (!FitsInt(new_width) || !FitsInt(new_height)) return nullptr;
  CheckPixelLimit(new_width, new_height, "Resized picture");
  CheckSideLimit(old_width, old_height, "Picture to resize");
  CheckSideLimit(new_width, new_height, "Resized picture");
  // A picture with alpha is resized premultiplied, in 64-bit RGBA beside
  // itself, so that no colour comes out of its transparent pixels.
  bool blend_alpha = HasBlendableAlpha(bitmap);
  int64_t bits = blend_alpha ? 64 : WorkingBits(bitmap);
  int64_t premultiplied_bytes = blend_alpha ? BitmapBytes(old_width, old_height, bits) : 0;
  CheckByteLimit(new_width, new_height, bits, premultiplied_bytes, "Resized picture");
  FIBITMAP *source = blend_alpha ? ConvertToPremultiplied(bitmap) : bitmap;
  FIBITMAP *resized = source == nullptr
                          ? nullptr
                          : FreeImage_Rescale(source, static_cast<int>(new_width),
                                              static_cast<int>(new_height), FILTER_BSPLINE);
  if (source != bitmap) ReleasePicture(source);
  if (blend_alpha && resized != nullptr) {
    FIBITMAP *straight =
        ConvertFromPremultiplied(resized, FreeImage_GetImageType(bitmap) == FIT_RGBA16);
    ReleasePicture(resized);
    resized = InheritMetadata(straight, bitmap);
  }
  // Resampling holds the result and a picture resampled one way only.
  if (resized == nullptr && new_width > 0 && new_height > 0) {
    CheckMemoryFor(premultiplied_bytes + BitmapBytes(new_width, new_height, bits) +
                   std::max(BitmapBytes(new_width, old_height, bits),
                            BitmapBytes(old_width, new_height, bits)));
  }
  return resized;
}

namespace {

// FreeImage's flips need a line of the bitmap beside it, and say only
// whether they flipped: false ends in "Out of memory" when that can't be
// had now.
bool FlippedOrOutOfMemory(BOOL flipped, FIBITMAP *bitmap) {
  if (!flipped) CheckMemoryFor(BitmapBytes(FreeImage_GetWidth(bitmap), 1, FreeImage_GetBPP(bitmap)));
  return flipped != FALSE;
}

}  // namespace

bool FlipPictureHorizontally(FIBITMAP *bitmap) {
  // FreeImage mirrors a 4-bit line by its bytes, which puts an odd-width
  // picture's padding nibble in front; its indices mirror right.
  bool odd_four_bit = HasPalette(bitmap) && FreeImage_GetBPP(bitmap) == 4 &&
                      FreeImage_GetWidth(bitmap) % 2 == 1;
  if (!odd_four_bit) return FlippedOrOutOfMemory(FreeImage_FlipHorizontal(bitmap), bitmap);
  FIBITMAP *indices = ConvertToEightBits(bitmap, EightBits::kIndices);
  if (indices == nullptr) {
    CheckMemoryFor(BitmapBytes(FreeImage_GetWidth(bitmap), FreeImage_GetHeight(bitmap), 8));
    return false;
  }
  bool flipped = FlippedOrOutOfMemory(FreeImage_FlipHorizontal(indices), indices);
  if (flipped) ConvertInto(bitmap, indices);
  FreeImage_Unload(indices);
  return flipped;
}

bool FlipPictureVertically(FIBITMAP *bitmap) {
  return FlippedOrOutOfMemory(FreeImage_FlipVertical(bitmap), bitmap);
}

FIBITMAP *TurnPictureUpright(FIBITMAP *bitmap, int orientation) {
  if (!TurnsPicture(orientation)) return bitmap;
  // A counter-clockwise turn, then a mirror. Mirrors are made in place, so
  // no orientation costs more than one turn of the pixels.
  TransformSteps steps = StepsOf(UprightTransform(orientation));
  FIBITMAP *upright = steps.angle == 0 ? bitmap : RotatePicture(bitmap, steps.angle);
  if (upright == nullptr) return nullptr;
  if ((steps.mirror_across && !FlipPictureHorizontally(upright)) ||
      (steps.mirror_up_down && !FlipPictureVertically(upright))) {
    if (upright != bitmap) ReleasePicture(upright);
    return nullptr;
  }
  return upright;
}
