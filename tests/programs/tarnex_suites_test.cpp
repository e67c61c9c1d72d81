// The standard picture suites that other programs wrote (bmpsuite, PngSuite
// and libpng's test pictures, fetched by scripts/fetch-suites.sh into
// build-suites/): every file that Tarnex reads goes through every kind of
// pipeline, and each result is compared with the same pipeline run on the
// file's expected picture (bmpsuite's own reference picture where it has
// one, else ImageMagick's reading of the file), both read back by
// ImageMagick. The files that Tarnex does not read are refused, the file
// kept.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "pictures.h"
#include "tarnex.h"

namespace fs = std::filesystem;

namespace {

using Pixel = std::array<int, 4>;  // red, green, blue, alpha, of 255

constexpr char kImageMagick[] = "/usr/bin/convert";

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<Pixel> pixels;
  const Pixel &At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// ImageMagick's reading of a picture file as 8-bit RGBA, after the extra
// arguments (a gamma correction). No pixels when it refuses the file.
Picture ReadWithImageMagick(const std::string &path, const Args &extra = {}) {
  Args args{path};
  args.insert(args.end(), extra.begin(), extra.end());
  args.insert(args.end(), {"-depth", "8", "-type", "TrueColorAlpha", "PAM:-"});
  RunResult run = RunProgram(kImageMagick, args, {});
  Picture picture;
  size_t end = run.out.find("ENDHDR\n");
  if (run.status != 0 || end == std::string::npos) return picture;
  std::istringstream header(run.out.substr(0, end));
  std::string word;
  while (header >> word) {
    if (word == "WIDTH") header >> picture.width;
    if (word == "HEIGHT") header >> picture.height;
  }
  size_t count = size_t(picture.width) * picture.height;
  const auto *bytes = reinterpret_cast<const unsigned char *>(run.out.data() + end + 7);
  if (run.out.size() - end - 7 != count * 4) return Picture{};
  picture.pixels.resize(count);
  for (size_t i = 0; i < count; i++) {
    for (int c = 0; c < 4; c++) picture.pixels[i][c] = bytes[4 * i + c];
  }
  return picture;
}

const std::string &SuitesFolder() {
  static const std::string folder = PICTURE_SUITES;
  return folder;
}

// A file of the suites that Tarnex reads.
struct Readable {
  const char *name;       // test name
  const char *file;       // below build-suites/
  const char *reference;  // bmpsuite's reference picture, or "": ImageMagick's reading
  // The levels of 255 by which a lossless result may differ from the
  // expected one: 0, or 1 where the file's channels are not 8 bits wide (or
  // a gamma is applied to them) and the reference widened them otherwise;
  // 17, one level of 4 bits, for a 4-bit greyscale PNG with a gamma, which
  // libpng corrects into 4 bits again.
  int tolerance;
  // The picture is a palette with transparency, which a BMP does not keep.
  bool palette_transparency;
  // Where set, the file read is the suites' file rewritten by it: the same
  // picture in another form of header.
  std::string (*made)(const std::string &bytes) = nullptr;
};

// The pipelines, each run on the file and on its expected picture.
struct Pipeline {
  const char *name;
  Args options;
  const char *ending;
};

const Pipeline kPipelines[] = {
    {"load and save", {}, ""},
    {"to PNG", {}, ".png"},
    {"to BMP", {}, ".bmp"},
    {"to JPEG", {}, ".jpg"},
    {"turned by 90 degrees", {"-r", "90"}, ".png"},
    {"flipped horizontally", {"-fh"}, ".png"},
    // Both sides given: the suites hold pictures of 2 x 1 pixels.
    {"resized", {"-wh", "24", "12"}, ".png"},
};

// Runs Tarnex on the suites' files in its folders.
class SuiteRun : public TarnexFolders {
 protected:
  // The suites' file, which must be there: a failed fetch fails the test.
  static std::string SuiteFile(const std::string &name) {
    std::string path = SuitesFolder() + "/" + name;
    if (!fs::is_regular_file(path)) {
      ADD_FAILURE() << path << " is missing: scripts/fetch-suites.sh fetches the suites";
    }
    return path;
  }
};

// The gamma correction that Tarnex applies on loading a PNG with a gAMA
// chunk (FreeImage's: a power of 1 / (gamma x 2.2), for a display gamma of
// 2.2), as ImageMagick's arguments. ImageMagick would turn a linear picture
// into sRGB otherwise, so its colour space is set first.
Args GammaOf(const std::string &path) {
  if (!path.ends_with(".png")) return {};
  RunResult run = RunProgram("/usr/bin/identify", {"-format", "%[png:gAMA]", path}, {});
  size_t at = run.out.find("gamma=");
  if (at == std::string::npos) return {};
  double gamma = std::atof(run.out.c_str() + at + 6);
  if (std::fabs(gamma * 2.2 - 1) < 0.05) return {};
  return {"-set", "colorspace", "sRGB", "-evaluate", "pow", std::to_string(1 / (gamma * 2.2))};
}

class TarnexSuite : public ::testing::TestWithParam<Readable>, public SuiteRun {};

// Mean absolute difference of two pictures' channels, of 255.
double MeanDifference(const Picture &a, const Picture &b) {
  double sum = 0;
  for (size_t i = 0; i < a.pixels.size(); i++) {
    for (int c = 0; c < 4; c++) sum += std::abs(a.pixels[i][c] - b.pixels[i][c]);
  }
  return sum / (4.0 * a.pixels.size());
}

// The first pixel that differs by more than tolerance, as text; "" if none.
// Colours are compared as they show, times their alpha: the references show
// none under an alpha of 0, and one under an alpha of 1 of 255 is all but
// hidden. A colour and its alpha each within tolerance show within twice
// that.
std::string FirstDifference(const Picture &got, const Picture &wanted, int tolerance) {
  auto shown = [](const Pixel &p, int c) {
    return c == 3 ? p[3] : int(std::lround(p[c] * p[3] / 255.0));
  };
  for (int y = 0; y < wanted.height; y++) {
    for (int x = 0; x < wanted.width; x++) {
      const Pixel &g = got.At(x, y), &w = wanted.At(x, y);
      for (int c = 0; c < 4; c++) {
        if (std::abs(shown(g, c) - shown(w, c)) > (c == 3 ? tolerance : 2 * tolerance)) {
          std::ostringstream text;
          text << "pixel (" << x << ", " << y << ") is (" << g[0] << ", " << g[1] << ", "
               << g[2] << ", " << g[3] << "), wanted (" << w[0] << ", " << w[1] << ", "
               << w[2] << ", " << w[3] << ")";
          return text.str();
        }
      }
    }
  }
  return "";
}

TEST_P(TarnexSuite, EveryPipelineGivesTheExpectedPicture) {
  const Readable &row = GetParam();
  std::string source = SuiteFile(row.file);
  std::string ending = fs::path(source).extension().string();
  if (row.made != nullptr) {
    std::string made = Work("made" + ending);
    WriteFileBytes(made, row.made(ReadFileBytes(source)));
    source = made;
  }
  // The expected picture as a plain RGBA PNG, whose reading is sure.
  bool has_reference = *row.reference != 0;
  std::string expected = Work("expected.png");
  Args convert{has_reference ? SuiteFile(std::string("bmpsuite/html/") + row.reference)
                             : source};
  if (!has_reference) {
    Args gamma = GammaOf(source);
    convert.insert(convert.end(), gamma.begin(), gamma.end());
  }
  convert.insert(convert.end(), {"-strip", "PNG32:" + expected});
  RunResult converted = RunProgram(kImageMagick, convert, {});
  ASSERT_EQ(converted.status, 0) << Output(converted) << "\nImageMagick can't read " << source;

  // Tarnex is given names in the folder it runs in, as a user would.
  for (const Pipeline &pipeline : kPipelines) {
    SCOPED_TRACE(pipeline.name);
    std::string out_ending = *pipeline.ending ? pipeline.ending : ending;
    std::string input = std::string("in") + ending;
    fs::copy_file(source, Work(input), fs::copy_options::overwrite_existing);
    Args args = pipeline.options;
    std::string got = *pipeline.ending ? "got" + out_ending : input;
    if (*pipeline.ending) args.insert(args.end(), {"-o", got});
    args.push_back(input);
    RunResult run = Tarnex(args);
    ASSERT_EQ(run.status, 0) << Output(run);
    ASSERT_EQ(run.err, "");

    std::string wanted = "wanted" + out_ending;
    // The expected picture is a plain RGBA PNG, which every Tarnex reads
    // alike: the Linux one makes the result wanted, under Wine too.
    Args wanted_args = pipeline.options;
    wanted_args.insert(wanted_args.end(), {"-o", wanted, "expected.png"});
    RunResult expected_run = RunLinuxProgram(TARNEX_EXE, wanted_args, env_, work_);
    ASSERT_EQ(expected_run.status, 0) << Output(expected_run);

    Picture got_picture = ReadWithImageMagick(Work(got));
    Picture wanted_picture = ReadWithImageMagick(Work(wanted));
    ASSERT_FALSE(wanted_picture.pixels.empty());
    if (row.palette_transparency && out_ending == ".bmp") {
      for (Pixel &pixel : wanted_picture.pixels) pixel[3] = 255;
    }
    ASSERT_EQ(got_picture.width, wanted_picture.width);
    ASSERT_EQ(got_picture.height, wanted_picture.height);
    if (out_ending == ".jpg") {
      // Both through the same encoder, from pictures alike but for the
      // tolerance, and a greyscale picture as greyscale.
      EXPECT_LE(MeanDifference(got_picture, wanted_picture), 2.0 + row.tolerance / 4.0);
    } else {
      // A resize blends the widened channels; each side rounds once more.
      int tolerance = row.tolerance + (pipeline.options.empty() || pipeline.options[0] != "-wh" ? 0 : 1);
      EXPECT_EQ(FirstDifference(got_picture, wanted_picture, tolerance), "");
    }
  }
}

uint32_t Field(const std::string &bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; i--) value = value << 8 | uint8_t(bytes[at + i]);
  return value;
}

