// A quarter turn followed by a resize is made as the resize and then the
// turn of the smaller picture: the result has the sides of the other order
// and every level within one of it, in every type of picture. The other
// order is Tarnex's too, as two runs: the turn saved, then its resize. Pictures with alpha, whose resize blends premultiplied, keep the
// other order, and its pixels exactly.
#include <gtest/gtest.h>

#include <FreeImage.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>

#include "pictures.h"
#include "run.h"
#include "tarnex.h"

namespace fs = std::filesystem;

namespace {

struct Case {
  const char *name;
  const char *file;  // below build-suites/
  Args turn, resize;
  int largest;  // the largest difference of a level allowed
};

void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

// The largest difference between two pictures' levels, alpha included: in
// 16-bit levels where either has 16-bit channels; -1 when their sides differ.
int LargestDifference(FIBITMAP *a, FIBITMAP *b) {
  unsigned width = FreeImage_GetWidth(a), height = FreeImage_GetHeight(a);
  if (width != FreeImage_GetWidth(b) || height != FreeImage_GetHeight(b)) return -1;
  bool sixteen = FreeImage_GetImageType(a) != FIT_BITMAP || FreeImage_GetImageType(b) != FIT_BITMAP;
  auto widened = [sixteen](FIBITMAP *bitmap) {
    return sixteen ? FreeImage_ConvertToRGBA16(bitmap) : FreeImage_ConvertTo32Bits(bitmap);
  };
  FIBITMAP *x = widened(a), *y = widened(b);
  int largest = 0;
  for (unsigned row = 0; row < height; row++) {
    const BYTE *p = FreeImage_GetScanLine(x, row), *q = FreeImage_GetScanLine(y, row);
    for (unsigned i = 0; i < 4 * width; i++) {
      int difference = sixteen ? std::abs(reinterpret_cast<const WORD *>(p)[i] -
                                          reinterpret_cast<const WORD *>(q)[i])
                               : std::abs(p[i] - q[i]);
      largest = std::max(largest, difference);
    }
  }
  FreeImage_Unload(x);
  FreeImage_Unload(y);
  return largest;
}

class TarnexResizeBeforeTurn : public ::testing::TestWithParam<Case>, public TarnexFolders {};

TEST_P(TarnexResizeBeforeTurn, GivesTheOtherOrdersPictureWithinALevel) {
  const Case &c = GetParam();
  // The turn is saved in the input's own format, which keeps its type (a
  // 16-bit BMP widened for a PNG would be resized from other levels).
  std::string ending = fs::path(c.file).extension().string();
  std::string input = "in" + ending, turned = "turned" + ending;
  fs::copy_file(std::string(PICTURE_SUITES) + "/" + c.file, Work(input));
  Args both = c.turn;
  both.insert(both.end(), c.resize.begin(), c.resize.end());
  both.insert(both.end(), {"-o", "out.png", input});
  Args turn = c.turn, resize = c.resize;
  turn.insert(turn.end(), {"-o", turned, input});
  resize.insert(resize.end(), {"-o", "other.png", turned});
  for (const Args &args : {both, turn, resize}) {
    RunResult run = Tarnex(args);
    ASSERT_EQ(run.status, 0) << Output(run);
    ASSERT_EQ(run.err, "");
  }
  FIBITMAP *result = FreeImage_Load(FIF_PNG, Work("out.png").c_str(), 0);
  FIBITMAP *other = FreeImage_Load(FIF_PNG, Work("other.png").c_str(), 0);
  ASSERT_NE(result, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(FreeImage_GetBPP(result), FreeImage_GetBPP(other));
  int largest = LargestDifference(result, other);
  EXPECT_GE(largest, 0) << "the sides differ";
  EXPECT_LE(largest, c.largest);
  FreeImage_Unload(result);
  FreeImage_Unload(other);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TarnexResizeBeforeTurn,
    ::testing::Values(
        Case{"TrueColour", "pngsuite/basn2c08.png", {"-r", "90"}, {"-w", "21"}, 1},
        Case{"TrueColourHalfTurn", "pngsuite/basn2c08.png", {"-r", "180"}, {"-wh", "30", "17"}, 1},
        Case{"TrueColourThreeQuarters", "pngsuite/basn2c08.png", {"-r", "-90"}, {"-h", "0"}, 1},
        Case{"Palette", "pngsuite/basn3p08.png", {"-r", "90"}, {"-w", "21"}, 1},
        Case{"OneBitPalette", "pngsuite/basn3p01.png", {"-r", "270"}, {"-h", "20"}, 1},
        Case{"OneBitGrey", "pngsuite/basn0g01.png", {"-r", "90"}, {"-w", "50"}, 1},
        Case{"Grey", "pngsuite/basn0g08.png", {"-r", "90"}, {"-w", "21"}, 1},
        Case{"SixteenBitGrey", "pngsuite/basn0g16.png", {"-r", "90"}, {"-w", "21"}, 1},
        Case{"SixteenBitColour", "pngsuite/basn2c16.png", {"-r", "90"}, {"-w", "50"}, 1},
        Case{"FourBitBmp", "bmpsuite/g/pal4.bmp", {"-r", "90"}, {"-w", "50"}, 1},
        Case{"SixteenBitBmp", "bmpsuite/g/rgb16-565.bmp", {"-r", "90"}, {"-w", "50"}, 1},
        // Resized premultiplied: turned first, as the other order.
        Case{"Alpha", "pngsuite/basn6a08.png", {"-r", "90"}, {"-w", "21"}, 0},
        Case{"SixteenBitAlpha", "pngsuite/basn6a16.png", {"-r", "90"}, {"-w", "50"}, 0},
        Case{"PaletteTransparency", "pngsuite/ftbbn3p08.png", {"-r", "90"}, {"-w", "21"}, 0},
        Case{"ColourKey", "pngsuite/ftbrn2c08.png", {"-r", "90"}, {"-w", "21"}, 0}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

}  // namespace
