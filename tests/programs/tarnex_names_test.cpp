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
      {{"-o", "Fotos" + separator + "Ausgabe 出力.bmp", picture}, "", "Fotos/Ausgabe 出力.bmp"},
      {{"Fotos" + separator + "無い.jpg"},
       "Couldn't open input file: Fotos" + separator + "無い.jpg - not found",
       ""},
      {{"-o", "出力.gif", picture}, "Save: file (出力.gif) - must end in .jpg, .jpeg or .bmp", ""},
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

// A picture 400 characters deep, beyond Windows' MAX_PATH of 260 (where
// Tarnex.exe gives the wide-character calls the "\\?\" form): turned over
// itself, saved beside itself with -o, the debug log written there, and a
// missing picture there named whole in the message.
TEST(TarnexNames, PicturesDeepInFolders) {
  struct DeepCase {
    const char *name;
    Args args;            // "<deep>" stands for the deep folder's native path
    std::string message;  // empty: saved as output
    std::string output;   // in the deep folder
    int width;
    bool logs;            // TEMP is the deep folder, and Tarnex.log lands there
  };
  const DeepCase cases[] = {
      {"TurnedOverItself", {"-r", "90", "<deep>photo.jpg"}, "", "photo.jpg", 60, false},
      {"SavedBesideIt",
       {"-fh", "-o", "<deep>out.png", "<deep>photo.jpg"},
       "",
       "out.png",
       80,
       false},
      {"DebugLogThere",
       {"-dbg=1", "-fv", "-o", "<deep>out.bmp", "<deep>photo.jpg"},
       "",
       "out.bmp",
       80,
       true},
      {"MissingPictureNamedWhole",
       {"<deep>none.jpg"},
       "Couldn't open input file: <deep>none.jpg - not found",
       "",
       0,
       false},
  };
  for (const DeepCase &c : cases) {
    SCOPED_TRACE(c.name);
    TarnexFolders folders;
    const std::string deep = MakeDeepFolder(folders.Work("deep"), 400);
    const std::string native = NativePath(deep) + (TestingWindows() ? "\\" : "/");
    ASSERT_GE(native.size(), 400u);
    WritePatternPicture(deep + "/photo.jpg", FIF_JPEG, 80, 60);
    auto expand = [&](std::string text) {
      for (size_t at; (at = text.find("<deep>")) != text.npos;) text.replace(at, 6, native);
      return text;
    };
    Args args;
    for (const std::string &arg : c.args) args.push_back(expand(arg));
    const std::string work = folders.Work("");
    Env env = {{"APPDATA", work}, {"HOME", work}, {"TEMP", c.logs ? deep : work}};
    RunResult result = RunProgram(TARNEX_EXE, args, env, work);
    if (!c.message.empty()) {
      EXPECT_EQ(result.status, 1) << Output(result);
      EXPECT_EQ(result.err, Warning(expand(c.message)));
      continue;
    }
    EXPECT_EQ(result.status, 0) << Output(result);
    EXPECT_EQ(result.err, "");
    LoadedPicture saved(deep + "/" + c.output);
    ASSERT_TRUE(saved.loaded()) << c.output;
    EXPECT_EQ(saved.width(), c.width);
    EXPECT_EQ(saved.width() * saved.height(), 80 * 60);
    if (c.logs) {
      EXPECT_NE(ReadFileBytes(deep + "/Tarnex.log").find("Cmdline: "), std::string::npos);
    }
  }
}

}  // namespace