void PutField(std::string &bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; i++) bytes[at + i] = char(value >> (8 * i));
}

// The suites' BMPs with the later headers (BmpWithInfoHeader).
std::string AsV5BitFields(const std::string &bytes) { return BmpWithInfoHeader(bytes, 124, 3); }
std::string AsV4BitFields(const std::string &bytes) { return BmpWithInfoHeader(bytes, 108, 3); }
std::string AsV5AlphaBitFields(const std::string &bytes) {
  return BmpWithInfoHeader(bytes, 124, 6);
}

// BI_ALPHABITFIELDS behind a 40-byte info header: four masks, the fourth
// (alpha) 0.
std::string AsAlphaBitFields(const std::string &bytes) {
  std::string made = bytes;
  made.insert(66, 4, '\0');
  PutField(made, 30, 6);
  PutField(made, 10, Field(made, 10) + 4);
  PutField(made, 2, uint32_t(made.size()));
  return made;
}

// Pillow's rgb32bf-abgr.bmp: rgb32bf-xbgr.bmp with its unused byte named
// alpha in the header, every pixel's alpha 0.
std::string WithLowByteAlpha(const std::string &bytes) {
  std::string made = bytes;
  PutField(made, 66, 0xFF);
  return made;
}

// Every readable file of the suites. The names of the classes of file that
// Tarnex once read wrong say what was wrong.
const Readable kReadable[] = {
    // bmpsuite's good set.
    {"pal1", "bmpsuite/g/pal1.bmp", "pal1.png", 0, false},
    {"pal1wb", "bmpsuite/g/pal1wb.bmp", "pal1.png", 0, false},
    {"pal1bg", "bmpsuite/g/pal1bg.bmp", "pal1bg.png", 0, false},
    {"pal4", "bmpsuite/g/pal4.bmp", "pal4.png", 0, false},
    {"pal4rle", "bmpsuite/g/pal4rle.bmp", "pal4.png", 0, false},
    {"pal8", "bmpsuite/g/pal8.bmp", "pal8.png", 1, false},
    {"pal8_0", "bmpsuite/g/pal8-0.bmp", "pal8.png", 1, false},
    {"pal8rle", "bmpsuite/g/pal8rle.bmp", "pal8.png", 1, false},
    {"pal8w126", "bmpsuite/g/pal8w126.bmp", "pal8w126.png", 1, false},
    {"pal8w125", "bmpsuite/g/pal8w125.bmp", "pal8w125.png", 1, false},
    {"pal8w124", "bmpsuite/g/pal8w124.bmp", "pal8w124.png", 1, false},
    {"pal8topdown", "bmpsuite/g/pal8topdown.bmp", "pal8.png", 1, false},
    {"pal8nonsquare", "bmpsuite/g/pal8nonsquare.bmp", "", 0, false},
    {"pal8os2", "bmpsuite/g/pal8os2.bmp", "pal8.png", 1, false},
    {"pal8v4", "bmpsuite/g/pal8v4.bmp", "pal8.png", 1, false},
    {"pal8v5", "bmpsuite/g/pal8v5.bmp", "pal8.png", 1, false},
    {"rgb16", "bmpsuite/g/rgb16.bmp", "rgb16.png", 1, false},
    {"rgb16_565", "bmpsuite/g/rgb16-565.bmp", "rgb16-565.png", 1, false},
    {"rgb16_565pal", "bmpsuite/g/rgb16-565pal.bmp", "rgb16-565.png", 1, false},
    {"rgb24", "bmpsuite/g/rgb24.bmp", "rgb24.png", 0, false},
    {"rgb24pal", "bmpsuite/g/rgb24pal.bmp", "rgb24.png", 0, false},
    {"Rgb32WithAnUnusedFourthByteIsOpaque", "bmpsuite/g/rgb32.bmp", "rgb24.png", 0, false},
    {"Rgb32BitFieldsWithOtherMasks_rgb32bf", "bmpsuite/g/rgb32bf.bmp", "rgb24.png", 0, false},
    // bmpsuite's questionable set, as far as Tarnex reads it.
    {"pal1p1", "bmpsuite/q/pal1p1.bmp", "pal1p1.png", 0, false},
    {"pal8offs", "bmpsuite/q/pal8offs.bmp", "pal8.png", 1, false},
    {"pal8oversizepal", "bmpsuite/q/pal8oversizepal.bmp", "pal8.png", 1, false},
    {"pal8os2sp", "bmpsuite/q/pal8os2sp.bmp", "pal8.png", 1, false},
    {"Os2Version2Header_pal8os2v2", "bmpsuite/q/pal8os2v2.bmp", "pal8.png", 1, false},
    {"Os2Version2ShortHeader_pal8os2v2_16", "bmpsuite/q/pal8os2v2-16.bmp", "pal8.png", 1, false},
    {"rgb24largepal", "bmpsuite/q/rgb24largepal.bmp", "rgb24.png", 0, false},
    {"rgb24prof", "bmpsuite/q/rgb24prof.bmp", "rgb24.png", 0, false},
    {"rgb24lprof", "bmpsuite/q/rgb24lprof.bmp", "rgb24.png", 0, false},
    // Fourth bytes that are not all 0 are alpha, as browsers read them.
    {"rgb32fakealpha", "bmpsuite/q/rgb32fakealpha.bmp", "", 0, false},
    // The picture of rgb32bf.bmp with other masks, as bmpsuite describes it
    // (its pages show none for it, and ImageMagick takes the spare byte for
    // alpha).
    {"Rgb32BitFieldsWithOtherMasks_xbgr", "bmpsuite/q/rgb32bf-xbgr.bmp", "rgb24.png", 0, false},
    {"Rgb32BitFieldsWithOtherMasks_111110", "bmpsuite/q/rgb32-111110.bmp", "rgb24.png", 1, false},
    {"Rgb32BitFieldsWithOtherMasks_rgba32", "bmpsuite/q/rgba32.bmp", "rgba32.png", 0, false},
    {"Rgb32BitFieldsWithOtherMasks_rgba32abf", "bmpsuite/q/rgba32abf.bmp", "rgba32.png", 0, false},
    {"Rgb16BitFieldsWithOtherMasks_231", "bmpsuite/q/rgb16-231.bmp", "rgb16-231.png", 1, false},
    {"Rgb16BitFieldsWithOtherMasks_4444", "bmpsuite/q/rgba16-4444.bmp", "rgba16-4444.png", 1, false},
    // The suites' 16-bit pictures with the later headers, which keep their
    // masks inside: rewritten for FreeImage, the pixels behind the masks.
    {"V5HeaderBitFields565_rgb16_565", "bmpsuite/g/rgb16-565.bmp", "rgb16-565.png", 1, false,
     AsV5BitFields},
    {"V5HeaderBitFields565AsImageMagickReadsIt", "bmpsuite/g/rgb16-565.bmp", "", 1, false,
     AsV5BitFields},
    {"V4HeaderBitFields555_rgb16", "bmpsuite/g/rgb16.bmp", "rgb16.png", 1, false, AsV4BitFields},
    {"V5HeaderBitFields555AsImageMagickReadsIt", "bmpsuite/g/rgb16.bmp", "", 1, false,
     AsV5BitFields},
    // BI_ALPHABITFIELDS at 16 bits, which FreeImage refuses whatever the
    // masks.
    {"AlphaBitFields16_rgb16_565", "bmpsuite/g/rgb16-565.bmp", "rgb16-565.png", 1, false,
     AsAlphaBitFields},
    {"V5HeaderAlphaBitFields16_rgb16", "bmpsuite/g/rgb16.bmp", "rgb16.png", 1, false,
     AsV5AlphaBitFields},
    // An alpha of 0 everywhere counts as opaque, with an alpha mask too, as
    // the common browsers read it (and as Pillow's own test reads this file).
    {"Rgb32BitFieldsWithOtherMasks_abgr", "bmpsuite/q/rgb32bf-xbgr.bmp", "rgb24.png", 0, false,
     WithLowByteAlpha},
    // Run-length data that skips pixels with a delta: FreeImage leaves them
    // at palette index 0, one of the readings that bmpsuite shows.
    {"pal4rletrns", "bmpsuite/q/pal4rletrns.bmp", "pal4rletrns-0.png", 0, false},
    {"pal8rletrns", "bmpsuite/q/pal8rletrns.bmp", "pal8rletrns-0.png", 1, false},
    // PngSuite as libpng ships it, and libpng's own test pictures: every
    // colour type and bit depth, with and without tRNS and gAMA.
    {"basn0g01", "pngsuite/basn0g01.png", "", 1, false},
    {"basn0g02", "pngsuite/basn0g02.png", "", 1, false},
    {"basn0g04", "pngsuite/basn0g04.png", "", 17, false},
    {"basn0g08", "pngsuite/basn0g08.png", "", 1, false},
    {"basn0g16", "pngsuite/basn0g16.png", "", 1, false},
    {"basn2c08", "pngsuite/basn2c08.png", "", 1, false},
    {"basn2c16", "pngsuite/basn2c16.png", "", 1, false},
    {"basn3p01", "pngsuite/basn3p01.png", "", 1, false},
    {"basn3p02", "pngsuite/basn3p02.png", "", 1, false},
    {"basn3p04", "pngsuite/basn3p04.png", "", 1, false},
    {"basn3p08", "pngsuite/basn3p08.png", "", 1, false},
    {"basn4a08", "pngsuite/basn4a08.png", "", 1, false},
    {"basn4a16", "pngsuite/basn4a16.png", "", 1, false},
    {"basn6a08", "pngsuite/basn6a08.png", "", 1, false},
    {"basn6a16", "pngsuite/basn6a16.png", "", 1, false},
    {"GreyWithTrns_ftbbn0g01", "pngsuite/ftbbn0g01.png", "", 0, true},
    {"GreyWithTrns_ftbbn0g02", "pngsuite/ftbbn0g02.png", "", 0, true},
    {"GreyWithTrns_ftbbn0g04", "pngsuite/ftbbn0g04.png", "", 17, true},
    {"ftbbn2c16", "pngsuite/ftbbn2c16.png", "", 1, false},
    {"ftbbn3p08", "pngsuite/ftbbn3p08.png", "", 1, true},
    {"ftbgn2c16", "pngsuite/ftbgn2c16.png", "", 1, false},
    {"ftbgn3p08", "pngsuite/ftbgn3p08.png", "", 1, true},
    {"ftbrn2c08", "pngsuite/ftbrn2c08.png", "", 1, false},
    {"GreyWithTrns_ftbwn0g16", "pngsuite/ftbwn0g16.png", "", 1, false},
    {"ftbwn3p08", "pngsuite/ftbwn3p08.png", "", 1, true},
    {"ftbyn3p08", "pngsuite/ftbyn3p08.png", "", 1, true},
    {"ftp0n0g08", "pngsuite/ftp0n0g08.png", "", 1, false},
    {"ftp0n2c08", "pngsuite/ftp0n2c08.png", "", 1, false},
    {"ftp0n3p08", "pngsuite/ftp0n3p08.png", "", 1, false},
    {"ftp1n3p08", "pngsuite/ftp1n3p08.png", "", 1, true},
    {"ibasn0g08", "pngsuite/ibasn0g08.png", "", 0, false},
    {"ibasn0g16", "pngsuite/ibasn0g16.png", "", 1, false},
    {"ibasn2c08", "pngsuite/ibasn2c08.png", "", 0, false},
    {"ibasn2c16", "pngsuite/ibasn2c16.png", "", 1, false},
    {"ibasn3p08", "pngsuite/ibasn3p08.png", "", 0, false},
    {"ibasn4a08", "pngsuite/ibasn4a08.png", "", 0, false},
    {"ibasn4a16", "pngsuite/ibasn4a16.png", "", 1, false},
    {"ibasn6a08", "pngsuite/ibasn6a08.png", "", 0, false},
    {"ibasn6a16", "pngsuite/ibasn6a16.png", "", 1, false},
    {"iftbbn2c16", "pngsuite/iftbbn2c16.png", "", 1, false},
    {"iftbbn3p08", "pngsuite/iftbbn3p08.png", "", 0, true},
    {"iftbgn2c16", "pngsuite/iftbgn2c16.png", "", 1, false},
    {"iftbgn3p08", "pngsuite/iftbgn3p08.png", "", 0, true},
    {"iftbrn2c08", "pngsuite/iftbrn2c08.png", "", 0, false},
    {"GreyWithTrns_iftbwn0g16", "pngsuite/iftbwn0g16.png", "", 1, false},
    {"iftbwn3p08", "pngsuite/iftbwn3p08.png", "", 0, true},
    {"iftbyn3p08", "pngsuite/iftbyn3p08.png", "", 0, true},
    {"iftp0n0g08", "pngsuite/iftp0n0g08.png", "", 0, false},
    {"iftp0n2c08", "pngsuite/iftp0n2c08.png", "", 0, false},
    {"iftp0n3p08", "pngsuite/iftp0n3p08.png", "", 0, false},
    {"iftp1n3p08", "pngsuite/iftp1n3p08.png", "", 0, true},
    {"GreyWithTrns_gray_1_1_8_tRNS", "testpngs/gray-1-1.8-tRNS.png", "", 1, true},
    {"gray_1_1_8", "testpngs/gray-1-1.8.png", "", 1, false},
    {"GreyWithTrns_gray_1_linear_tRNS", "testpngs/gray-1-linear-tRNS.png", "", 1, true},
    {"gray_1_linear", "testpngs/gray-1-linear.png", "", 1, false},
    {"GreyWithTrns_gray_1_sRGB_tRNS", "testpngs/gray-1-sRGB-tRNS.png", "", 0, true},
    {"gray_1_sRGB", "testpngs/gray-1-sRGB.png", "", 0, false},
    {"GreyWithTrns_gray_1_tRNS", "testpngs/gray-1-tRNS.png", "", 0, true},
    {"gray_1", "testpngs/gray-1.png", "", 0, false},
    {"gray_16_1_8_tRNS", "testpngs/gray-16-1.8-tRNS.png", "", 1, false},
    {"gray_16_1_8", "testpngs/gray-16-1.8.png", "", 1, false},
    {"gray_16_linear_tRNS", "testpngs/gray-16-linear-tRNS.png", "", 1, false},
    {"gray_16_linear", "testpngs/gray-16-linear.png", "", 1, false},
    {"gray_16_sRGB_tRNS", "testpngs/gray-16-sRGB-tRNS.png", "", 1, false},
    {"gray_16_sRGB", "testpngs/gray-16-sRGB.png", "", 1, false},
    {"gray_16_tRNS", "testpngs/gray-16-tRNS.png", "", 1, false},
    {"gray_16", "testpngs/gray-16.png", "", 1, false},
    {"GreyWithTrns_gray_2_1_8_tRNS", "testpngs/gray-2-1.8-tRNS.png", "", 1, true},
    {"gray_2_1_8", "testpngs/gray-2-1.8.png", "", 1, false},
    {"GreyWithTrns_gray_2_linear_tRNS", "testpngs/gray-2-linear-tRNS.png", "", 1, true},
    {"gray_2_linear", "testpngs/gray-2-linear.png", "", 1, false},
    {"GreyWithTrns_gray_2_sRGB_tRNS", "testpngs/gray-2-sRGB-tRNS.png", "", 0, true},
    {"gray_2_sRGB", "testpngs/gray-2-sRGB.png", "", 0, false},
    {"GreyWithTrns_gray_2_tRNS", "testpngs/gray-2-tRNS.png", "", 0, true},
    {"gray_2", "testpngs/gray-2.png", "", 0, false},
    {"GreyWithTrns_gray_4_1_8_tRNS", "testpngs/gray-4-1.8-tRNS.png", "", 17, true},
    {"gray_4_1_8", "testpngs/gray-4-1.8.png", "", 17, false},
    {"GreyWithTrns_gray_4_linear_tRNS", "testpngs/gray-4-linear-tRNS.png", "", 17, true},
    {"gray_4_linear", "testpngs/gray-4-linear.png", "", 17, false},
    {"GreyWithTrns_gray_4_sRGB_tRNS", "testpngs/gray-4-sRGB-tRNS.png", "", 0, true},
    {"gray_4_sRGB", "testpngs/gray-4-sRGB.png", "", 0, false},
    {"GreyWithTrns_gray_4_tRNS", "testpngs/gray-4-tRNS.png", "", 0, true},
    {"gray_4", "testpngs/gray-4.png", "", 0, false},
    {"GreyWithTrns_gray_8_1_8_tRNS", "testpngs/gray-8-1.8-tRNS.png", "", 1, true},
    {"gray_8_1_8", "testpngs/gray-8-1.8.png", "", 1, false},
    {"GreyWithTrns_gray_8_linear_tRNS", "testpngs/gray-8-linear-tRNS.png", "", 1, true},
    {"gray_8_linear", "testpngs/gray-8-linear.png", "", 1, false},
    {"GreyWithTrns_gray_8_sRGB_tRNS", "testpngs/gray-8-sRGB-tRNS.png", "", 0, true},
    {"gray_8_sRGB", "testpngs/gray-8-sRGB.png", "", 0, false},
    {"GreyWithTrns_gray_8_tRNS", "testpngs/gray-8-tRNS.png", "", 0, true},
    {"gray_8", "testpngs/gray-8.png", "", 0, false},
    {"gray_alpha_16_1_8", "testpngs/gray-alpha-16-1.8.png", "", 1, false},
    {"gray_alpha_16_linear", "testpngs/gray-alpha-16-linear.png", "", 1, false},
    {"gray_alpha_16_sRGB", "testpngs/gray-alpha-16-sRGB.png", "", 1, false},
    {"gray_alpha_16", "testpngs/gray-alpha-16.png", "", 1, false},
    {"gray_alpha_8_1_8", "testpngs/gray-alpha-8-1.8.png", "", 1, false},
    {"gray_alpha_8_linear", "testpngs/gray-alpha-8-linear.png", "", 1, false},
    {"gray_alpha_8_sRGB", "testpngs/gray-alpha-8-sRGB.png", "", 0, false},
    {"gray_alpha_8", "testpngs/gray-alpha-8.png", "", 0, false},
    {"palette_1_1_8_tRNS", "testpngs/palette-1-1.8-tRNS.png", "", 1, true},
    {"palette_1_1_8", "testpngs/palette-1-1.8.png", "", 1, false},
    {"palette_1_linear_tRNS", "testpngs/palette-1-linear-tRNS.png", "", 1, true},
    {"palette_1_linear", "testpngs/palette-1-linear.png", "", 1, false},
    {"palette_1_sRGB_tRNS", "testpngs/palette-1-sRGB-tRNS.png", "", 0, true},
    {"palette_1_sRGB", "testpngs/palette-1-sRGB.png", "", 0, false},
    {"palette_1_tRNS", "testpngs/palette-1-tRNS.png", "", 0, true},
    {"palette_1", "testpngs/palette-1.png", "", 0, false},
    {"palette_2_1_8_tRNS", "testpngs/palette-2-1.8-tRNS.png", "", 1, true},
    {"palette_2_1_8", "testpngs/palette-2-1.8.png", "", 1, false},
    {"palette_2_linear_tRNS", "testpngs/palette-2-linear-tRNS.png", "", 1, true},
    {"palette_2_linear", "testpngs/palette-2-linear.png", "", 1, false},
    {"palette_2_sRGB_tRNS", "testpngs/palette-2-sRGB-tRNS.png", "", 0, true},
    {"palette_2_sRGB", "testpngs/palette-2-sRGB.png", "", 0, false},
    {"palette_2_tRNS", "testpngs/palette-2-tRNS.png", "", 0, true},
    {"palette_2", "testpngs/palette-2.png", "", 0, false},
    {"palette_4_1_8_tRNS", "testpngs/palette-4-1.8-tRNS.png", "", 1, true},
    {"palette_4_1_8", "testpngs/palette-4-1.8.png", "", 1, false},
    {"palette_4_linear_tRNS", "testpngs/palette-4-linear-tRNS.png", "", 1, true},
    {"palette_4_linear", "testpngs/palette-4-linear.png", "", 1, false},
    {"palette_4_sRGB_tRNS", "testpngs/palette-4-sRGB-tRNS.png", "", 0, true},
    {"palette_4_sRGB", "testpngs/palette-4-sRGB.png", "", 0, false},
    {"palette_4_tRNS", "testpngs/palette-4-tRNS.png", "", 0, true},
    {"palette_4", "testpngs/palette-4.png", "", 0, false},
    {"palette_8_1_8_tRNS", "testpngs/palette-8-1.8-tRNS.png", "", 1, true},
    {"palette_8_1_8", "testpngs/palette-8-1.8.png", "", 1, false},
    {"palette_8_linear_tRNS", "testpngs/palette-8-linear-tRNS.png", "", 1, true},
    {"palette_8_linear", "testpngs/palette-8-linear.png", "", 1, false},
    {"palette_8_sRGB_tRNS", "testpngs/palette-8-sRGB-tRNS.png", "", 0, true},
    {"palette_8_sRGB", "testpngs/palette-8-sRGB.png", "", 0, false},
    {"palette_8_tRNS", "testpngs/palette-8-tRNS.png", "", 0, true},
    {"palette_8", "testpngs/palette-8.png", "", 0, false},
    {"rgb_16_1_8_tRNS", "testpngs/rgb-16-1.8-tRNS.png", "", 1, false},
    {"rgb_16_1_8", "testpngs/rgb-16-1.8.png", "", 1, false},
    {"rgb_16_linear_tRNS", "testpngs/rgb-16-linear-tRNS.png", "", 1, false},
    {"rgb_16_linear", "testpngs/rgb-16-linear.png", "", 1, false},
    {"rgb_16_sRGB_tRNS", "testpngs/rgb-16-sRGB-tRNS.png", "", 1, false},
    {"rgb_16_sRGB", "testpngs/rgb-16-sRGB.png", "", 1, false},
    {"rgb_16_tRNS", "testpngs/rgb-16-tRNS.png", "", 1, false},
    {"rgb_16", "testpngs/rgb-16.png", "", 1, false},
    {"rgb_8_1_8_tRNS", "testpngs/rgb-8-1.8-tRNS.png", "", 1, false},
    {"rgb_8_1_8", "testpngs/rgb-8-1.8.png", "", 1, false},
    {"rgb_8_linear_tRNS", "testpngs/rgb-8-linear-tRNS.png", "", 1, false},
    {"rgb_8_linear", "testpngs/rgb-8-linear.png", "", 1, false},
    {"rgb_8_sRGB_tRNS", "testpngs/rgb-8-sRGB-tRNS.png", "", 0, false},
    {"rgb_8_sRGB", "testpngs/rgb-8-sRGB.png", "", 0, false},
    {"rgb_8_tRNS", "testpngs/rgb-8-tRNS.png", "", 0, false},
    {"rgb_8", "testpngs/rgb-8.png", "", 0, false},
    {"rgb_alpha_16_1_8", "testpngs/rgb-alpha-16-1.8.png", "", 1, false},
    {"rgb_alpha_16_linear", "testpngs/rgb-alpha-16-linear.png", "", 1, false},
    {"rgb_alpha_16_sRGB", "testpngs/rgb-alpha-16-sRGB.png", "", 1, false},
    {"rgb_alpha_16", "testpngs/rgb-alpha-16.png", "", 1, false},
    {"rgb_alpha_8_1_8", "testpngs/rgb-alpha-8-1.8.png", "", 1, false},
    {"rgb_alpha_8_linear", "testpngs/rgb-alpha-8-linear.png", "", 1, false},
    {"rgb_alpha_8_sRGB", "testpngs/rgb-alpha-8-sRGB.png", "", 0, false},
    {"rgb_alpha_8", "testpngs/rgb-alpha-8.png", "", 0, false},
};

