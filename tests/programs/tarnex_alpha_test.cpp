// Pictures with alpha through a resize: colours are blended premultiplied,
// so that the hidden colour of transparent pixels never shows at the edges.
#include <gtest/gtest.h>

#include <FreeImage.h>

#include <functional>
#include <string>
#include <vector>

#include "tarnex.h"
#include "casename.h"

namespace {

// The picture is square, so a resize by width alone must give a square too, which the size check
// below relies on.
constexpr int kSide = 32;

// Left half opaque red, right half wholly transparent with a hidden green,
// in one of the types that hold alpha.
struct AlphaKind {
  const char *name;
  // Returns a new bitmap that the caller must unload.
  std::function<FIBITMAP *()> make;
};
void PrintTo(const AlphaKind &kind, std::ostream *out) { *out << kind.name; }

FIBITMAP *RedAndHiddenGreen32() {
  FIBITMAP *bitmap = FreeImage_Allocate(kSide, kSide, 32);
  for (int y = 0; y < kSide; y++) {
    // FreeImage stores rows bottom-up, which doesn't matter here because the rows are all alike.
    BYTE *line = FreeImage_GetScanLine(bitmap, y);
    for (int x = 0; x < kSide; x++) {
      bool red = x < kSide / 2;
      BYTE *p = line + 4 * x;
      // The FI_RGBA_ indexes follow FreeImage's channel order, which differs between platforms.
      p[FI_RGBA_RED] = red ? 255 : 0;
      p[FI_RGBA_GREEN] = red ? 0 : 255;
      p[FI_RGBA_BLUE] = 0;
      p[FI_RGBA_ALPHA] = red ? 255 : 0;
    }
  }
  return bitmap;
}

FIBITMAP *RedAndHiddenGreen64() {
  FIBITMAP *bitmap = FreeImage_AllocateT(FIT_RGBA16, kSide, kSide);
  for (int y = 0; y < kSide; y++) {
    auto *line = reinterpret_cast<FIRGBA16 *>(FreeImage_GetScanLine(bitmap, y));
    for (int x = 0; x < kSide; x++) {
      bool red = x < kSide / 2;
      line[x] = {WORD(red ? 65535 : 0), WORD(red ? 0 : 65535), 0, WORD(red ? 65535 : 0)};
    }
  }
  return bitmap;
}

// Transparency comes from the table, not from the palette: entry 0 gets alpha 255 and entry 1
// alpha 0. The fourth byte of a palette colour is reserved.
FIBITMAP *RedAndHiddenGreenPalette() {
  FIBITMAP *bitmap = FreeImage_Allocate(kSide, kSide, 8);
  RGBQUAD *palette = FreeImage_GetPalette(bitmap);
  palette[0] = {0, 0, 255, 0};  // blue, green, red: red
  palette[1] = {0, 255, 0, 0};  // green
  BYTE table[2] = {255, 0};
  FreeImage_SetTransparencyTable(bitmap, table, 2);
  for (int y = 0; y < kSide; y++) {
    BYTE *line = FreeImage_GetScanLine(bitmap, y);
    for (int x = 0; x < kSide; x++) line[x] = x < kSide / 2 ? 0 : 1;
  }
  return bitmap;
}

const AlphaKind kAlphaKinds[] = {
    {"Rgba32", RedAndHiddenGreen32},
    {"Rgba64", RedAndHiddenGreen64},
    {"PaletteWithTransparency", RedAndHiddenGreenPalette},
};

class TarnexAlphaResize : public ::testing::TestWithParam<AlphaKind>, public TarnexFolders {};

TEST_P(TarnexAlphaResize, TakesNoColourFromTransparentPixels) {
  FIBITMAP *bitmap = GetParam().make();
  ASSERT_TRUE(FreeImage_Save(FIF_PNG, bitmap, Work("in.png").c_str()));
  FreeImage_Unload(bitmap);
  // Shrunk, and grown, so that the filter reaches across the edge.
  for (const Args &resize : {Args{"-w", "16"}, Args{"-w", "45"}}) {
    SCOPED_TRACE(resize[1]);
    Args args = resize;
    // Both passes read the same in.png, and the second overwrites out.png.
    args.insert(args.end(), {"-o", "out.png", "in.png"});
    RunResult run = Tarnex(args);
    ASSERT_EQ(run.status, 0) << Output(run);
    // ImageMagick's reading, 8 bits a channel.
    RunResult seen = RunProgram("/usr/bin/convert",
                                {Work("out.png"), "-depth", "8", "RGBA:-"}, {});
    ASSERT_EQ(seen.status, 0) << Output(seen);
    int width = std::stoi(resize[1]);
    // Keeps the loop below within the data: at width 45 it expects 45 x 45 x 4 = 8100 bytes.
    ASSERT_EQ(seen.out.size(), size_t(width) * width * 4);
    int edge_pixels = 0;
    for (size_t i = 0; i < seen.out.size(); i += 4) {
      const auto *p = reinterpret_cast<const unsigned char *>(seen.out.data() + i);
      // A wholly transparent pixel shows no colour, so whatever it stores is allowed.
      if (p[3] == 0) continue;
      if (p[3] < 255) edge_pixels++;
      // An equal mix of both halves has premultiplied red 127.5 and alpha 0.5, and dividing gives
      // 255 again with green 0. Blending without the alpha weight would give about 128 of each.
      ASSERT_EQ(p[0], 255) << "pixel " << i / 4 << " alpha " << int(p[3]);
      ASSERT_EQ(p[1], 0) << "pixel " << i / 4 << " alpha " << int(p[3]);
    }
    // Without partly transparent pixels the colour checks would pass on opaque red alone and prove
    // nothing about blending.
    EXPECT_GT(edge_pixels, 0) << "the edge was not blended";
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, TarnexAlphaResize, ::testing::ValuesIn(kAlphaKinds),
                         CaseName());

}  // namespace
