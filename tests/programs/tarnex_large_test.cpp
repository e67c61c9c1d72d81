// The Windows Tarnex.exe on the largest pictures it takes, 16384 x 16384
// pixels (the limit of 2^28): fixed, or refused with "Out of memory" where
// the process can't hold them, never with a message that blames the picture.
// The 32-bit Tarnex.exe (linked large-address-aware: 4 GB of address space
// on 64-bit Windows and under Wine, where it could otherwise allocate no
// more than about 600 MB at once) holds a 24-bit picture of that size
// through a turn, but can't turn a 32-bit one (the picture and its turned
// copy, 2 GiB at once), nor a 32-bit one of 11000 x 11000 by 45 degrees
// (its shears, of up to 968 MB each, in turn). Half a minute of work per
// case, so only where the address space is in question.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "pictures.h"
#include "run.h"
#include "tarnex.h"
#include "wine.h"

namespace {


constexpr int kSide = 16384;

struct Case {
  int side;
  const char *input;
  FREE_IMAGE_FORMAT format;
  int bits_per_pixel;
  Args options;
  bool needs_64_bits;  // the 32-bit program runs out of memory; elsewhere
                       // left out, for its time
};

TEST(TarnexLarge, PicturesAtTheLimit) {
  if (!TestingWindows()) GTEST_SKIP() << "a question of the Windows address space";
  const Case cases[] = {
      {kSide, "in.jpg", FIF_JPEG, 24, {"-r", "90", "-o", "out.jpg"}, false},
      {kSide, "in.png", FIF_PNG, 32, {"-r", "90", "-o", "out.png"}, true},
      {11000, "in.png", FIF_PNG, 32, {"-r", "45", "-o", "out.png"}, true},
  };
  bool small_address_space = Is32BitWindowsProgram(WindowsTarnexExe());
  for (const Case &c : cases) {
    SCOPED_TRACE(c.input + (" " + c.options[0]));
    if (c.needs_64_bits && !small_address_space) continue;
    TarnexFolders folders;
    WriteUniformPicture(folders.Work(c.input), c.format, c.side, c.side, c.bits_per_pixel);
    Args args = c.options;
    args.push_back(c.input);
    RunResult result = folders.Tarnex(args);
    if (c.needs_64_bits) {
      EXPECT_EQ(result.status, 1) << Output(result);
      EXPECT_EQ(result.err, Warning("Out of memory"));
      EXPECT_EQ(folders.Files(), std::set<std::string>{c.input});
      continue;
    }
    EXPECT_EQ(result.status, 0) << Output(result);
    EXPECT_EQ(result.err, "");
    std::string output = folders.Work(args[args.size() - 2]);
    LoadedPicture saved(output);
    EXPECT_TRUE(saved.loaded());
    EXPECT_EQ(saved.width(), kSide);
  }
}

}  // namespace
