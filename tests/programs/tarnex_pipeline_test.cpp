// The fix pipeline as a user meets it: the built Tarnex run on pictures that
// the tests make, the results read back with FreeImage.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pictures.h"
#include "run.h"
#include "tarnex.h"
#include "wine.h"

namespace fs = std::filesystem;

namespace {

// Runs the built Tarnex on pictures whose colour at each position is known, and judges it from
// outside: exit status, error text, the files left in the work folder and the pictures read back.
// A test writes its input, passes the options with the input path last, then checks the RunResult
// and the folder. Exact pixel checks go through a SourceOf function, which maps a result position
// back to the pattern, so no reference pictures are stored. Cases in one table share a work
// folder, so each case must renew what it changes or show that nothing changed.
constexpr int kWidth = 800;
constexpr int kHeight = 600;
// The last column and row, 799 and 599. Mirroring is kRight - x, which swaps columns 0 and 799.
constexpr int kRight = kWidth - 1;
constexpr int kBottom = kHeight - 1;
// Compares only the beginning of the text, so the option list that follows may change without
// breaking the tests.
bool ShowsUsage(const std::string &err) {
  return err.starts_with(kCaption + "Usage:\nTarnex [opt(s)] filename.jpg\n");
}

// Takes the options by value, so the caller's list stays usable, and puts the input last, where
// Tarnex looks for it.
Args Joined(Args options, const std::string &input) {
  options.push_back(input);
  return options;
}

// Brackets keep argument borders visible in a failure trace: {"-r", "90"} becomes "Tarnex [-r]
// [90]".
std::string Show(const Args &args) {
  std::string shown = "Tarnex";
  for (const std::string &arg : args) shown += " [" + arg + "]";
  return shown;
}

// Where the pixel (x, y) of a result came from in the 800 x 600 pattern.
using SourceOf = std::function<std::pair<int, int>(int x, int y)>;

const SourceOf kSame = [](int x, int y) { return std::pair{x, y}; };

// Googletest builds a new fixture object for each test, while the cases looped over inside one
// test share the same object and its work folder.
class TarnexPipeline : public ::testing::Test, public TarnexFolders {
 protected:
  // The format is passed separately from the name, so a test can pair an unusual ending such as
  // "IN.PNG" with real PNG data.
  void MakePicture(const std::string &name, FREE_IMAGE_FORMAT format = FIF_PNG,
                   bool with_alpha = false) const {
    WritePatternPicture(Work(name), format, kWidth, kHeight, with_alpha);
  }

  fs::perms Permissions(const std::string &name) const {
    return fs::status(Work(name)).permissions();
  }

  // Runs the options on a fresh in.png, saved over itself: a quiet success
  // that leaves no other file.
  void ExpectFixedInPlace(const Args &options) const {
    // Written anew on each call. Otherwise a second case would work on the first one's cropped or
    // turned result.
    MakePicture("in.png");
    RunResult result = Tarnex(Joined(options, "in.png"));
    EXPECT_EQ(result.status, 0) << Output(result);
    EXPECT_EQ(result.err, "");
    // Comparing the whole set also catches a temporary file left beside the picture.
    EXPECT_EQ(Files(), std::set<std::string>{"in.png"});
  }

