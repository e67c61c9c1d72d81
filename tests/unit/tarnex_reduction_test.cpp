// The factor by which a JPEG is decoded reduced for what a run needs of it:
// never a side shorter than, or just as long as, the one needed (in the
// picture as it stands upright), every side reduced exactly.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "casename.h"
#include "jpeg.h"
#include "picture.h"

namespace {

struct Case {
  const char *name;
  int64_t width, height;  // as stored
  int orientation;
  PictureSides least;  // upright
  int factor;
};

void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

class TarnexJpegReduction : public ::testing::TestWithParam<Case> {};

TEST_P(TarnexJpegReduction, KeepsEverySideThatIsNeeded) {
  const Case &c = GetParam();
  PictureProbe layout;
  layout.width = c.width;
  layout.height = c.height;
  layout.orientation = c.orientation;
  EXPECT_EQ(JpegReduction(layout, c.least), c.factor);
}

INSTANTIATE_TEST_SUITE_P(
    Sides, TarnexJpegReduction,
    ::testing::Values(
        Case{"Half", 4000, 3000, 1, {1600, 0}, 2},
        Case{"Quarter", 4000, 3000, 1, {0, 700}, 4},
        Case{"Eighth", 4000, 3000, 1, {499, 0}, 8},
        Case{"BothSidesNeeded", 4000, 3000, 1, {100, 1000}, 2},
        // Exactly as long as needed: the resize would only blur it.
        Case{"HalfExactly", 4000, 3000, 1, {2000, 0}, 1},
        Case{"EighthExactly", 4000, 3000, 1, {500, 0}, 4},
        Case{"Larger", 4000, 3000, 1, {4000, 0}, 1},
        Case{"WholePicture", 4000, 3000, 1, kWholePicture, 1},
        // Sides that a factor does not divide are not reduced by it.
        Case{"OddWidth", 4001, 3000, 1, {16, 0}, 1},
        Case{"HeightOfTwiceAnOdd", 4000, 3002, 1, {16, 0}, 2},
        Case{"WidthOfFourTimesAnOdd", 4004, 3000, 1, {16, 0}, 4},
        // On its side: the upright width is the stored height.
        Case{"Orientation6", 4000, 3000, 6, {400, 0}, 4},
        Case{"Orientation6Height", 4000, 3000, 6, {0, 400}, 8},
        Case{"Orientation5", 4000, 3000, 5, {1600, 0}, 1},
        Case{"Orientation8", 4000, 3000, 8, {0, 1600}, 2},
        Case{"Orientation3", 4000, 3000, 3, {400, 0}, 8},
        Case{"UnknownOrientation", 4000, 3000, kUnknownOrientation, {400, 0}, 8}),
    CaseName());

}  // namespace
