// The Windows Tarnex.exe against the Linux Tarnex: the same pipelines on the
// same pictures give the same files, byte for byte. Runs where the process
// tests run against Tarnex.exe (wine.h); the Linux build alone has nothing
// to compare with.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pictures.h"
#include "run.h"
#include "tarnex.h"
#include "wine.h"

namespace {


struct Case {
  const char *input;
  FREE_IMAGE_FORMAT format;
  Args options;
  const char *output;
};

TEST(TarnexWindows, SavesWhatTheLinuxTarnexSaves) {
  if (!TestingWindows()) GTEST_SKIP() << "no Windows Tarnex.exe to compare with";
  const Case cases[] = {
      {"in.jpg", FIF_JPEG, {}, "out.jpg"},
      {"in.jpg", FIF_JPEG, {"-oq", "50"}, "out.jpg"},
      // Resized before it is turned.
      {"in.jpg", FIF_JPEG, {"-r", "90", "-w", "400"}, "out.jpg"},
      // Decoded at half and a quarter of its size.
      {"in.jpg", FIF_JPEG, {"-w", "300"}, "out.png"},
      {"in.jpg", FIF_JPEG, {"-fh", "-h", "100"}, "out.jpg"},
      {"in.png", FIF_PNG, {}, "out.png"},
      // B-spline resampling and an arbitrary angle: floating-point work.
      {"in.png", FIF_PNG, {"-wh", "283", "273"}, "out.png"},
      {"in.png", FIF_PNG, {"-r", "33.3"}, "out.png"},
      {"in.jpg", FIF_JPEG, {"-r", "-12.5", "-h", "250"}, "out.jpg"},
      {"in.bmp", FIF_BMP, {"-c", "10", "20", "300", "200", "-fh", "-fv"}, "out.bmp"},
      {"in.bmp", FIF_BMP, {"-h", "100"}, "out.png"},
      // TurboJPEG's own transforms, of the same libjpeg-turbo.
      {"in.jpg", FIF_JPEG, {"-lossless", "-r", "90"}, "out.jpg"},
      {"in.jpg", FIF_JPEG, {"-lossless", "-r", "90", "-fv"}, "out.jpg"},
      {"in.jpg", FIF_JPEG, {"-lossless", "-c", "16", "16", "320", "240", "-fh", "-r", "90"},
       "out.jpg"},
  };
  for (const Case &c : cases) {
    std::string shown = c.input;
    for (const std::string &option : c.options) shown += " " + option;
    SCOPED_TRACE(shown);
    std::string bytes[2];
    for (int windows = 0; windows < 2; windows++) {
      TempFolder work;
      WritePatternPicture(work / c.input, c.format, 800, 600);
      Args args = c.options;
      args.insert(args.end(), {"-o", c.output, c.input});
      std::map<std::string, std::string> env{{"APPDATA", work.path()},
                                             {"TEMP", work.path()}};
      RunResult result = windows ? RunProgram(TARNEX_EXE, args, env, work.path())
                                 : RunLinuxProgram(TARNEX_EXE, args, env, work.path());
      EXPECT_EQ(result.status, 0) << Output(result) << "\n" << (windows ? "Windows" : "Linux");
      EXPECT_EQ(result.err, "") << (windows ? "Windows" : "Linux");
      bytes[windows] = ReadFileBytes(work / c.output);
    }
    EXPECT_FALSE(bytes[0].empty());
    EXPECT_TRUE(bytes[0] == bytes[1]) << "the Windows output differs from the Linux one";
  }
}

// Tarnex.com, the console program beside Tarnex.exe that cmd.exe and
// PowerShell find first by name: it runs Tarnex.exe with the same command
// line, waits for it and ends with its status, its messages on the same
// standard error.
TEST(TarnexWindows, ConsoleCompanionEndsWithTarnexsStatus) {
  if (!TestingWindows()) GTEST_SKIP() << "Tarnex.com is Windows' alone";
  std::string companion =
      (std::filesystem::path(WindowsTarnexExe()).parent_path() / "Tarnex.com").string();
  ASSERT_TRUE(std::filesystem::is_regular_file(companion)) << companion;
  struct Run {
    Args args;
    int status;
    std::string message;
  };
  const Run runs[] = {
      {{"-fh", "in.png"}, 0, ""},
      {{"-fh", "-o", "Ausgabe 出力.png", "in.png"}, 0, ""},
      {{"-fh", "missing.jpg"}, 1, "Couldn't open input file: missing.jpg - not found"},
      {{"-bogus", "in.png"}, 1, ""},  // the usage text
  };
  for (const Run &c : runs) {
    std::string shown;
    for (const std::string &arg : c.args) shown += " " + arg;
    SCOPED_TRACE(shown);
    TempFolder work;
    WritePatternPicture(work / "in.png", FIF_PNG, 40, 30);
    std::map<std::string, std::string> env{{"APPDATA", work.path()}, {"TEMP", work.path()}};
    RunResult result = RunProgram(companion, c.args, env, work.path());
    EXPECT_EQ(result.status, c.status) << Output(result);
    if (!c.message.empty()) {
      EXPECT_EQ(result.err, Warning(c.message));
    }
    if (c.status == 0) {
      EXPECT_EQ(result.err, "");
      std::string saved = c.args.size() == 2 ? "in.png" : "Ausgabe 出力.png";
      EXPECT_EQ(LoadedPicture(work / saved).At(0, 0), PatternColour(39, 0)) << "not flipped";
    } else {
      EXPECT_NE(result.err, "") << "Tarnex.exe's message";
    }
  }
}

}  // namespace
