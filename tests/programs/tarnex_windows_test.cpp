// The Windows Tarnex.exe against the Linux Tarnex: the same pipelines on the
// same pictures give the same files, byte for byte. Runs where the process
// tests run against Tarnex.exe (wine.h); the Linux build alone has nothing
// to compare with.
#include <gtest/gtest.h>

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

}  // namespace
