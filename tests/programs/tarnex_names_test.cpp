// Tarnex on names beyond ASCII, in folders, as the picture and as "-o": the
// names reach the files and the messages whole. The Windows Tarnex.exe
// reads them in UTF-8, the ANSI code page that its manifest asks for.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pictures.h"
#include "run.h"
#include "tarnex.h"
#include "wine.h"

namespace fs = std::filesystem;

namespace {


struct Case {
  Args args;
  std::string message;  // empty: saved as output
  std::string output;   // below the work folder, with "/"
};

TEST(TarnexNames, PicturesBeyondAscii) {
  // The separator that a user of the platform under test types.
  const std::string separator = TestingWindows() ? "\\" : "/";
  const std::string picture = "Fotos" + separator + "Ünïcödé 写真.jpg";
  const Case cases[] = {
      {{"-fh", picture}, "", "Fotos/Ünïcödé 写真.jpg"},
      {{"-r", "90", "-o", "出力.png", picture}, "", "出力.png"},
      {{"-o", "Fotos" + separator + "Ausgabe 出力.bmp", picture}, "",
       "Fotos/Ausgabe 出力.bmp"},
      {{"Fotos" + separator + "無い.jpg"},
       "Couldn't open input file: Fotos" + separator + "無い.jpg", ""},
      {{"-o", "出力.gif", picture}, "Save: file (出力.gif) - must end in .jpg, .jpeg or .bmp",
       ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args.back());
    TarnexFolders folders;
    fs::create_directory(folders.Work("Fotos"));
    WritePatternPicture(folders.Work("Fotos/Ünïcödé 写真.jpg"), FIF_JPEG, 80, 60);
    RunResult result = folders.Tarnex(c.args);
    if (!c.message.empty()) {
      EXPECT_EQ(result.status, 1) << Output(result);
      EXPECT_EQ(result.err, Warning(c.message));
      continue;
    }
    EXPECT_EQ(result.status, 0) << Output(result);
    EXPECT_EQ(result.err, "");
    LoadedPicture saved(folders.Work(c.output));
    EXPECT_TRUE(saved.loaded()) << c.output;
    EXPECT_EQ(saved.width() * saved.height(), 80 * 60);
  }
}

}  // namespace
