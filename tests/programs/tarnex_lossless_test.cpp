// -lossless: quarter turns, flips and crops on a JPEG's coded blocks. The
// JPEGs are cjpeg's (libjpeg-turbo) in each subsampling, progressive and
// with restart markers; jpegtran, libjpeg-turbo's own lossless tool, is the
// oracle of what an exact change decodes to. Every result is decoded by
// Tarnex itself (FreeImage) and compared with the input decoded and changed
// the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "pictures.h"
#include "run.h"
#include "tarnex.h"
#include "casename.h"

namespace {

constexpr char kImageMagick[] = "/usr/bin/convert";
constexpr char kCjpeg[] = "/usr/bin/cjpeg";
constexpr char kJpegtran[] = "/usr/bin/jpegtran";
constexpr char kExifTool[] = "/usr/bin/exiftool";

// Blocks that are turned or flipped exactly still decode a little otherwise
// than the decoded picture turned or flipped: the decoder's inverse DCT and
// colour conversion round rows and columns, and odd and even columns,
// differently. Up to this many levels of 255 (measured: 2 for 4:4:4, 4 for
// 4:2:2); greyscale flips decode exactly.
constexpr int kRoundingLevels = 4;

RunResult RunChecked(const std::string &program, const Args &args) {
  RunResult run = RunLinuxProgram(program, args, {});
  if (run.status != 0) throw std::runtime_error(program + ": " + run.err);
  return run;
}

struct Kind {
  const char *name;
  Args cjpeg;  // cjpeg's options
  int block_width, block_height;
  bool grey;
  bool Subsampled() const { return block_width > 8 || block_height > 8; }
};

const Kind kKinds[] = {
    {"444", {"-sample", "1x1"}, 8, 8, false},
    {"422", {"-sample", "2x1"}, 16, 8, false},
    {"420", {"-sample", "2x2"}, 16, 16, false},
    {"Grey", {"-grayscale"}, 8, 8, true},
    {"Progressive420", {"-sample", "2x2", "-progressive"}, 16, 16, false},
    {"Restarts420", {"-sample", "2x2", "-restart", "1"}, 16, 16, false},
};

struct Sides {
  const char *name;
  int width, height;
};

// Multiples of every block size, and of none.
const Sides kSides[] = {{"OnGrid", 64, 48}, {"OffGrid", 61, 45}};

struct Change {
  const char *name;
  Args tarnex;                  // the options after -lossless
  std::vector<Args> jpegtran;   // the same change in jpegtran's steps
  const char *described;        // as a refusal names the turn
  bool width_moved, height_moved;  // edges that must end on whole blocks
  int crop_left = -1, crop_top = -1;  // a crop's corner, or none
  int crop_width = 0, crop_height = 0;
  bool transposes = false;
  // A crop of the turned picture, whose corner in the stored picture the
  // row gives for the sides on the grid only.
  bool on_grid_only = false;
};

const Change kChanges[] = {
    {"Rotate90", {"-r", "90"}, {{"-rotate", "270"}}, "turned by 90 degrees", true, false,
     -1, -1, 0, 0, true},
    {"RotateMinus90", {"-r", "-90"}, {{"-rotate", "90"}}, "turned by 270 degrees", false, true,
     -1, -1, 0, 0, true},
    {"Rotate180", {"-r", "180"}, {{"-rotate", "180"}}, "turned by 180 degrees", true, true},
    {"Rotate450", {"-r", "450"}, {{"-rotate", "270"}}, "turned by 90 degrees", true, false,
     -1, -1, 0, 0, true},
    {"FlipH", {"-fh"}, {{"-flip", "horizontal"}}, "flipped horizontally", true, false},
    {"FlipV", {"-FV"}, {{"-flip", "vertical"}}, "flipped vertically", false, true},
    // A quarter turn, a flip and a half turn: one transpose, exact on any sides.
    {"TurnFlipTurn", {"-r", "90", "-fh", "-r", "180"}, {{"-transpose"}}, "", false, false,
     -1, -1, 0, 0, true},
    // Two flips are none: the file stays as it was.
    {"FlipTwice", {"-fh", "-fh"}, {}, "", false, false},
    {"CropOnGrid", {"-c", "16", "16", "32", "16"}, {{"-crop", "32x16+16+16"}}, "", false,
     false, 16, 16, 32, 16},
    {"CropThenTurn", {"-c", "16", "16", "32", "16", "-r", "90"},
     {{"-crop", "32x16+16+16"}, {"-rotate", "270"}}, "turned by 90 degrees", true, false,
     16, 16, 32, 16, true},
    {"CropOffGrid", {"-c", "8", "8", "24", "24"}, {{"-crop", "24x24+8+8"}}, "", false, false,
     8, 8, 24, 24},
    // A corner on the grid one way only: its left side on every kind's, its
    // top on 8 (refused where blocks are 16 high), and the other way round
    // (refused where they are 16 wide).
    {"CropTopOffGrid", {"-c", "16", "8", "32", "24"}, {{"-crop", "32x24+16+8"}}, "", false,
     false, 16, 8, 32, 24},
    {"CropLeftOffGrid", {"-c", "8", "16", "32", "16"}, {{"-crop", "32x16+8+16"}}, "", false,
     false, 8, 16, 32, 16},
    // The crop of the turned picture is (16, 0) 32 x 16 of the stored one.
    {"TurnThenCrop", {"-r", "90", "-c", "0", "16", "16", "32"},
     {{"-rotate", "270"}, {"-crop", "16x32+0+16"}}, "turned by 90 degrees", true, false,
     16, 0, 32, 16, true, true},
    // Sides on the grid of 8 but not of 16: a crop whose turn the subsampled
    // kinds refuse on any picture.
    {"CropThenHalfTurn", {"-c", "16", "16", "40", "24", "-r", "180"},
     {{"-crop", "40x24+16+16"}, {"-rotate", "180"}}, "turned by 180 degrees", true, true,
     16, 16, 40, 24},
};

// The crop that a refused turn names, of the picture as the crop before it
// left it: its moved sides cut to whole blocks from its right and bottom.
Args CropAllowing(const Kind &kind, int width, int height, bool width_moved,
                  bool height_moved) {
  if (width_moved) width -= width % kind.block_width;
  if (height_moved) height -= height % kind.block_height;
  return {"-c", "0", "0", std::to_string(width), std::to_string(height)};
}

std::string Words(const Args &args) {
  std::string words;
  for (const std::string &arg : args) words += (words.empty() ? "" : " ") + arg;
  return words;
}

std::string TurnWhy(const Kind &kind, bool width, bool height) {
  std::string bw = std::to_string(kind.block_width), bh = std::to_string(kind.block_height);
  if (width && height && bw == bh) return "its width and height are not multiples of " + bw;
  if (width && height) {
    return "its width is not a multiple of " + bw + " and its height not a multiple of " + bh;
  }
  if (width) return "its width is not a multiple of " + bw;
  return "its height is not a multiple of " + bh;
}

// The refusal the change meets on the kind and sides, or "", and for a
// refused turn the crop it names.
std::string Refusal(const Kind &kind, const Sides &sides, const Change &change,
                    Args &crop) {
  std::string picture = std::to_string(sides.width) + " x " + std::to_string(sides.height);
  if (change.crop_left >= 0 &&
      (change.crop_left % kind.block_width != 0 || change.crop_top % kind.block_height != 0)) {
    return "-lossless: a " + picture + " picture can't be cropped at " +
           std::to_string(change.crop_left) + ", " + std::to_string(change.crop_top) +
           " without re-encoding: the left side must be a multiple of " +
           std::to_string(kind.block_width) + " and the top a multiple of " +
           std::to_string(kind.block_height);
  }
  int width = change.crop_left >= 0 ? change.crop_width : sides.width;
  int height = change.crop_left >= 0 ? change.crop_height : sides.height;
  bool w = change.width_moved && width % kind.block_width != 0;
  bool h = change.height_moved && height % kind.block_height != 0;
  if (!w && !h) return "";
  crop = CropAllowing(kind, width, height, w, h);
  return "-lossless: a " + std::to_string(width) + " x " + std::to_string(height) +
         " picture can't be " + change.described + " without re-encoding: " +
         TurnWhy(kind, w, h) + " (a crop first, " + Words(crop) + ", allows it)";
}

// The options with a crop put in after the crop they begin with, if any,
// before the turns and flips.
Args WithCropBeforeTurn(Args options, const Args &crop) {
  size_t at = !options.empty() && options[0] == "-c" ? 5 : 0;
  options.insert(options.begin() + static_cast<std::ptrdiff_t>(at), crop.begin(), crop.end());
  return options;
}

// The largest difference of a channel between two decoded pictures of the
// same sides, of 255, leaving out the pixels within border of the edges; -1
// when the sides differ.
int LargestDifference(const std::string &a, const std::string &b, int border = 0) {
  LoadedPicture first(a), second(b);
  if (!first.loaded() || !second.loaded()) throw std::runtime_error("no picture: " + a + ", " + b);
  if (first.width() != second.width() || first.height() != second.height()) return -1;
  int largest = 0;
  for (int y = border; y < first.height() - border; y++) {
    for (int x = border; x < first.width() - border; x++) {
      for (int shift : {16, 8, 0}) {
        int d = std::abs(int(first.At(x, y) >> shift & 0xFF) - int(second.At(x, y) >> shift & 0xFF));
        largest = std::max(largest, d);
      }
    }
  }
  return largest;
}

bool IsProgressive(const std::string &jpeg) {
  return jpeg.find("\xFF\xC2") != std::string::npos;
}

void PrintTo(const Kind &kind, std::ostream *out) { *out << kind.name; }

class TarnexLossless : public ::testing::Test, public TarnexFolders {
 protected:
  // A cjpeg JPEG of a plasma picture at name in the work folder.
  std::string MakeJpeg(const std::string &name, const Kind &kind, int width, int height) {
    std::string pixels = Work(name + ".ppm");
    RunChecked(kImageMagick, {"-size", std::to_string(width) + "x" + std::to_string(height),
                              "-seed", "7", "plasma:fractal", pixels});
    Args args = kind.cjpeg;
    args.insert(args.end(), {"-quality", "90", "-outfile", Work(name), pixels});
    RunChecked(kCjpeg, args);
    std::remove(pixels.c_str());
    return Work(name);
  }