INSTANTIATE_TEST_SUITE_P(Files, TarnexSuite, ::testing::ValuesIn(kReadable),
                         [](const ::testing::TestParamInfo<Readable> &info) {
                           return std::string(info.param.name);
                         });

// A file of the suites that Tarnex refuses, with the part of the message
// that names why.
struct Refused {
  const char *name;
  const char *file;
  std::string message;  // a part of the warning
};

class TarnexSuiteRefusal : public ::testing::TestWithParam<Refused>, public SuiteRun {};

TEST_P(TarnexSuiteRefusal, IsRefusedAndTheFileKept) {
  const Refused &row = GetParam();
  fs::copy_file(SuiteFile(row.file), Work("in.bmp"));
  std::string before = ReadFileBytes(Work("in.bmp"));
  RunResult run = Tarnex({"-r", "90", "in.bmp"});
  EXPECT_EQ(run.status, 1) << Output(run);
  EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
  EXPECT_EQ(ReadFileBytes(Work("in.bmp")), before);
}

const std::string kOpen = "warning: Couldn't open input file: ";

const Refused kRefused[] = {
    // bmpsuite's bad set.
    {"badbitcount", "bmpsuite/b/badbitcount.bmp", "BMPs of 30000 bits per pixel are not supported"},
    {"badbitssize", "bmpsuite/b/badbitssize.bmp",
     "BMPs whose image size is beyond the end of the file are not supported"},
    {"baddens1", "bmpsuite/b/baddens1.bmp",
     "BMPs of more than 1000000 pixels per metre are not supported"},
    {"baddens2", "bmpsuite/b/baddens2.bmp",
     "BMPs of more than 1000000 pixels per metre are not supported"},
    {"badfilesize", "bmpsuite/b/badfilesize.bmp",
     "BMPs whose file size is beyond the end of the file are not supported"},
    {"badheadersize", "bmpsuite/b/badheadersize.bmp",
     "BMPs with a 66-byte info header are not supported"},
    {"badpalettesize", "bmpsuite/b/badpalettesize.bmp",
     "BMPs whose palette is beyond the end of the file are not supported"},
    {"badplanes", "bmpsuite/b/badplanes.bmp", "BMPs of 30000 planes are not supported"},
    {"badrle", "bmpsuite/b/badrle.bmp", kOpen},
    {"badwidth", "bmpsuite/b/badwidth.bmp", "BMPs of negative width are not supported"},
    {"pal8badindex", "bmpsuite/b/pal8badindex.bmp",
     "BMPs with pixels beyond their palette are not supported"},
    {"reallybig", "bmpsuite/b/reallybig.bmp", "more than the limit of"},
    {"rletopdown", "bmpsuite/b/rletopdown.bmp", "compressed top-down BMPs are not supported"},
    {"shortfile", "bmpsuite/b/shortfile.bmp", kOpen},
    // The kinds of BMP in the questionable set that Tarnex does not read.
    {"pal2", "bmpsuite/q/pal2.bmp", "BMPs of 2 bits per pixel are not supported"},
    {"rgb24jpeg", "bmpsuite/q/rgb24jpeg.bmp", "JPEG-compressed BMPs are not supported"},
    {"rgb24png", "bmpsuite/q/rgb24png.bmp", "PNG-compressed BMPs are not supported"},
};

INSTANTIATE_TEST_SUITE_P(Files, TarnexSuiteRefusal, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<Refused> &info) {
                           return std::string(info.param.name);
                         });

}  // namespace
