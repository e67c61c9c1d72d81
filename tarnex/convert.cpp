// Type conversions of the picture layer.
#include "convert.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "icc.h"
#include "picturelimits.h"

namespace {

// The palette entries of a palette picture, and its transparency.
void CopyPalette(FIBITMAP *to, FIBITMAP *from) {
  unsigned count = FreeImage_GetColorsUsed(from);
  RGBQUAD *source = FreeImage_GetPalette(from);
  RGBQUAD *target = FreeImage_GetPalette(to);
  for (unsigned i = 0; i < count; i++) target[i] = source[i];
  FreeImage_SetTransparencyTable(to, FreeImage_GetTransparencyTable(from),
                                 FreeImage_GetTransparencyCount(from));
}

// The entry of target's palette nearest to a colour (squared distance of
// the channels, alpha among them when target has transparency; of equally
// near ones the first). The colours are split into cells of 16 levels of
// each channel, and each cell, when a colour first falls in it, keeps the
// entries that can be nearest to any colour in it: those no farther from
// the cell than the farthest corner of the cell is from the entry nearest
// to that corner at its worst. So a colour is compared with a few entries
// only, and the lookup's size is bounded whatever the picture's colours
// (16^4 cells of at most 256 entries), where a cache of every colour met
// grew with a turned picture's blends.
class NearestEntry {
 public:
  explicit NearestEntry(FIBITMAP *target)
      : palette_(FreeImage_GetPalette(target)),
        count_(FreeImage_GetColorsUsed(target)),
        alpha_(FreeImage_GetTransparencyTable(target)),
        alpha_count_(FreeImage_IsTransparent(target)
                         ? FreeImage_GetTransparencyCount(target)
                         : 0),
        cells_(size_t{1} << (kCellBits * (alpha_count_ > 0 ? 4 : 3))) {}

  BYTE operator()(const RGBQUAD &colour, bool with_alpha) {
    int channels[4] = {colour.rgbRed, colour.rgbGreen, colour.rgbBlue,
                       with_alpha ? colour.rgbReserved : 255};
    size_t cell = 0;
    for (int c = 0; c < Channels(); c++) cell = cell << kCellBits | size_t(channels[c] >> kShift);
    Cell &candidates = cells_[cell];
    if (!candidates.filled) Fill(candidates, channels);
    BYTE best = 0;
    long best_distance = -1;
    for (BYTE i : candidates.entries) {
      long distance = Distance(i, channels);
      if (best_distance < 0 || distance < best_distance) {
        best = i;
        best_distance = distance;
      }
    }
    return best;
  }

 private:
  static constexpr int kCellBits = 4;
  static constexpr int kShift = 8 - kCellBits;
  static constexpr int kCellSide = 1 << kShift;

  struct Cell {
    bool filled = false;
    std::vector<BYTE> entries;  // in the palette's order
  };

  static long Square(long value) { return value * value; }
  int Channels() const { return alpha_count_ > 0 ? 4 : 3; }
  int Channel(unsigned index, int c) const {
    const RGBQUAD &entry = palette_[index];
    if (c == 0) return entry.rgbRed;
    if (c == 1) return entry.rgbGreen;
    if (c == 2) return entry.rgbBlue;
    return index < alpha_count_ ? alpha_[index] : 255;
  }
  long Distance(unsigned index, const int *channels) const {
    long distance = 0;
    for (int c = 0; c < Channels(); c++) distance += Square(Channel(index, c) - channels[c]);
    return distance;
  }

  // The entries that can be nearest to some colour of the cell that holds
  // channels.
  void Fill(Cell &cell, const int *channels) const {
    std::vector<long> nearest(count_), farthest(count_);
    long bound = -1;
    for (unsigned i = 0; i < count_; i++) {
      for (int c = 0; c < Channels(); c++) {
        long low = channels[c] >> kShift << kShift, high = low + kCellSide - 1;
        long value = Channel(i, c);
        nearest[i] += value < low ? Square(low - value) : value > high ? Square(value - high) : 0;
        farthest[i] += std::max(Square(value - low), Square(value - high));
      }
      if (bound < 0 || farthest[i] < bound) bound = farthest[i];
    }
    for (unsigned i = 0; i < count_; i++) {
      if (nearest[i] <= bound) cell.entries.push_back(static_cast<BYTE>(i));
    }
    cell.filled = true;
  }

