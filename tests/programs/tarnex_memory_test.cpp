// The process limit behind the picture limits: a run that needs more memory
// than the process may take ends with "Out of memory", status 1, the input
// byte for byte as it was and no other file in its folder. No accepted
// picture needs Tarnex's own 5 GiB, so these cases run the test build with
// 256 MiB (tests/small-memory/Tarnex) on pictures well within the picture
// limits that need more than that; and the real Tarnex under a lower limit
// of the user's, which it keeps.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "pictures.h"
#include "platform.h"
#include "run.h"
#include "tarnex.h"
#include "tempfolder.h"
#include "wine.h"

namespace {

namespace fs = std::filesystem;

// A width x height BMP with an information header of info_size bytes (40,
// or 124 for a V5 header, which Tarnex rewrites in memory for FreeImage), all
// black: its pixels are a hole in the file, which takes no room on the disk.
// 24 bits per pixel, or 32 as bit fields (in the V5 header), which Tarnex
// decodes itself from the file's bytes.
void WriteBlackBmp(const std::string &path, int width, int height, uint32_t info_size,
                   uint32_t bits = 24) {
  auto le = [](uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; i++) out += static_cast<char>(value >> (8 * i));
    return out;
  };
  uint32_t row = (static_cast<uint32_t>(width) * bits / 8 + 3) / 4 * 4;
  uint32_t pixels = row * static_cast<uint32_t>(height);
  uint32_t offset = 14 + info_size;
  uint32_t compression = bits == 32 ? 3 : 0;
  std::string head = "BM" + le(offset + pixels, 4) + le(0, 4) + le(offset, 4) +
                     le(info_size, 4) + le(width, 4) + le(height, 4) + le(1, 2) + le(bits, 2) +
                     le(compression, 4) + le(pixels, 4) + le(2835, 4) + le(2835, 4) + le(0, 4) +
                     le(0, 4);
  if (compression == 3) head += le(0xFF0000, 4) + le(0xFF00, 4) + le(0xFF, 4);
  head.resize(offset, '\0');
  WriteFileBytes(path, head);
  fs::resize_file(path, offset + uint64_t{pixels});
}

// A progressive width x height JPEG of one grey: libjpeg's decoder holds
// all its coefficients.
void WriteProgressiveJpeg(const std::string &path, int width, int height) {
  FIBITMAP *bitmap = FreeImage_Allocate(width, height, 24);
  ASSERT_NE(bitmap, nullptr);
  for (int y = 0; y < height; y++) memset(FreeImage_GetScanLine(bitmap, y), 0x80, width * 3);
  EXPECT_TRUE(FreeImage_Save(FIF_JPEG, bitmap, path.c_str(), JPEG_PROGRESSIVE));
  FreeImage_Unload(bitmap);
}

// A width x height JPEG of noise, which the encoder can't make small: a
// save of it at quality 100 is nearly 3 bytes a pixel.
void WriteNoiseJpeg(const std::string &path, int width, int height) {
  FIBITMAP *bitmap = FreeImage_Allocate(width, height, 24);
  ASSERT_NE(bitmap, nullptr);
  uint32_t state = 1;
  for (int y = 0; y < height; y++) {
    BYTE *row = FreeImage_GetScanLine(bitmap, y);
    for (int x = 0; x < width * 3; x++) {
      state = state * 1664525u + 1013904223u;
      row[x] = static_cast<BYTE>(state >> 24);
    }
  }
  EXPECT_TRUE(FreeImage_Save(FIF_JPEG, bitmap, path.c_str(), 90));
  FreeImage_Unload(bitmap);
}

enum Kind { kUniform, kProgressive, kBmp, kV5Bmp, kV5BitFieldsBmp, kNoise };

struct Case {
  const char *name;
  const char *input;
  Kind kind;
  int width, height, bits;
  Args args;                // the input last
  bool user_limit = false;  // the real Tarnex, under the user's 200 MB
};

class SmallMemory : public TarnexFolders {
 public:
  RunResult Run(const Case &c) const {
    if (!c.user_limit) return RunProgram(TARNEX_SMALL_MEMORY_EXE, c.args, env_, work_);
    // A soft limit below Tarnex's own, the hard one unlimited: Tarnex
    // could raise it, and must not.
    Args args{"--as=200000000:unlimited", TARNEX_EXE};
    args.insert(args.end(), c.args.begin(), c.args.end());
    return RunProgram("/usr/bin/prlimit", args, env_, work_);
  }
};

