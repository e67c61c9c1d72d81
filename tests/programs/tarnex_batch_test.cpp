// Several pictures in one call: each gets the same options, one failure
// does not stop the rest, and one message at the end names the failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pictures.h"
#include "run.h"
#include "tarnex.h"
#include "wine.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPictures = 20;
const char kCut[] = "p07-cut.jpg";
const char kReadOnly[] = "p13-read-only.jpg";

// The n-th picture's name and width (each its own, so that a result shows
// which picture it was made of).
std::string NameOf(int n) {
  if (n == 7) return kCut;
  if (n == 13) return kReadOnly;
  char name[24];  // room for any int
  snprintf(name, sizeof name, "p%02d.jpg", n);
  return name;
}
int WidthOf(int n) { return 48 + 16 * n; }
constexpr int kHeight = 32;

class TarnexBatch : public ::testing::Test, public TarnexFolders {
 protected:
  // A folder of 20 JPEGs in the work folder, one cut short, one read-only.
  void MakeFolder() {
    fs::create_directory(Work("photos"));
    for (int n = 0; n < kPictures; n++) {
      std::string path = Work("photos/" + NameOf(n));
      WritePatternPicture(path, FIF_JPEG, WidthOf(n), kHeight);
      if (NameOf(n) == kCut) {
        std::string bytes = ReadFileBytes(path);
        WriteFileBytes(path, bytes.substr(0, bytes.size() / 2));
      }
      before_.push_back(ReadFileBytes(path));
    }
    fs::permissions(Work("photos/") + kReadOnly, fs::perms::owner_read | fs::perms::group_read |
                                                     fs::perms::others_read);
  }

  // The words naming the 20 pictures.
  static Args Pictures() {
    Args words;
    for (int n = 0; n < kPictures; n++) words.push_back("photos/" + NameOf(n));
    return words;
  }

  std::vector<std::string> before_;
};

Args Joined(Args options, const Args &pictures) {
  options.insert(options.end(), pictures.begin(), pictures.end());
  return options;
}

// The lines of the closing message, after its first.
std::vector<std::string> FailureLines(const std::string &err) {
  std::vector<std::string> lines;
  size_t at = err.find('\n');
  while (at != std::string::npos && at + 1 < err.size()) {
    size_t end = err.find('\n', at + 1);
    lines.push_back(err.substr(at + 1, end - at - 1));
    at = end;
  }
  return lines;
}

