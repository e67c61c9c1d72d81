// A JPEG whose first resize needs less of it than it holds is decoded
// reduced (libjpeg scales it by 1/2, 1/4 or 1/8 as it decodes): each result
// has the full path's size exactly, and its pixels stay close to the full
// path's and to ImageMagick's B-spline resize of the whole picture. Where
// anything but quarter turns and flips stands before the resize, the
// result is the full path's, byte for byte. The full path is Tarnex on the
// whole picture, decoded by FreeImage and saved as a PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "pictures.h"
#include "run.h"
#include "tarnex.h"

namespace {

constexpr char kImageMagick[] = "/usr/bin/convert";

// The stored picture: photo-like, both sides multiples of 8.
constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// The least peak signal-to-noise ratio of a reduced decode's result against
// the full path's and against the oracle's.
constexpr double kLeastDecibels = 45;

struct Case {
  const char *name;
  int orientation;  // the EXIF Orientation of the input; 0: no EXIF block
  Args options;     // before "-o out.png in.jpg"
  int width, height;
  // The oracle: ImageMagick's words for the operations before the resize.
  Args before_resize;
  // Else the result is the full path's, byte for byte.
  bool reduced;
};

void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

// The peak signal-to-noise ratio of a against b over their red, green and
// blue levels, in dB; both have the same sides.
double Decibels(const LoadedPicture &a, const LoadedPicture &b) {
  double squares = 0;
  for (int y = 0; y < a.height(); y++) {
    for (int x = 0; x < a.width(); x++) {
      Rgb p = a.At(x, y), q = b.At(x, y);
      for (int shift : {0, 8, 16}) {
        double d = double((p >> shift) & 0xFF) - double((q >> shift) & 0xFF);
        squares += d * d;
      }
    }
  }
  double mean = squares / (3.0 * a.width() * a.height());
  return mean == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mean);
}

class TarnexReducedDecode : public ::testing::TestWithParam<Case>, public TarnexFolders {
 protected:
  void RunChecked(const std::string &program, const Args &args) const {
    RunResult run = RunLinuxProgram(program, args, env_, work_);
    if (run.status != 0) throw std::runtime_error(program + " failed: " + Output(run));
  }

  // in.jpg, the photo stored in orientation, and full.png, its whole
  // picture as FreeImage decodes it, upright.
  void MakeInput(int orientation) const {
    RunChecked(kImageMagick, {"-seed", "7", "-size", std::to_string(kWidth) + "x" +
                              std::to_string(kHeight), "plasma:fractal", "-blur", "0x1",
                              "-sampling-factor", "2x2", "-quality", "92", "plain.jpg"});
    std::string jpeg = ReadFileBytes(Work("plain.jpg"));
    if (orientation != 0) {
      ExifBlock block(false);
      block.AddDirectory({{0x0112, 3, 1, block.Short(uint16_t(orientation))}});
      jpeg = WithApp1(jpeg, block.Bytes());
    }
    WriteFileBytes(Work("in.jpg"), jpeg);
    FIBITMAP *whole = FreeImage_Load(FIF_JPEG, Work("plain.jpg").c_str(), DecodeFlags(FIF_JPEG));
    if (orientation == 6) {  // a quarter turn clockwise stands it upright
      FIBITMAP *upright = FreeImage_Rotate(whole, 270, nullptr);
      FreeImage_Unload(whole);
      whole = upright;
    }
    bool saved = whole != nullptr && FreeImage_Save(FIF_PNG, whole, Work("full.png").c_str(), 0);
    if (whole != nullptr) FreeImage_Unload(whole);
    if (!saved) throw std::runtime_error("cannot write full.png");
  }

  void RunTarnex(const Args &options, const std::string &input,
                 const std::string &output) const {
    Args args = options;
    args.insert(args.end(), {"-o", output, input});
    RunResult run = Tarnex(args);
    ASSERT_EQ(run.status, 0) << Output(run);
    ASSERT_EQ(run.err, "");
  }
};