TEST(TarnexMemory, BeyondTheProcessLimit) {
  if (!kPlatCanLimitMemory) {
    GTEST_SKIP() << "AddressSanitizer's shadow memory leaves no room for a limit of the "
                    "address space: a sanitizer build sets none";
  }
  if (TestingWindows()) GTEST_SKIP() << "Wine enforces no job's memory limit";
  // 256 MiB of pixels alone, or the picture and what an operation makes of
  // it; Tarnex itself takes about 20 MB of address space.
  const Case cases[] = {
      {"PNG load", "in.png", kUniform, 8192, 8192, 32, {"-fv", "in.png"}},
      {"JPEG load", "in.jpg", kUniform, 10000, 10000, 24, {"-fv", "in.jpg"}},
      // libjpeg's own allocation fails, inside FreeImage.
      {"progressive JPEG load", "in.jpg", kProgressive, 10000, 10000, 24, {"-fv", "in.jpg"}},
      // Decoded at an eighth of its sides, but through all its coefficients.
      {"progressive JPEG decoded reduced", "in.jpg", kProgressive, 10000, 10000, 24,
       {"-w", "1000", "in.jpg"}},
      {"BMP load", "in.bmp", kBmp, 10000, 10000, 24, {"-fv", "-o", "out.bmp", "in.bmp"}},
      // Its bytes in a std::string: operator new fails.
      {"BMP read rewritten", "in.bmp", kV5Bmp, 10000, 10000, 24, {"-fv", "in.bmp"}},
      // Its 156 MB of bytes held, its 117 MB bitmap then fails beside them
      // (but would fit without them).
      {"BMP decoded by Tarnex", "in.bmp", kV5BitFieldsBmp, 6500, 6000, 32, {"-fv", "in.bmp"}},
      {"quarter turn", "in.png", kUniform, 6000, 6000, 32, {"-r", "90", "in.png"}},
      {"turn by 45 degrees", "in.png", kUniform, 4096, 4096, 32,
       {"-r", "45", "-o", "out.png", "in.png"}},
      {"resize", "in.png", kUniform, 4096, 4096, 24, {"-wh", "10000", "10000", "in.png"}},
      {"conversion for a JPEG", "in.png", kUniform, 6000, 6000, 32, {"-o", "out.jpg", "in.png"}},
      {"-lossless turn", "in.jpg", kUniform, 10000, 10000, 24, {"-lossless", "-r", "90", "in.jpg"}},
      {"the user's lower limit", "in.png", kUniform, 8192, 8192, 32, {"-fv", "in.png"}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SmallMemory folders;
    std::string input = folders.Work(c.input);
    if (c.kind == kBmp || c.kind == kV5Bmp || c.kind == kV5BitFieldsBmp) {
      WriteBlackBmp(input, c.width, c.height, c.kind == kBmp ? 40 : 124, uint32_t(c.bits));
    } else if (c.kind == kProgressive) {
      WriteProgressiveJpeg(input, c.width, c.height);
    } else {
      WriteUniformPicture(input, fs::path(input).extension() == ".jpg" ? FIF_JPEG : FIF_PNG,
                          c.width, c.height, c.bits);
    }
    std::string before = ReadFileBytes(input);
    RunResult result = folders.Run(c);
    EXPECT_EQ(result.status, 1) << Output(result);
    EXPECT_EQ(result.err, Warning("Out of memory"));
    EXPECT_TRUE(ReadFileBytes(input) == before);
    EXPECT_EQ(folders.Files(), std::set<std::string>{c.input});
  }
}

// The process limit counts what is allocated: what a run needs at once fits.
TEST(TarnexMemory, WithinTheProcessLimit) {
  if (!kPlatCanLimitMemory) {
    GTEST_SKIP() << "AddressSanitizer's shadow memory leaves no room for a limit of the "
                    "address space: a sanitizer build sets none";
  }
  if (TestingWindows()) GTEST_SKIP() << "Wine enforces no job's memory limit";
  struct Within {
    Case run;
    int width, height;  // out.jpg's
  };
  const Within cases[] = {
      // A JPEG whose whole picture would not fit, decoded at an eighth of
      // its sides (1250 x 1250).
      {{"JPEG decoded reduced",
        "in.jpg",
        kUniform,
        10000,
        10000,
        24,
        {"-w", "1000", "-o", "out.jpg", "in.jpg"}},
       1000,
       1000},
      // Its 75 MB bitmap, and its save of about 70 MB, which goes to the
      // file as it is encoded: held in memory (three times over, as it
      // grew and was copied) it would not fit.
      {{"JPEG saved with its segments",
        "in.jpg",
        kNoise,
        5000,
        5000,
        24,
        {"-fv", "-o", "out.jpg", "in.jpg"}},
       5000,
       5000},
  };
  for (const Within &c : cases) {
    SCOPED_TRACE(c.run.name);
    SmallMemory folders;
    std::string input = folders.Work(c.run.input);
    if (c.run.kind == kNoise) {
      WriteNoiseJpeg(input, c.run.width, c.run.height);
    } else {
      WriteUniformPicture(input, FIF_JPEG, c.run.width, c.run.height, c.run.bits);
    }
    RunResult result = folders.Run(c.run);
    EXPECT_EQ(result.status, 0) << Output(result);
    EXPECT_EQ(result.err, "");
    LoadedPicture out(folders.Work("out.jpg"));
    EXPECT_EQ(out.width(), c.width);
    EXPECT_EQ(out.height(), c.height);
  }
}

}  // namespace