  // Tarnex's decoding of a JPEG, changed by options, as a PNG.
  std::string Decoded(const std::string &jpeg, Args options, const std::string &png) {
    options.insert(options.end(), {"-o", NativePath(Work(png)), NativePath(jpeg)});
    RunResult run = Tarnex(options);
    if (run.status != 0) throw std::runtime_error("Tarnex: " + run.err);
    return Work(png);
  }

  // That out.jpg, made by -lossless with options from the input, has its
  // progressive coding and decodes to the pixels that jpegtran's steps
  // give, exactly, and to those of the decoding path's same options but for
  // the decoder's rounding (where rounds is set), and at the edges of a crop
  // of subsampled colours: the decoder's upsampling blends the colours of
  // the edge pixels with their neighbours, which a cut picture no longer has.
  void ExpectExactChange(const std::string &input, const Args &options,
                         const std::vector<Args> &jpegtran, const Kind &kind, bool rounds,
                         bool cropped) {
    std::string output = Work("out.jpg");
    EXPECT_EQ(IsProgressive(ReadFileBytes(output)), IsProgressive(ReadFileBytes(input)));
    std::string expected = Jpegtran(input, jpegtran, "jpegtran");
    std::string got = Decoded(output, {}, "out.png");
    EXPECT_EQ(LargestDifference(got, Decoded(expected, {}, "jpegtran.png")), 0);
    std::string changed = Decoded(input, options, "changed.png");
    int border = cropped && kind.Subsampled() ? 1 : 0;
    int difference = LargestDifference(got, changed, border);
    EXPECT_GE(difference, 0) << "sides differ";
    EXPECT_LE(difference, rounds ? kRoundingLevels : 0);
  }