  const RGBQUAD *palette_;
  unsigned count_;
  const BYTE *alpha_;
  unsigned alpha_count_;
  std::vector<Cell> cells_;
};


// The premultiplied form's scale: a colour c of 8 bits under an alpha a is
// held as c x a exactly, and a as a x 255, so both reach 65025; 16-bit
// channels as c x a / 65535 and a.
constexpr uint32_t kEightBitScale = 255;

}  // namespace

bool IsGreyscale(FIBITMAP *bitmap) {
  FREE_IMAGE_COLOR_TYPE colour = FreeImage_GetColorType(bitmap);
  return colour == FIC_MINISBLACK || colour == FIC_MINISWHITE;
}

bool HasPalette(FIBITMAP *bitmap) {
  return FreeImage_GetImageType(bitmap) == FIT_BITMAP &&
         FreeImage_GetBPP(bitmap) <= 8;
}

FIBITMAP *InheritMetadata(FIBITMAP *made, FIBITMAP *bitmap) {
  if (made != nullptr) FreeImage_CloneMetadata(made, bitmap);
  return made;
}

FIBITMAP *InheritMetadataAndProfile(FIBITMAP *made, FIBITMAP *bitmap) {
  if (made == nullptr) return nullptr;
  InheritMetadata(made, bitmap);
  FIICCPROFILE *profile = FreeImage_GetICCProfile(bitmap);
  if (profile->data != nullptr && profile->size > 0) {
    FreeImage_CreateICCProfile(made, profile->data, profile->size);
  }
  return made;
}

FIBITMAP *ConvertToEightBits(FIBITMAP *bitmap, EightBits what) {
  bool levels = what == EightBits::kLevels;
  unsigned width = FreeImage_GetWidth(bitmap);
  unsigned height = FreeImage_GetHeight(bitmap);
  FIBITMAP *result = FreeImage_Allocate(width, height, 8);  // greyscale palette
  if (result == nullptr) return nullptr;
  if (!levels) CopyPalette(result, bitmap);
  const RGBQUAD *palette = FreeImage_GetPalette(bitmap);
  for (unsigned y = 0; y < height; y++) {
    BYTE *line = FreeImage_GetScanLine(result, y);
    for (unsigned x = 0; x < width; x++) {
      BYTE index = 0;
      FreeImage_GetPixelIndex(bitmap, x, y, &index);
      line[x] = levels ? palette[index].rgbRed : index;
    }
  }
  return result;
}

FIBITMAP *ConvertToTrueColour(FIBITMAP *bitmap) {
  return FreeImage_IsTransparent(bitmap) ? FreeImage_ConvertTo32Bits(bitmap)
                                         : FreeImage_ConvertTo24Bits(bitmap);
}

void ConvertInto(FIBITMAP *target, FIBITMAP *pixels) {
  unsigned width = FreeImage_GetWidth(target);
  unsigned height = FreeImage_GetHeight(target);
  unsigned bits = FreeImage_GetBPP(pixels);
  NearestEntry nearest(target);
  for (unsigned y = 0; y < height; y++) {
    for (unsigned x = 0; x < width; x++) {
      BYTE index = 0;
      if (bits == 8) {
        FreeImage_GetPixelIndex(pixels, x, y, &index);
      } else {
        RGBQUAD colour;
        FreeImage_GetPixelColor(pixels, x, y, &colour);
        index = nearest(colour, bits == 32);
      }
      FreeImage_SetPixelIndex(target, x, y, &index);
    }
  }
}