TEST_F(TarnexBatch, EachPictureGetsTheOptionsAndFailuresAreToldOnce) {
  struct Case {
    const char *name;
    Args options;
    // Where picture n's result goes ("" : over itself), by a pattern in
    // which "#" stands for its name without ".jpg".
    std::string output;
    const char *ending;
    FREE_IMAGE_FORMAT format;
    bool turned;  // -r 90: the sides change places
    bool read_only_fails;
  };
  const Case cases[] = {
      {"over themselves", {"-fh"}, "photos/#", ".jpg", FIF_JPEG, false, true},
      {"into an existing folder", {"-fh", "-o", "out"}, "out/#", ".jpg", FIF_JPEG, false, false},
      {"into a folder ending in a separator", {"-o", "out/", "-fh"}, "out/#",
       ".jpg", FIF_JPEG, false, false},
      {"by a pattern, converting", {"-fv", "-o", "out/small-*.png"},
       "out/small-#", ".png", FIF_PNG, false, false},
      {"losslessly, into a folder", {"-lossless", "-r", "90", "-o", "out"}, "out/#", ".jpg",
       FIF_JPEG, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(work_);
    fs::create_directories(Work("out"));
    before_.clear();
    MakeFolder();
    RunResult result = Tarnex(Joined(c.options, Pictures()));
    EXPECT_EQ(result.status, 1) << Output(result);
    // One warning, naming each failed picture with its reason.
    int failures = c.read_only_fails ? 2 : 1;
    EXPECT_TRUE(result.err.starts_with(kCaption + "warning: Couldn't fix " +
                                       std::to_string(failures) + " of 20 pictures:\n"))
        << result.err;
    std::vector<std::string> lines = FailureLines(result.err);
    ASSERT_EQ(lines.size(), static_cast<size_t>(failures)) << result.err;
    std::string cut = "photos/" + std::string(kCut);
    EXPECT_TRUE(lines[0].starts_with(cut + ": Couldn't open input file: " + cut)) << lines[0];
    if (c.read_only_fails) {
      std::string read_only = "photos/" + std::string(kReadOnly);
      EXPECT_TRUE(lines[1].starts_with(read_only + ": Couldn't save output file: " + read_only))
          << lines[1];
    }
    std::set<std::string> expected_out;
    for (int n = 0; n < kPictures; n++) {
      std::string name = NameOf(n);
      std::string stem = name.substr(0, name.size() - 4);
      std::string output = c.output;
      output.replace(output.find('#'), 1, stem);
      output += c.ending;
      bool fails = name == kCut || (name == kReadOnly && c.read_only_fails);
      if (fails || output.starts_with("out/")) {
        EXPECT_TRUE(ReadFileBytes(Work("photos/" + name)) == before_[n]) << name << " changed";
      }
      if (fails) continue;
      if (output.starts_with("out/")) expected_out.insert(output.substr(4));
      LoadedPicture picture(Work(output));
      ASSERT_TRUE(picture.loaded()) << output;
      EXPECT_EQ(picture.format(), c.format) << output;
      EXPECT_EQ(picture.width(), c.turned ? kHeight : WidthOf(n)) << output;
      EXPECT_EQ(picture.height(), c.turned ? WidthOf(n) : kHeight) << output;
    }
    EXPECT_EQ(FilesIn(Work("out")), expected_out);
    EXPECT_EQ(FilesIn(Work("photos")).size(), static_cast<size_t>(kPictures));
    // A picture of the batch is the very file that a run on it alone saves.
    fs::create_directory(Work("alone"));
    Args alone = c.options;
    for (std::string &word : alone) {
      if (word == "out" || word == "out/") word = "alone/";
      if (word == "out/small-*.png") word = "alone/small-*.png";
    }
    std::string batch_output = c.output;
    batch_output.replace(batch_output.find('#'), 1, "p03");
    batch_output += c.ending;
    std::string alone_output = "alone/" + batch_output.substr(batch_output.find('/') + 1);
    if (batch_output.starts_with("photos/")) {
      WriteFileBytes(Work("alone/p03.jpg"), before_[3]);
      alone.push_back("alone/p03.jpg");
    } else {
      alone.push_back("photos/p03.jpg");
    }
    RunResult single = Tarnex(alone);
    EXPECT_EQ(single.status, 0) << Output(single);
    EXPECT_TRUE(ReadFileBytes(Work(alone_output)) == ReadFileBytes(Work(batch_output)))
        << alone_output << " and " << batch_output << " differ";
  }
}

// What several pictures refuse before anything is written: one -o file for
// them all, a pattern that matches no picture.
TEST_F(TarnexBatch, RefusedBeforeAnythingIsWritten) {
  struct Case {
    Args args;
    std::string message;
  };
  const Case cases[] = {
      {{"-fh", "-o", "out.jpg", "a.jpg", "b.jpg"},
       "-o out.jpg names one file, for 2 pictures: name a folder, or a pattern with * for each "
       "picture's name"},
      {{"-o", "x.png", "-fh", "-o", "out", "a.jpg", "b.jpg"},
       "-o x.png names one file, for 2 pictures: name a folder, or a pattern with * for each "
       "picture's name"},
      {{"-fh", "-o", "out.jpg", "*.jpg"},
       "-o out.jpg names one file, for 2 pictures: name a folder, or a pattern with * for each "
       "picture's name"},
      {{"-fh", "a.jpg", "none*.jpg"}, "No picture matches none*.jpg"},
      {{"-fh", "?.png"}, "No picture matches ?.png"},
  };
  for (const Case &c : cases) {
    std::string shown;
    for (const std::string &word : c.args) shown += word + " ";
    SCOPED_TRACE(shown);
    fs::remove_all(work_);
    fs::create_directories(Work("out"));
    WritePatternPicture(Work("a.jpg"), FIF_JPEG, 40, 30);
    WritePatternPicture(Work("b.jpg"), FIF_JPEG, 50, 30);
    std::string a = ReadFileBytes(Work("a.jpg"));
    std::string b = ReadFileBytes(Work("b.jpg"));
    RunResult result = Tarnex(c.args);
    EXPECT_EQ(result.status, 1) << Output(result);
    EXPECT_EQ(result.err, Warning(c.message));
    EXPECT_EQ(Files(), (std::set<std::string>{"a.jpg", "b.jpg", "out"}));
    EXPECT_TRUE(FilesIn(Work("out")).empty());
    EXPECT_TRUE(ReadFileBytes(Work("a.jpg")) == a && ReadFileBytes(Work("b.jpg")) == b);
  }
}

// A picture word with a wildcard that names no file stands for the files
// it matches, in the order of their names, letters in any case; folders are
// no pictures. Tarnex expands it itself on every platform; under Wine also
// as cmd.exe passes the word on.
TEST_F(TarnexBatch, WildcardsStandForThePicturesTheyMatch) {
  struct Case {
    std::string pattern;
    std::vector<std::string> flipped;
    bool through_cmd;
  };
  std::vector<Case> cases = {
      {"*.jpg", {"A.JPG", "b.jpg", "c1.jpg"}, false},
      {"?.jpg", {"A.JPG", "b.jpg"}, false},
      {"sub/*.jpg", {"sub/d.jpg"}, false},
      {"*", {"A.JPG", "b.jpg", "c1.jpg"}, false},
  };
  if (TestingWindows()) cases.push_back({"*.jpg", {"A.JPG", "b.jpg", "c1.jpg"}, true});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pattern + (c.through_cmd ? " through cmd" : ""));
    fs::remove_all(work_);
    fs::create_directories(Work("sub"));
    fs::create_directories(Work("folder.jpg"));
    std::map<std::string, int> widths{{"A.JPG", 40}, {"b.jpg", 50}, {"c1.jpg", 60},
                                      {"sub/d.jpg", 70}};
    for (const auto &[name, width] : widths) {
      WritePatternPicture(Work(name), FIF_JPEG, width, 30);
    }
    RunResult result =
        c.through_cmd
            ? RunProgram("C:\\windows\\system32\\cmd.exe",
                         {"/c", WindowsPath(ProgramFile(TARNEX_EXE)), "-r", "90", c.pattern},
                         env_, work_)
            : Tarnex({"-r", "90", c.pattern});
    EXPECT_EQ(result.status, 0) << Output(result);
    EXPECT_EQ(result.err, "");
    for (const auto &[name, width] : widths) {
      bool flipped = false;
      for (const std::string &f : c.flipped) flipped = flipped || f == name;
      LoadedPicture picture(Work(name));
      EXPECT_EQ(picture.width(), flipped ? 30 : width) << name;
    }
  }
}

}  // namespace