  // Checks size, format and every pixel of a lossless result.
  void ExpectPattern(const std::string &name, FREE_IMAGE_FORMAT format,
                     int width, int height, const SourceOf &source) const {
    LoadedPicture picture(Work(name));
    // A fatal check in a helper leaves only the helper: the calling test goes on with its next
    // case.
    ASSERT_TRUE(picture.loaded()) << name;
    EXPECT_EQ(picture.format(), format) << name;
    // Size mismatches are fatal because the loops below read every position of the expected size,
    // which a smaller picture would not have.
    ASSERT_EQ(picture.width(), width) << name;
    ASSERT_EQ(picture.height(), height) << name;
    int wrong = 0;
    for (int y = 0; y < height; y++) {
      for (int x = 0; x < width; x++) {
        auto [from_x, from_y] = source(x, y);
        Rgb expected = PatternColour(from_x, from_y);
        // The count goes up at each wrong pixel, but only the first three are reported, so a
        // wholly wrong picture does not print 480000 messages.
        if (picture.At(x, y) != expected && wrong++ < 3) {
          // Colours are shown in hexadecimal; the stream is set back to decimal for the source
          // position.
          ADD_FAILURE() << name << " pixel (" << x << ", " << y << ") is "
                        << std::hex << picture.At(x, y) << ", expected "
                        << expected << " from (" << std::dec << from_x << ", "
                        << from_y << ")";
        }
      }
    }
    EXPECT_EQ(wrong, 0) << name;
  }

};

TEST_F(TarnexPipeline, InputAloneIsSavedOverItself) {
  ExpectFixedInPlace({});
  ExpectPattern("in.png", FIF_PNG, kWidth, kHeight, kSame);
}

TEST_F(TarnexPipeline, OperationsMovePixelsWhereTheyBelong) {
  struct Case {
    Args options;
    int width;
    int height;
    SourceOf source;
  };
  // FreeImage turns a positive angle counter-clockwise.
  const SourceOf quarter_turn = [](int x, int y) {
    // The result is 600 wide and 800 high. Its top left (0, 0) comes from (799, 0), the source's
    // top right, and its bottom left (0, 799) from (0, 0).
    return std::pair{kRight - y, x};
  };
  const SourceOf half_turn = [](int x, int y) {
    // The result's (0, 0) comes from (799, 599). Two quarter turns and the two flips together must
    // both give this.
    return std::pair{kRight - x, kBottom - y};
  };
  // 450 is 360 + 90 and -270 is 90 - 360, so both must equal a plain quarter turn. The huge angle
  // is 2^59 turns of 360 degrees and has an exact double value. In the crop with a flip, columns
  // 10 to 109 are kept, so result column 0 comes from 109.
  const Case cases[] = {
      {{"-c", "10", "20", "100", "50"}, 100, 50,
       [](int x, int y) { return std::pair{10 + x, 20 + y}; }},
      {{"-r", "90"}, kHeight, kWidth, quarter_turn},
      {{"-r", "450"}, kHeight, kWidth, quarter_turn},
      {{"-r", "-270"}, kHeight, kWidth, quarter_turn},
      {{"-r", "90", "-r", "90"}, kWidth, kHeight, half_turn},
      // 45 * 2^62 degrees, a whole number of turns.
      {{"-r", "207525870829232455680"}, kWidth, kHeight, kSame},
      {{"-fh"}, kWidth, kHeight,
       [](int x, int y) { return std::pair{kRight - x, y}; }},
      {{"-fv"}, kWidth, kHeight,
       [](int x, int y) { return std::pair{x, kBottom - y}; }},
      {{"-FH", "-Fv"}, kWidth, kHeight, half_turn},
      // Applied in the order given: the flip works on the cropped picture.
      {{"-c", "10", "20", "100", "50", "-fh"}, 100, 50,
       [](int x, int y) { return std::pair{109 - x, 20 + y}; }},
      // "-o" as the next-to-last word reads the input path as its argument.
      {{"-fh", "-o", "in.png"}, kWidth, kHeight,
       [](int x, int y) { return std::pair{kRight - x, y}; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Show(c.options));
    // Must come before the pixel check, which reads the in.png that this run leaves.
    ExpectFixedInPlace(c.options);
    ExpectPattern("in.png", FIF_PNG, c.width, c.height, c.source);
  }
}

TEST_F(TarnexPipeline, ResizeKeepsTheMissingSideInProportion) {
  struct Case {
    Args options;
    int width;
    int height;
  };
  const Case cases[] = {
      {{"-w", "400"}, 400, 300},
      {{"-h", "300"}, 400, 300},
      {{"-w", "0"}, 170, 128},  // 800 * 128 / 600, truncated
      {{"-w", "-5"}, 170, 128},
      // A number is read up to its first character that is no digit.
      {{"-w", "1600px"}, 1600, 1200},
      {{"-h", "300px"}, 400, 300},
      {{"-wh", "640", "0"}, 640, 480},
      {{"-wh", "0", "300"}, 400, 300},
      {{"-wh", "0", "0"}, 170, 128},
      {{"-wh", "100", "50"}, 100, 50},
      // The second resize is in proportion to the first one's result.
      {{"-wh", "400", "300", "-h", "100"}, 133, 100},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Show(c.options));
    ExpectFixedInPlace(c.options);
    LoadedPicture picture(Work("in.png"));
    EXPECT_EQ(picture.format(), FIF_PNG);
    EXPECT_EQ(picture.width(), c.width);
    EXPECT_EQ(picture.height(), c.height);
  }
}

TEST_F(TarnexPipeline, RepeatedOutputKeepsTheLast) {
  MakePicture("in.png");
  std::string input = ReadFileBytes(Work("in.png"));
  RunResult result = Tarnex({"-o", "a.png", "-fh", "-o", "b.png", "in.png"});
  EXPECT_EQ(result.status, 0) << Output(result);
  EXPECT_EQ(result.err, "");
  // The absence of a.png shows that the earlier -o was replaced, not carried out as a save of its
  // own.
  EXPECT_EQ(Files(), (std::set<std::string>{"b.png", "in.png"}));
  // Compared inside EXPECT_TRUE so that a failure prints the short note instead of two pictures'
  // raw bytes.
  EXPECT_TRUE(ReadFileBytes(Work("in.png")) == input) << "in.png changed";
  ExpectPattern("b.png", FIF_PNG, kWidth, kHeight,
                [](int x, int y) { return std::pair{kRight - x, y}; });
}

TEST_F(TarnexPipeline, FormatFollowsTheEnding) {
  struct Case {
    std::string input;
    FREE_IMAGE_FORMAT input_format;
    Args options;
    std::string output;
    FREE_IMAGE_FORMAT output_format;
  };
  const Case cases[] = {
      {"IN.PNG", FIF_PNG, {}, "IN.PNG", FIF_PNG},
      {"in.PNG", FIF_PNG, {"-o", "out.bmp"}, "out.bmp", FIF_BMP},
      {"in.Bmp", FIF_BMP, {"-o", "out.png"}, "out.png", FIF_PNG},
      {"in.jpeg", FIF_JPEG, {}, "in.jpeg", FIF_JPEG},
      {"in.png", FIF_PNG, {"-o", "out.JPG"}, "out.JPG", FIF_JPEG},
      {"in.png", FIF_PNG, {"-o", "out.Jpeg"}, "out.Jpeg", FIF_JPEG},
      // One "*" stands for the picture's name without its ending.
      {"in.png", FIF_PNG, {"-o", "*.bmp"}, "in.bmp", FIF_BMP},
      {"in.png", FIF_PNG, {"-o", "small-*.JPG"}, "small-in.JPG", FIF_JPEG},
      // Names of exactly four characters.
      {".png", FIF_PNG, {}, ".png", FIF_PNG},
      {".jpg", FIF_JPEG, {"-o", ".bmp"}, ".bmp", FIF_BMP},
  };
  for (const Case &c : cases) {
    Args args = Joined(c.options, c.input);
    SCOPED_TRACE(Show(args));
    fs::remove_all(work_);
    fs::create_directory(work_);
    MakePicture(c.input, c.input_format);
    RunResult result = Tarnex(args);
    EXPECT_EQ(result.status, 0) << Output(result);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(Files(), (std::set<std::string>{c.input, c.output}));
    if (c.input_format != FIF_JPEG && c.output_format != FIF_JPEG) {
      ExpectPattern(c.output, c.output_format, kWidth, kHeight, kSame);
    } else {
      LoadedPicture picture(Work(c.output));
      EXPECT_EQ(picture.format(), c.output_format);
      EXPECT_EQ(picture.width(), kWidth);
      EXPECT_EQ(picture.height(), kHeight);
    }
  }
}

// A JPEG's EXIF data and colour profile come through every operation into a
// PNG as FreeImage's own functions, called directly, keep them; into a JPEG
// the profile's segments come whatever the operation (FreeImage's turns and
// resizes drop it), and the EXIF data as FreeImage keeps it.
TEST_F(TarnexPipeline, MetadataStaysAsFreeImageKeepsIt) {
  using Direct = std::function<FIBITMAP *(FIBITMAP *)>;
  struct Case {
    Args options;
    Direct direct;
  };
  auto flipped = [](BOOL (*flip)(FIBITMAP *)) {
    return [flip](FIBITMAP *bitmap) {
      FIBITMAP *copy = FreeImage_Clone(bitmap);
      flip(copy);
      return copy;
    };
  };
  const Case cases[] = {
      {{}, FreeImage_Clone},
      {{"-c", "10", "20", "100", "50"},
       [](FIBITMAP *bitmap) { return FreeImage_Copy(bitmap, 10, 20, 110, 70); }},
      {{"-r", "90"}, [](FIBITMAP *bitmap) { return FreeImage_Rotate(bitmap, 90, nullptr); }},
      {{"-r", "33"}, [](FIBITMAP *bitmap) { return FreeImage_Rotate(bitmap, 33, nullptr); }},
      {{"-fh"}, flipped(FreeImage_FlipHorizontal)},
      {{"-fv"}, flipped(FreeImage_FlipVertical)},
      {{"-w", "400"},
       [](FIBITMAP *bitmap) { return FreeImage_Rescale(bitmap, 400, 300, FILTER_BSPLINE); }},
  };
  WriteJpegWithMetadata(Work("meta.jpg"), kWidth, kHeight);
  LoadedPicture input(Work("meta.jpg"));
  ASSERT_TRUE(input.Metadata().starts_with("EXIF tags 1, ICC profile of 132 bytes"))
      << input.Metadata();
  FIBITMAP *original = FreeImage_Load(FIF_JPEG, Work("meta.jpg").c_str(), JPEG_ACCURATE);
  for (const Case &c : cases) {
    for (const std::string ending : {".jpg", ".png"}) {
      Args args = c.options;
      args.insert(args.end(), {"-o", "out" + ending, "meta.jpg"});
      SCOPED_TRACE(Show(args));
      RunResult result = Tarnex(args);
      EXPECT_EQ(result.status, 0) << Output(result);
      FIBITMAP *made = c.direct(original);
      FreeImage_Save(FreeImage_GetFIFFromFilename(ending.c_str()), made,
                     Work("direct" + ending).c_str(), 100);
      FreeImage_Unload(made);
      std::string expected = LoadedPicture(Work("direct" + ending)).Metadata();
      if (ending == ".jpg") {
        expected = expected.substr(0, expected.find(", ICC")) +
                   input.Metadata().substr(input.Metadata().find(", ICC"));
      }
      EXPECT_EQ(LoadedPicture(Work("out" + ending)).Metadata(), expected);
    }
  }
  FreeImage_Unload(original);
}

// Without -oq the file must equal the one made at quality 100 byte for byte, and quality 10 must
// give a smaller one.
TEST_F(TarnexPipeline, QualityReachesTheEncoder) {
  MakePicture("in.png");
  for (const Args &args : {Args{"-o", "default.jpg", "in.png"},
                           Args{"-oq", "100", "-o", "q100.jpg", "in.png"},
                           Args{"-oq", "10", "-o", "q10.jpg", "in.png"}}) {
    SCOPED_TRACE(Show(args));
    RunResult result = Tarnex(args);
    EXPECT_EQ(result.status, 0) << Output(result);
    EXPECT_EQ(result.err, "");
  }
  std::string best = ReadFileBytes(Work("q100.jpg"));
  EXPECT_TRUE(ReadFileBytes(Work("default.jpg")) == best);
  EXPECT_LT(ReadFileBytes(Work("q10.jpg")).size(), best.size());
}

// Every failure ends with a warning and status 1, and leaves every file as
// it was: nothing saved, no temporary file left behind.
TEST_F(TarnexPipeline, FailuresEndWithAMessageAndLoseNothing) {
  MakePicture("in.png");
  std::string picture = ReadFileBytes(Work("in.png"));
  MakePicture("in0.png");
  WriteFileBytes(Work("bad.png"), "no picture in here, only text");
  WriteFileBytes(Work("empty.jpg"), "");
  WriteFileBytes(Work("cut.png"), picture.substr(0, picture.size() / 2));
  WriteFileBytes(Work("png-inside.bmp"), picture);
  fs::create_directory(Work("dir.png"));
  struct Case {
    Args args;
    std::string message;
  };
  const Case cases[] = {
      {{"photo.gif"}, "Input file: photo.gif - must end in .jpg or .jpeg"},
      {{"png"}, "Input file: png - must end in .jpg or .jpeg"},
      {{"jpeg"}, "Input file: jpeg - must end in .jpg or .jpeg"},
      // The last word is the input path, even when it is an option word.
      {{"-fh", "-fv"}, "Input file: -fv - must end in .jpg or .jpeg"},
      // Options after the pictures: the command line is refused, and its
      // last word loaded first, as on a command line that can't be used.
      {{"in.png", "-r", "90"}, "Input file: 90 - must end in .jpg or .jpeg"},
      {{"missing.jpg"}, "Couldn't open input file: missing.jpg - not found"},
      // The input is loaded before any option is looked at.
      {{"-bogus", "missing.jpg"}, "Couldn't open input file: missing.jpg - not found"},
      {{"bad.png"}, "Couldn't open input file: bad.png - not a PNG picture"},
      {{"empty.jpg"}, "Couldn't open input file: empty.jpg - not a JPEG picture"},
      {{"cut.png"}, "Couldn't open input file: cut.png - cut short"},
      {{"png-inside.bmp"}, "Couldn't open input file: png-inside.bmp - not a BMP picture"},
      {{"dir.png"}, "Couldn't open input file: dir.png - a folder"},
      {{"-o", "out.gif", "in.png"}, "Save: file (out.gif) - must end in .jpg, .jpeg or .bmp"},
      {{"-c", "700", "500", "200", "200", "in.png"}, "Couldn't crop picture: in.png"},
      {{"-c", "0", "0", "0", "10", "in.png"}, "Couldn't crop picture: in.png"},
      // The input path is read as the height: 0.
      {{"-c", "1", "2", "3", "in0.png"}, "Couldn't crop picture: in0.png"},
      {{"-c", "2147483647", "0", "10", "10", "in.png"}, "Couldn't crop picture: in.png"},
      {{"-r", "nan(1)", "in.png"}, "Couldn't rotate picture: in.png"},
      {{"-r", "1e999", "in.png"}, "Couldn't rotate picture: in.png"},
      {{"-w", "1", "in.png"}, "Couldn't resize picture: in.png"},  // 1 x 0
      {{"-h", "2000000000", "in.png"}, "Couldn't resize picture: in.png"},
      {{"-fh", "-o", "nofolder/out.png", "in.png"},
       "Couldn't save output file: nofolder/out.png - not found"},
      {{"-o", "dir.png", "in.png"}, "Couldn't save output file: dir.png - a folder"},
  };
  std::set<std::string> files = Files();
  for (const Case &c : cases) {
    SCOPED_TRACE(Show(c.args));
    RunResult result = Tarnex(c.args);
    EXPECT_EQ(result.status, 1) << Output(result);
    EXPECT_EQ(result.err, Warning(c.message));
    EXPECT_EQ(Files(), files);
    EXPECT_TRUE(ReadFileBytes(Work("in.png")) == picture) << "in.png changed";
  }
}

// A 4-bit picture of odd width is mirrored through an 8-bit copy (64 MB
// here): in an address space that holds the picture and its save but not
// that copy, the flip fails, and nothing is saved.
TEST_F(TarnexPipeline, FlipWithoutMemoryForItsWorkingCopyKeepsThePicture) {
  if (TestingWindows()) GTEST_SKIP() << "an address-space limit of Linux";
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' shadow memory needs more address space than the limit";
#endif
  constexpr int kOddWidth = 8191, kTallHeight = 8192;
  std::string bmp(54, '\0');
  auto put = [&bmp](size_t at, uint32_t value) {
    for (int i = 0; i < 4; i++) bmp[at + i] = char(value >> (8 * i));
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put(10, 54 + 64);
  put(14, 40);
  put(18, kOddWidth);
  put(22, kTallHeight);
  put(26, 1 | 4 << 16);  // 1 plane, 4 bits per pixel
  put(46, 16);
  for (int i = 0; i < 16; i++) bmp += {char(i * 17), char(i * 17), char(i * 17), 0};
  for (int y = 0; y < kTallHeight; y++) {
    std::string row((kOddWidth * 4 + 31) / 32 * 4, '\0');
    row[y % 4000] = char(y % 255);
    bmp += row;
  }
  put(2, uint32_t(bmp.size()));
  WriteFileBytes(Work("in.bmp"), bmp);
  auto limited = [&](const std::string &flip) {
    return RunLinuxProgram("/usr/bin/prlimit", {"--as=" + std::to_string(105000 * 1024),
                                                TARNEX_EXE, flip, "in.bmp"},
                           env_, work_);
  };
  RunResult result = limited("-fh");
  EXPECT_EQ(result.status, 1) << Output(result);
  EXPECT_EQ(result.err, Warning("Out of memory"));
  EXPECT_TRUE(ReadFileBytes(Work("in.bmp")) == bmp) << "in.bmp changed";
  EXPECT_EQ(Files(), std::set<std::string>{"in.bmp"});
  // The limit leaves room for the picture and its save: a flip in place.
  result = limited("-fv");
  EXPECT_EQ(result.status, 0) << Output(result);
  EXPECT_EQ(result.err, "");
}

TEST_F(TarnexPipeline, UnusableCommandLinesShowUsageAndSaveNothing) {
  MakePicture("in.png");
  std::string picture = ReadFileBytes(Work("in.png"));
  const Args cases[] = {
      {},
      {"-x", "in.png"},
      {"-?", "in.png"},
      {"-fh", "-x", "in.png"},  // the flip is done, but not saved
      // Ending inside an option's arguments.
      {"-c", "1", "2", "in.png"},
      {"-wh", "in.png"},
      {"-fh", "-wh", "in.png"},
      {"-r", "90", "-c", "5", "in.png"},
      // A number argument that is empty or has no digit: an empty variable
      // in a script ("-w $W") makes no thumbnail of the photo.
      {"-w", "", "in.png"},
      {"-h", "abc", "in.png"},
      {"-wh", "640", "", "in.png"},
      {"-c", "0", "0", "x", "10", "in.png"},
      {"-oq", "", "in.png"},
      {"-r", "", "in.png"},
      {"-r", "nan", "in.png"},
      {"-r", "inf", "in.png"},
      {"-c", "1", "2", "3", "in.png"},  // the input read as a number
      // An option among several pictures: refused as an unknown word, the
      // last word loaded first.
      {"in.png", "-fh", "in.png"},
      {"in.png", "-x", "in.png"},
  };
  for (const Args &args : cases) {
    SCOPED_TRACE(Show(args));
    RunResult result = Tarnex(args);
    EXPECT_EQ(result.status, 1) << Output(result);
    EXPECT_TRUE(ShowsUsage(result.err)) << result.err;
    EXPECT_EQ(result.err.find("warning:"), std::string::npos);
    EXPECT_EQ(Files(), std::set<std::string>{"in.png"});
    EXPECT_TRUE(ReadFileBytes(Work("in.png")) == picture) << "in.png changed";
  }
}

TEST_F(TarnexPipeline, FailedEncodingKeepsTheOldTargetWhole) {
  // The JPEG encoder takes no side longer than 65500 pixels.
  WritePatternPicture(Work("long.png"), FIF_PNG, 65501, 1);
  // The old target need not be a picture; any known bytes show whether the failed save touched it.
  WriteFileBytes(Work("old.jpg"), "the old target");
  RunResult result = Tarnex({"-o", "old.jpg", "long.png"});
  EXPECT_EQ(result.status, 1) << Output(result);
  EXPECT_EQ(result.err, Warning("Couldn't save output file: old.jpg"));
  EXPECT_EQ(ReadFileBytes(Work("old.jpg")), "the old target");
  EXPECT_EQ(Files(), (std::set<std::string>{"long.png", "old.jpg"}));
}

TEST_F(TarnexPipeline, SavingKeepsTheTargetsPermissions) {
  if (TestingWindows()) GTEST_SKIP() << "Windows files have no permission bits";
  using fs::perms;
  struct Case {
    Args args;
    std::string target;
    perms mode;
  };
  // The modes are 0640 and 0604, one for a separate target and one for the input saved over
  // itself.
  const Case cases[] = {
      {{"-o", "out.png", "in.png"}, "out.png",
       perms::owner_read | perms::owner_write | perms::group_read},
      {{"-fv", "in.png"}, "in.png",
       perms::owner_read | perms::owner_write | perms::others_read},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Show(c.args));
    MakePicture("in.png");
    WriteFileBytes(Work("out.png"), "to be replaced");
    // Set after both files are written, so that the mode in place when Tarnex starts is exactly
    // the case's.
    fs::permissions(Work(c.target), c.mode);
    RunResult result = Tarnex(c.args);
    EXPECT_EQ(result.status, 0) << Output(result);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(Permissions(c.target), c.mode);
    LoadedPicture saved(Work(c.target));
    // out.png held plain text before, so a PNG there proves that the first case really replaced
    // it.
    EXPECT_EQ(saved.format(), FIF_PNG);
    EXPECT_EQ(Files(), (std::set<std::string>{"in.png", "out.png"}));
  }
}

// Root writes into read-only folders: as root, the case runs as a user
// without root's rights, to whom the folders are given.
TEST_F(TarnexPipeline, ReadOnlyFolderKeepsThePicture) {
  if (TestingWindows()) GTEST_SKIP() << "Wine maps no Linux folder permission to Windows";
  if (geteuid() == 0 && !CanRunAsOtherUser()) {
    GTEST_SKIP() << "root writes into read-only folders, and no user without an account may start programs here";
  }
  fs::create_directory(Work("locked"));
  MakePicture("locked/in.png");
  std::string picture = ReadFileBytes(Work("locked/in.png"));
  Args args{"-fh", "locked/in.png"};
  if (CanRunAsOtherUser()) {
    OpenTo(Spare());
    GiveTo(work_, Spare());
  }
  fs::permissions(Work("locked"), fs::perms::owner_read | fs::perms::owner_exec);
  RunResult result = CanRunAsOtherUser()
                         ? RunProgramAs(Spare(), TARNEX_EXE, args, env_, work_)
                         : Tarnex(args);
  fs::permissions(Work("locked"), fs::perms::owner_all);
  EXPECT_EQ(result.status, 1) << Output(result);
  EXPECT_EQ(result.err, Warning("Couldn't save output file: locked/in.png - no permission"));
  EXPECT_TRUE(ReadFileBytes(Work("locked/in.png")) == picture) << "locked/in.png changed";
  EXPECT_EQ(std::distance(fs::directory_iterator(Work("locked")),
                          fs::directory_iterator()),
            1);
}

}  // namespace