FIBITMAP *ConvertLike(FIBITMAP *pixels, FIBITMAP *model) {
  if (!HasPalette(model)) {  // 16 bits, with the model's masks
    return FreeImage_GetGreenMask(model) == FI16_565_GREEN_MASK
               ? FreeImage_ConvertTo16Bits565(pixels)
               : FreeImage_ConvertTo16Bits555(pixels);
  }
  FIBITMAP *result = FreeImage_Allocate(FreeImage_GetWidth(pixels),
                                        FreeImage_GetHeight(pixels),
                                        FreeImage_GetBPP(model));
  if (result == nullptr) return nullptr;
  CopyPalette(result, model);
  ConvertInto(result, pixels);
  return result;
}

namespace {

// A colour profile is saved only with pixels of the colour space it
// describes: that of a CMYK JPEG, decoded to RGB, goes.
void DropForeignProfile(FIBITMAP *bitmap) {
  FIICCPROFILE *profile = FreeImage_GetICCProfile(bitmap);
  if (profile->data == nullptr || profile->size == 0) return;
  std::string_view bytes(static_cast<const char *>(profile->data), profile->size);
  if (!IccProfileDescribes(bytes, IsGreyscale(bitmap))) FreeImage_DestroyICCProfile(bitmap);
}

}  // namespace

bool SaveConverted(FIBITMAP *bitmap, bool (*takes)(FIBITMAP *),
                   FIBITMAP *(*convert)(FIBITMAP *),
                   const std::function<bool(FIBITMAP *)> &save) {
  if (takes(bitmap)) {
    DropForeignProfile(bitmap);
    return save(bitmap);
  }
  FIBITMAP *encodable = InheritMetadataAndProfile(convert(bitmap), bitmap);
  if (encodable == nullptr) {
    CheckMemoryFor(BitmapBytes(FreeImage_GetWidth(bitmap), FreeImage_GetHeight(bitmap),
                               std::max(FreeImage_GetBPP(bitmap), 32u)));
    return false;
  }
  DropForeignProfile(encodable);
  bool saved = save(encodable);
  FreeImage_Unload(encodable);
  return saved;
}

FIBITMAP *ConvertOntoWhite(FIBITMAP *bitmap) {
  if (HasUnusedAlpha(bitmap)) return FreeImage_ConvertTo24Bits(bitmap);
  bool composable = FreeImage_GetImageType(bitmap) == FIT_BITMAP &&
                    (FreeImage_GetBPP(bitmap) == 8 || FreeImage_GetBPP(bitmap) == 32);
  FIBITMAP *rgba = composable ? bitmap : FreeImage_ConvertTo32Bits(bitmap);
  if (rgba == nullptr) return nullptr;
  RGBQUAD white = {255, 255, 255, 0};
  FIBITMAP *result = FreeImage_Composite(rgba, FALSE, &white, nullptr);
  if (rgba != bitmap) FreeImage_Unload(rgba);
  return result;
}

FIBITMAP *ConvertToStandard(FIBITMAP *bitmap) {
  FREE_IMAGE_TYPE type = FreeImage_GetImageType(bitmap);
  if (type == FIT_UINT16) return FreeImage_ConvertTo8Bits(bitmap);
  if (type == FIT_RGBA16) return FreeImage_ConvertTo32Bits(bitmap);
  return FreeImage_ConvertTo24Bits(bitmap);
}

bool HasUnusedAlpha(FIBITMAP *bitmap) {
  if (FreeImage_GetImageType(bitmap) != FIT_BITMAP || FreeImage_GetBPP(bitmap) != 32) {
    return false;
  }
  for (unsigned y = 0; y < FreeImage_GetHeight(bitmap); y++) {
    const BYTE *line = FreeImage_GetScanLine(bitmap, y);
    for (unsigned x = 0; x < FreeImage_GetWidth(bitmap); x++) {
      if (line[4 * x + FI_RGBA_ALPHA] != 0) return false;
    }
  }
  return true;
}