TEST_P(TarnexReducedDecode, GivesTheFullPathsSizeAndPixels) {
  const Case &c = GetParam();
  MakeInput(c.orientation);
  RunTarnex(c.options, "in.jpg", "out.png");
  RunTarnex(c.options, "full.png", "full-out.png");
  LoadedPicture result(Work("out.png")), full(Work("full-out.png"));
  ASSERT_TRUE(result.loaded());
  ASSERT_TRUE(full.loaded());
  EXPECT_EQ(full.width(), c.width);
  EXPECT_EQ(full.height(), c.height);
  ASSERT_EQ(result.width(), c.width);
  ASSERT_EQ(result.height(), c.height);
  bool same = ReadFileBytes(Work("out.png")) == ReadFileBytes(Work("full-out.png"));
  if (!c.reduced) {
    EXPECT_TRUE(same) << "the result is not the full path's";
    return;
  }
  EXPECT_FALSE(same) << "the picture was decoded whole";
  // FreeImage's decoder notes the stored sides of a reduced picture among
  // its texts, which are no part of the file.
  FIBITMAP *saved = FreeImage_Load(FIF_PNG, Work("out.png").c_str(), 0);
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(FreeImage_GetMetadataCount(FIMD_COMMENTS, saved), 0u) << "texts in out.png";
  FreeImage_Unload(saved);
  EXPECT_GE(Decibels(result, full), kLeastDecibels) << "against the full path's";
  Args oracle{"full.png"};
  oracle.insert(oracle.end(), c.before_resize.begin(), c.before_resize.end());
  oracle.insert(oracle.end(), {"-filter", "Spline", "-resize",
                               std::to_string(c.width) + "x" + std::to_string(c.height) + "!",
                               "oracle.png"});
  RunChecked(kImageMagick, oracle);
  LoadedPicture expected(Work("oracle.png"));
  ASSERT_EQ(expected.width(), c.width);
  EXPECT_GE(Decibels(result, expected), kLeastDecibels) << "against ImageMagick's";
}

INSTANTIATE_TEST_SUITE_P(
    Chains, TarnexReducedDecode,
    ::testing::Values(
        // 1024 x 768 decoded at 512 x 384.
        Case{"Width", 0, {"-w", "400"}, 400, 300, {}, true},
        // At 128 x 96: an eighth is the least factor.
        Case{"WidthOfAnEighth", 0, {"-w", "100"}, 100, 75, {}, true},
        Case{"HeightOfAQuarter", 0, {"-h", "150"}, 200, 150, {}, true},
        Case{"BothSides", 0, {"-wh", "300", "90"}, 300, 90, {}, true},
        // 800 x 128 / 600: the fallback height, the width in proportion.
        Case{"FallbackHeight", 0, {"-w", "0"}, 170, 128, {}, true},
        // The resize's width is the loaded picture's height.
        Case{"QuarterTurnFirst", 0, {"-r", "90", "-w", "200"}, 200, 266, {"-rotate", "-90"}, true},
        Case{"QuarterTurnFirstHeight", 0, {"-r", "90", "-h", "500"}, 375, 500, {"-rotate", "-90"},
             true},
        Case{"FlipsAndSettingsFirst", 0, {"-fh", "-oq", "90", "-fv", "-h", "200"}, 266, 200,
             {"-flop", "-flip"}, true},
        // Stored on its side: the upright width is the stored height.
        Case{"Orientation6Width", 6, {"-w", "300"}, 300, 400, {}, true},
        Case{"Orientation6WidthOfAQuarter", 6, {"-w", "100"}, 100, 133, {}, true},
        Case{"Orientation6HeightOfAnEighth", 6, {"-h", "100"}, 75, 100, {}, true},
        Case{"Orientation6QuarterTurnFirst", 6, {"-r", "-90", "-h", "100"}, 133, 100,
             {"-rotate", "90"}, true},
        // Reduced to exactly the result's sides, a picture would be left
        // only the resize's blur: decoded whole.
        Case{"HalfExactlyDecodedWhole", 0, {"-w", "512"}, 512, 384, {}, false},
        Case{"LargerDecodedWhole", 0, {"-w", "2000"}, 2000, 1500, {}, false},
        Case{"CropFirst", 0, {"-c", "0", "0", "1024", "768", "-w", "400"}, 400, 300, {}, false},
        Case{"FreeRotationFirst", 0, {"-r", "33", "-w", "400"}, 400, 376, {}, false},
        Case{"FreeRotationAfterAQuarterTurn", 0, {"-r", "90", "-r", "1", "-h", "100"}, 75, 100,
             {}, false},
        Case{"NoResize", 0, {"-r", "90", "-fh"}, 768, 1024, {}, false}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

}  // namespace