  // jpegtran's steps, one after another, from jpeg into name.
  std::string Jpegtran(const std::string &jpeg, const std::vector<Args> &steps,
                       const std::string &name) {
    std::string from = jpeg;
    for (size_t i = 0; i < steps.size(); i++) {
      std::string to = Work(name + std::to_string(i) + ".jpg");
      Args args = {"-perfect", "-copy", "all"};
      args.insert(args.end(), steps[i].begin(), steps[i].end());
      args.insert(args.end(), {"-outfile", to, from});
      RunChecked(kJpegtran, args);
      from = to;
    }
    return from;
  }
};

class TarnexLosslessKinds : public TarnexLossless,
                            public ::testing::WithParamInterface<Kind> {};

TEST_P(TarnexLosslessKinds, EveryChangeIsExactOrRefused) {
  const Kind &kind = GetParam();
  {
    for (const Sides &sides : kSides) {
      std::string input = MakeJpeg("in.jpg", kind, sides.width, sides.height);
      std::string before = ReadFileBytes(input);
      for (const Change &change : kChanges) {
        if (change.on_grid_only && sides.width != kSides[0].width) continue;
        SCOPED_TRACE(std::string(kind.name) + " " + sides.name + " " + change.name);
        std::string output = Work("out.jpg");
        std::remove(output.c_str());
        std::set<std::string> files = Files();
        Args args = {"-lossless"};
        args.insert(args.end(), change.tarnex.begin(), change.tarnex.end());
        args.insert(args.end(), {"-o", "out.jpg", "in.jpg"});
        RunResult run = Tarnex(args);
        EXPECT_EQ(ReadFileBytes(input), before);
        Args crop;
        std::string refusal = Refusal(kind, sides, change, crop);
        if (refusal.empty()) {
          ASSERT_EQ(run.status, 0) << Output(run);
          EXPECT_EQ(run.err, "");
          if (change.jpegtran.empty()) {
            EXPECT_EQ(ReadFileBytes(output), before);
          }
          ExpectExactChange(input, change.tarnex, change.jpegtran, kind,
                            change.transposes || !kind.grey, change.crop_left >= 0);
          continue;
        }
        EXPECT_EQ(run.status, 1) << Output(run);
        EXPECT_EQ(run.err, Warning(refusal));
        EXPECT_EQ(Files(), files);  // nothing written, no temporary file
        if (crop.empty()) continue;  // a crop off the grid names none
        // The crop a refused turn names, given before the turn, allows it.
        SCOPED_TRACE(Words(crop));
        Args cropped = WithCropBeforeTurn(change.tarnex, crop);
        args = {"-lossless"};
        args.insert(args.end(), cropped.begin(), cropped.end());
        args.insert(args.end(), {"-o", "out.jpg", "in.jpg"});
        run = Tarnex(args);
        ASSERT_EQ(run.status, 0) << Output(run);
        EXPECT_EQ(run.err, "");
        std::vector<Args> steps = change.jpegtran;
        steps.insert(steps.begin() + (change.crop_left >= 0 ? 1 : 0),
                     {"-crop", crop[3] + "x" + crop[4] + "+0+0"});
        ExpectExactChange(input, cropped, steps, kind, change.transposes || !kind.grey, true);
      }
    }
  }
}

TEST_P(TarnexLosslessKinds, FourQuarterTurnsGiveThePixelsBack) {
  const Kind &kind = GetParam();
  {
    std::string input = MakeJpeg("in.jpg", kind, 64, 48);
    std::string decoded = Decoded(input, {}, "in.png");
    for (int turn = 0; turn < 4; turn++) {
      RunResult run = Tarnex({"-lossless", "-r", "90", "in.jpg"});
      ASSERT_EQ(run.status, 0) << Output(run);
    }
    EXPECT_EQ(LargestDifference(Decoded(input, {}, "back.png"), decoded), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, TarnexLosslessKinds, ::testing::ValuesIn(kKinds),
                         CaseName());

TEST_F(TarnexLossless, WhatCantBeDoneExactlyIsRefusedWithNothingWritten) {
  struct Case {
    const char *name;
    Args args;
    std::string message;
  };
  const std::string in = "in.jpg";
  std::vector<Case> cases = {
      {"OtherAngle",
       {"-lossless", "-r", "45", in},
       "-lossless: a 64 x 48 picture can't be turned by 45 degrees without re-encoding: "
       "only quarter turns keep its blocks whole"},
      {"Width",
       {"-lossless", "-w", "32", in},
       "-lossless: a 64 x 48 picture can't be resized (-w) without re-encoding"},
      {"HeightAfterTurn",
       {"-r", "90", "-LOSSLESS", "-h", "32", in},
       "-lossless: a 48 x 64 picture can't be resized (-h) without re-encoding"},
      {"Sides",
       {"-lossless", "-wh", "32", "32", in},
       "-lossless: a 64 x 48 picture can't be resized (-wh) without re-encoding"},
      {"Quality",
       {"-oq", "80", "-lossless", in},
       "-lossless: -oq can't be used: a lossless change keeps the picture's own quality"},
      {"PngOutput",
       {"-lossless", "-o", "out.png", in},
       "-lossless: out.png is not a JPEG name, and a lossless change saves a JPEG"},
      {"PngInput",
       {"-lossless", "in.png"},
       "-lossless: in.png is not a JPEG, and only a JPEG can be changed without re-encoding"},
      {"CropOutside",
       {"-lossless", "-c", "32", "0", "48", "16", in},
       "Couldn't crop picture: in.jpg"},
      {"CutShort", {"-lossless", "cut.jpg"}, "Couldn't open input file: cut.jpg - cut short"},
      {"NoJpeg",
       {"-lossless", "png.jpg"},
       "Couldn't open input file: png.jpg - not a JPEG picture"},
      {"PixelLimit",
       {"-lossless", "-r", "90", "huge.jpg"},
       "Input file huge.jpg is 60000 x 60000 pixels, more than the limit of 268435456 "
       "pixels"},
  };
  MakeJpeg(in, kKinds[2], 64, 48);
  std::string jpeg = ReadFileBytes(Work(in));
  WriteFileBytes(Work("cut.jpg"), jpeg.substr(0, jpeg.size() / 2));
  // The frame header's sides (after its length and precision) made larger.
  std::string huge = jpeg;
  size_t frame = huge.find("\xFF\xC0");
  ASSERT_NE(frame, std::string::npos);
  huge.replace(frame + 5, 4, "\xEA\x60\xEA\x60");  // 60000 x 60000
  WriteFileBytes(Work("huge.jpg"), huge);
  // 16384 x 16384 in 4:4:4: within the pixel limit, but its coefficients,
  // 2 bytes for each of 3 samples a pixel, held twice (the input's and the
  // result's), are beyond the byte limit, with the file and its result.
  MakeJpeg("large.jpg", kKinds[0], 64, 48);
  std::string large = ReadFileBytes(Work("large.jpg"));
  frame = large.find("\xFF\xC0");
  ASSERT_NE(frame, std::string::npos);
  large.replace(frame + 5, 4, std::string("\x40\x00\x40\x00", 4));
  WriteFileBytes(Work("large.jpg"), large);
  cases.push_back({"ByteLimit", {"-lossless", "large.jpg"},
                   "Input file large.jpg needs " +
                       std::to_string(2 * large.size() + 2 * 3 * 2 * 16384LL * 16384) +
                       " bytes for a lossless change of 16384 x 16384 pixels, more than the "
                       "limit of 1073741824 bytes"});
  // TurboJPEG's list of the segments it copies costs time that grows with
  // the square of their number: 80,000 tiny ones are refused before it reads
  // them (they would take seconds), with those the file had.
  std::string many = jpeg;
  std::string comment(
      "\xFF\xFE\x00\x04"
      "ab",
      6);
  std::string comments;
  for (int i = 0; i < 80000; i++) comments += comment;
  many.insert(2, comments);
  WriteFileBytes(Work("many.jpg"), many);
  size_t segments = 0;
  for (size_t at = 2; uint8_t(many[at + 1]) != 0xDA;
       at += 2 + (uint8_t(many[at + 2]) << 8 | uint8_t(many[at + 3]))) {
    int code = uint8_t(many[at + 1]);
    if ((code >= 0xE0 && code <= 0xEF) || code == 0xFE) segments++;
  }
  cases.push_back({"ManyTinySegments",
                   {"-lossless", "-r", "90", "many.jpg"},
                   "Input file many.jpg has " + std::to_string(segments) +
                       " APPn and COM segments, more than the limit of 1000 segments"});
  // Samplings that libjpeg decodes and TurboJPEG has no name for.
  for (const char *sampling : {"4x2", "3x1", "1x4"}) {
    std::string name = std::string("s") + sampling + ".jpg";
    MakeJpeg(name, Kind{sampling, {"-sample", sampling}, 0, 0, false}, 64, 48);
    cases.push_back({sampling, {"-lossless", "-r", "90", name},
                     "-lossless: " + name +
                         " has a chroma subsampling that TurboJPEG can't transform"});
  }
  WritePatternPicture(Work("in.png"), FIF_PNG, 8, 8);
  WritePatternPicture(Work("png.jpg"), FIF_PNG, 8, 8);
  std::set<std::string> files = Files();
  std::vector<std::string> contents;
  for (const std::string &name : files) contents.push_back(ReadFileBytes(Work(name)));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RunResult run = Tarnex(c.args);
    EXPECT_EQ(run.status, 1) << Output(run);
    EXPECT_EQ(run.err, Warning(c.message));
    EXPECT_EQ(Files(), files);
    size_t i = 0;
    for (const std::string &name : files) EXPECT_EQ(ReadFileBytes(Work(name)), contents[i++]) << name;
  }
}

// A photo stored sideways ("Rotate 90 CW") is stored upright, its blocks
// turned: Orientation 1, the EXIF sides of the turned picture, no stale
// thumbnail; its comment and other tags stay.
TEST_F(TarnexLossless, AnOrientedPhotoIsStoredUpright) {
  std::string input = MakeJpeg("in.jpg", kKinds[2], 64, 48);
  RunChecked(kExifTool, {"-q", "-overwrite_original", "-Orientation#=6",
                         "-ExifIFD:ExifImageWidth=64", "-ExifIFD:ExifImageHeight=48",
                         "-Artist=Tester", "-Comment=kept", input});
  std::string thumbnail = MakeJpeg("thumb.jpg", kKinds[0], 16, 8);
  RunChecked(kExifTool, {"-q", "-overwrite_original", "-ThumbnailImage<=" + thumbnail, input});
  std::string upright = Decoded(input, {}, "upright.png");  // the decoding path turns it
  RunResult run = Tarnex({"-lossless", "-o", "out.jpg", "in.jpg"});
  ASSERT_EQ(run.status, 0) << Output(run);
  RunResult tags = RunChecked(kExifTool, {"-T", "-f", "-n", "-Orientation", "-ExifImageWidth",
                                          "-ExifImageHeight", "-ThumbnailLength", "-Artist",
                                          "-Comment", Work("out.jpg")});
  EXPECT_EQ(tags.out, "1\t48\t64\t-\tTester\tkept\n");
  std::string expected = Jpegtran(input, {{"-rotate", "90"}}, "jpegtran");
  std::string got = Decoded(Work("out.jpg"), {}, "out.png");
  LoadedPicture picture(got);
  EXPECT_EQ(picture.width(), 48);
  EXPECT_EQ(picture.height(), 64);
  // jpegtran's turn carries the old tag on: decoded without it.
  RunChecked(kExifTool, {"-q", "-overwrite_original", "-Orientation#=1", expected});
  EXPECT_EQ(LargestDifference(got, Decoded(expected, {}, "jpegtran.png")), 0);
  int difference = LargestDifference(got, upright);
  EXPECT_GE(difference, 0);
  EXPECT_LE(difference, kRoundingLevels);
}

// A photo in each of the eight orientations, changed by -lossless with
// operations that cancel the turn its orientation asks for (the blocks stay
// where they are stored) and with none (the blocks are turned upright). In
// both, the result stands as the decoding path shows it, and its metadata
// says so: Orientation 1, the EXIF sides of the result, no stale thumbnail.
// Only orientation 1 left as it is gives the file back byte for byte.
struct Cancelling {
  const char *name;
  int orientation;
  Args options;  // after -lossless
};

void PrintTo(const Cancelling &row, std::ostream *out) { *out << row.name; }

const Cancelling kCancelling[] = {
    {"Normal", 1, {}},
    {"NormalTurnedFull", 1, {"-r", "360"}},
    {"Mirrored", 2, {}},
    {"MirroredFlippedBack", 2, {"-fh"}},
    {"UpsideDown", 3, {}},
    {"UpsideDownTurnedBack", 3, {"-r", "180"}},
    {"UpsideDownFlippedBothWays", 3, {"-fh", "-fv"}},
    {"FlippedVertically", 4, {}},
    {"FlippedVerticallyFlippedBack", 4, {"-fv"}},
    {"Transposed", 5, {}},
    {"TransposedBack", 5, {"-r", "90", "-fv"}},
    {"RotatedClockwise", 6, {}},
    {"RotatedClockwiseTurnedBack", 6, {"-r", "90"}},
    {"RotatedClockwiseTurnedBackTheLongWay", 6, {"-r", "-270"}},
    {"Transversed", 7, {}},
    {"TransversedBack", 7, {"-r", "270", "-fv"}},
    {"RotatedCounterClockwise", 8, {}},
    {"RotatedCounterClockwiseTurnedBack", 8, {"-r", "-90"}},
};

class TarnexLosslessOrientation : public TarnexLossless,
                                  public ::testing::WithParamInterface<Cancelling> {};

TEST_P(TarnexLosslessOrientation, StandsAsItDisplaysWithItsMetadataTrue) {
  const Cancelling &row = GetParam();
  std::string input = MakeJpeg("in.jpg", kKinds[2], 64, 48);
  std::string thumbnail = MakeJpeg("thumb.jpg", kKinds[0], 16, 8);
  RunChecked(kExifTool, {"-q", "-overwrite_original", "-n",
                         "-Orientation=" + std::to_string(row.orientation),
                         "-ExifIFD:ExifImageWidth=64", "-ExifIFD:ExifImageHeight=48",
                         "-Artist=Tester", "-ThumbnailImage<=" + thumbnail, input});
  std::string before = ReadFileBytes(input);
  Args args = {"-lossless"};
  args.insert(args.end(), row.options.begin(), row.options.end());
  args.insert(args.end(), {"-o", "out.jpg", "in.jpg"});
  RunResult run = Tarnex(args);
  ASSERT_EQ(run.status, 0) << Output(run);
  EXPECT_EQ(run.err, "");
  std::string output = Work("out.jpg");
  if (row.orientation == 1) {
    EXPECT_EQ(ReadFileBytes(output), before);
    return;
  }
  // The picture as the decoding path makes it of the same command.
  std::string expected = Decoded(input, row.options, "expected.png");
  LoadedPicture shown(expected);
  RunResult tags = RunChecked(kExifTool, {"-T", "-f", "-n", "-Orientation", "-ExifImageWidth",
                                          "-ExifImageHeight", "-ThumbnailLength", "-Artist",
                                          output});
  EXPECT_EQ(tags.out, "1\t" + std::to_string(shown.width()) + "\t" +
                          std::to_string(shown.height()) + "\t-\tTester\n");
  int difference = LargestDifference(Decoded(output, {}, "out.png"), expected);
  EXPECT_GE(difference, 0) << "sides differ";
  EXPECT_LE(difference, kRoundingLevels);
  if (row.options.empty()) return;
  // Cancelled: the blocks are those of the input, as stored.
  RunChecked(kExifTool, {"-q", "-overwrite_original", "-Orientation#=1", input});
  EXPECT_EQ(LargestDifference(Decoded(output, {}, "out.png"), Decoded(input, {}, "stored.png")),
            0);
}

INSTANTIATE_TEST_SUITE_P(Rows, TarnexLosslessOrientation, ::testing::ValuesIn(kCancelling),
                         [](const auto &row) { return std::string(row.param.name); });

// A refused turn of a photo stored turned names its crop as the photo
// displays (after the crop asked for, if any), and that crop, given before
// the turn, allows it: the result is the decoding path's picture of the
// same options. The photo is stored 61 x 45 in 4:2:0 (blocks of 16).
struct TurnRefused {
  const char *name;
  int orientation;
  Args options;         // after -lossless
  const char *message;  // the refusal
  Args crop;            // the crop it names
};

void PrintTo(const TurnRefused &row, std::ostream *out) { *out << row.name; }

const TurnRefused kTurnsRefused[] = {
    {"TransposedTurned", 5, {"-r", "90"},
     "a 61 x 45 picture can't be flipped vertically without re-encoding: its height is not a "
     "multiple of 16 (a crop first, -c 0 0 32 61, allows it)",
     {"-c", "0", "0", "32", "61"}},
    {"RotatedClockwise", 6, {},
     "a 61 x 45 picture can't be turned by 270 degrees without re-encoding: its height is not "
     "a multiple of 16 (a crop first, -c 13 0 32 61, allows it)",
     {"-c", "13", "0", "32", "61"}},
    {"RotatedClockwiseFlipped", 6, {"-fv"},
     "a 61 x 45 picture can't be turned by 90 degrees and flipped horizontally without "
     "re-encoding: its width and height are not multiples of 16 (a crop first, -c 13 0 32 48, "
     "allows it)",
     {"-c", "13", "0", "32", "48"}},
    {"Transversed", 7, {},
     "a 61 x 45 picture can't be turned by 90 degrees and flipped horizontally without "
     "re-encoding: its width and height are not multiples of 16 (a crop first, -c 13 13 32 48, "
     "allows it)",
     {"-c", "13", "13", "32", "48"}},
    {"RotatedCounterClockwise", 8, {},
     "a 61 x 45 picture can't be turned by 90 degrees without re-encoding: its width is not a "
     "multiple of 16 (a crop first, -c 0 13 45 48, allows it)",
     {"-c", "0", "13", "45", "48"}},
    {"RotatedCounterClockwiseTurned", 8, {"-r", "180"},
     "a 61 x 45 picture can't be turned by 270 degrees without re-encoding: its height is not "
     "a multiple of 16 (a crop first, -c 0 0 32 61, allows it)",
     {"-c", "0", "0", "32", "61"}},
    // The crop's corner is (16, 0) of the stored picture, on the grid.
    {"RotatedClockwiseCropped", 6, {"-c", "5", "16", "40", "40"},
     "a 40 x 40 picture can't be turned by 270 degrees without re-encoding: its height is not "
     "a multiple of 16 (a crop first, -c 8 0 32 40, allows it)",
     {"-c", "8", "0", "32", "40"}},
    {"RotatedClockwiseCroppedTurned", 6, {"-c", "5", "16", "40", "40", "-r", "180"},
     "a 40 x 40 picture can't be turned by 90 degrees without re-encoding: its width is not a "
     "multiple of 16 (a crop first, -c 0 0 40 32, allows it)",
     {"-c", "0", "0", "40", "32"}},
};

class TarnexLosslessTurnRefused : public TarnexLossless,
                                  public ::testing::WithParamInterface<TurnRefused> {};

TEST_P(TarnexLosslessTurnRefused, NamesTheCropThatAllowsIt) {
  const TurnRefused &row = GetParam();
  std::string input = MakeJpeg("in.jpg", kKinds[2], 61, 45);
  RunChecked(kExifTool, {"-q", "-overwrite_original", "-n",
                         "-Orientation=" + std::to_string(row.orientation), input});
  std::set<std::string> files = Files();
  Args args = {"-lossless"};
  args.insert(args.end(), row.options.begin(), row.options.end());
  args.insert(args.end(), {"-o", "out.jpg", "in.jpg"});
  RunResult run = Tarnex(args);
  EXPECT_EQ(run.status, 1) << Output(run);
  EXPECT_EQ(run.err, Warning(std::string("-lossless: ") + row.message));
  EXPECT_EQ(Files(), files);
  Args cropped = WithCropBeforeTurn(row.options, row.crop);
  args = {"-lossless"};
  args.insert(args.end(), cropped.begin(), cropped.end());
  args.insert(args.end(), {"-o", "out.jpg", "in.jpg"});
  run = Tarnex(args);
  ASSERT_EQ(run.status, 0) << Output(run);
  EXPECT_EQ(run.err, "");
  int difference = LargestDifference(Decoded(Work("out.jpg"), {}, "out.png"),
                                     Decoded(input, cropped, "expected.png"), 1);
  EXPECT_GE(difference, 0) << "sides differ";
  EXPECT_LE(difference, kRoundingLevels);
}

INSTANTIATE_TEST_SUITE_P(Rows, TarnexLosslessTurnRefused, ::testing::ValuesIn(kTurnsRefused),
                         [](const auto &row) { return std::string(row.param.name); });

}  // namespace