bool HasBlendableAlpha(FIBITMAP *bitmap) {
  FREE_IMAGE_TYPE type = FreeImage_GetImageType(bitmap);
  if (type == FIT_RGBA16) return true;
  return type == FIT_BITMAP && FreeImage_IsTransparent(bitmap) && !HasUnusedAlpha(bitmap) &&
         (FreeImage_GetBPP(bitmap) == 32 || HasPalette(bitmap));
}

FIBITMAP *ConvertToPremultiplied(FIBITMAP *bitmap) {
  bool sixteen = FreeImage_GetImageType(bitmap) == FIT_RGBA16;
  FIBITMAP *rgba = sixteen || FreeImage_GetBPP(bitmap) == 32 ? bitmap
                                                             : ConvertToTrueColour(bitmap);
  if (rgba == nullptr) return nullptr;
  unsigned width = FreeImage_GetWidth(rgba);
  unsigned height = FreeImage_GetHeight(rgba);
  FIBITMAP *result = FreeImage_AllocateT(FIT_RGBA16, width, height);
  for (unsigned y = 0; result != nullptr && y < height; y++) {
    auto *out = reinterpret_cast<FIRGBA16 *>(FreeImage_GetScanLine(result, y));
    const BYTE *line = FreeImage_GetScanLine(rgba, y);
    for (unsigned x = 0; x < width; x++) {
      if (sixteen) {
        const FIRGBA16 &p = reinterpret_cast<const FIRGBA16 *>(line)[x];
        auto times = [&](WORD c) { return WORD((uint32_t(c) * p.alpha + 32767) / 65535); };
        out[x] = {times(p.red), times(p.green), times(p.blue), p.alpha};
      } else {
        const BYTE *p = line + 4 * x;
        uint32_t a = p[FI_RGBA_ALPHA];
        out[x] = {WORD(p[FI_RGBA_RED] * a), WORD(p[FI_RGBA_GREEN] * a),
                  WORD(p[FI_RGBA_BLUE] * a), WORD(a * kEightBitScale)};
      }
    }
  }
  if (rgba != bitmap) FreeImage_Unload(rgba);
  return result;
}

FIBITMAP *ConvertFromPremultiplied(FIBITMAP *premultiplied, bool sixteen) {
  unsigned width = FreeImage_GetWidth(premultiplied);
  unsigned height = FreeImage_GetHeight(premultiplied);
  FIBITMAP *result = sixteen ? FreeImage_AllocateT(FIT_RGBA16, width, height)
                             : FreeImage_Allocate(width, height, 32, FI_RGBA_RED_MASK,
                                                  FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
  uint32_t most = sixteen ? 65535 : 255;
  for (unsigned y = 0; result != nullptr && y < height; y++) {
    const auto *in = reinterpret_cast<const FIRGBA16 *>(FreeImage_GetScanLine(premultiplied, y));
    BYTE *line = FreeImage_GetScanLine(result, y);
    for (unsigned x = 0; x < width; x++) {
      const FIRGBA16 &p = in[x];
      // A colour never exceeds its alpha but by the filter's rounding.
      auto straight = [&](WORD c) {
        return p.alpha == 0 ? 0u : std::min(most, (uint32_t(c) * most + p.alpha / 2) / p.alpha);
      };
      if (sixteen) {
        reinterpret_cast<FIRGBA16 *>(line)[x] = {WORD(straight(p.red)), WORD(straight(p.green)),
                                                 WORD(straight(p.blue)), p.alpha};
      } else {
        BYTE *q = line + 4 * x;
        q[FI_RGBA_RED] = BYTE(straight(p.red));
        q[FI_RGBA_GREEN] = BYTE(straight(p.green));
        q[FI_RGBA_BLUE] = BYTE(straight(p.blue));
        q[FI_RGBA_ALPHA] = BYTE((p.alpha + kEightBitScale / 2) / kEightBitScale);
      }
    }
  }
  return result;
}
