// Metadata that libpng refuses to write never costs the pixels: a PNG is
// saved without the chunk it won't take, and with the rest.
#include <gtest/gtest.h>

#include <FreeImage.h>

#include <functional>
#include <string>

#include "pictures.h"
#include "tarnex.h"
#include "casename.h"

namespace {

constexpr int kSide = 16;

// The pattern as a PNG with two text chunks behind its header: a title, and
// one without a keyword, which libpng reads but refuses to write.
void PngWithAnEmptyText(const std::string &path) {
  WritePatternPicture(path, FIF_PNG, kSide, kSide);
  std::string bytes = ReadFileBytes(path);
  constexpr size_t kAfterHeader = 8 + 12 + 13;
  bytes.insert(kAfterHeader,
               PngChunk("tEXt", std::string("Title\0kept", 10)) + PngChunk("tEXt", ""));
  WriteFileBytes(path, bytes);
}

// The pattern as a JPEG with a colour profile that libpng finds invalid (no
// profile signature), which the JPEG writer takes as it is.
void JpegWithAnInvalidProfile(const std::string &path) {
  FIBITMAP *bitmap = FreeImage_Allocate(kSide, kSide, 24);
  for (int y = 0; y < kSide; y++) {
    for (int x = 0; x < kSide; x++) {
      Rgb colour = PatternColour(x, y);
      RGBQUAD pixel{BYTE(colour), BYTE(colour >> 8), BYTE(colour >> 16), 0};
      FreeImage_SetPixelColor(bitmap, x, kSide - 1 - y, &pixel);
    }
  }
  unsigned char profile[132] = {};
  profile[3] = sizeof profile;
  FreeImage_CreateICCProfile(bitmap, profile, sizeof profile);
  bool saved = FreeImage_Save(FIF_JPEG, bitmap, path.c_str(), 100);
  FreeImage_Unload(bitmap);
  ASSERT_TRUE(saved);
}

struct RefusedChunk {
  const char *name;
  const char *input;
  std::function<void(const std::string &)> make;
  const char *output;
  // Bytes the saved file holds, and bytes it must not.
  std::string kept;
  std::string dropped;
};
void PrintTo(const RefusedChunk &chunk, std::ostream *out) { *out << chunk.name; }

const RefusedChunk kRefusedChunks[] = {
    {"TextWithoutKeyword", "in.png", PngWithAnEmptyText, "in.png", "kept",
     std::string("\0\0\0\0tEXt", 8)},
    {"InvalidColourProfile", "in.jpg", JpegWithAnInvalidProfile, "out.png", "IDAT", "iCCP"},
};

class TarnexRefusedChunk : public ::testing::TestWithParam<RefusedChunk>, public TarnexFolders {};

TEST_P(TarnexRefusedChunk, IsLeftOutAndThePictureSaved) {
  const RefusedChunk &c = GetParam();
  c.make(Work(c.input));
  LoadedPicture before(Work(c.input));
  ASSERT_TRUE(before.loaded());
  RunResult run = Tarnex({"-o", c.output, c.input});
  ASSERT_EQ(run.status, 0) << Output(run);
  EXPECT_EQ(run.err, "");
  std::string saved = ReadFileBytes(Work(c.output));
  EXPECT_NE(saved.find(c.kept), std::string::npos);
  EXPECT_EQ(saved.find(c.dropped), std::string::npos);
  LoadedPicture after(Work(c.output));
  ASSERT_TRUE(after.loaded());
  for (int y = 0; y < kSide; y++) {
    for (int x = 0; x < kSide; x++) ASSERT_EQ(after.At(x, y), before.At(x, y)) << x << ", " << y;
  }
}

INSTANTIATE_TEST_SUITE_P(Chunks, TarnexRefusedChunk, ::testing::ValuesIn(kRefusedChunks),
                         CaseName());

}  // namespace
