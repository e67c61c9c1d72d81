// Readers of settings files, section files and whole files, over files
// written byte for byte.
#include "readers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "stringlist.h"
#include "testutil.h"

#ifndef _WIN32
#include <sys/stat.h>

#include <fstream>
#include <thread>
#endif

namespace {

using ::testing::ExitedWithCode;
using ::testing::HasSubstr;
using Lines = std::vector<std::string>;

// Checks a lookup of name=value entries, a loader for the lines below a section header and a
// reader of whole files. The tables write each case's bytes to one scratch path, replacing the
// case before, and compare what the reader returns. Where a reader ends the program instead, the
// call runs in a death-test child, and the text built here is looked for in its error output.
std::string FatalText(const std::string &message) {
  return "Test Ver 0: warning: " + message + "\n";
}

// ---------------------------------------------------------------- ReadSetting

TEST(ReadersTest, ReadSettingFindsTheFirstMatchingEntry) {
  struct Case {
    std::string file;
    const char *name;
    const char *expected;  // nullptr: no entry
    // The buffer size passed to the reader; just the rows about long lines set their own.
    int size = 256;
  };
  const std::string long_line(300, 'v');
  // The rows fix the matching rules: case is ignored, blanks before a name are skipped, and spaces
  // (but not a tab) before "=" or at the end of a value are dropped. "*" matches whatever name is
  // asked for, and the first match in file order wins, so a "*" placed first hides later entries.
  // With size 8 a piece holds seven characters: "aaaaaaak=v" splits into "aaaaaaa" and "k=v",
  // which is why k is found.
  const Case cases[] = {
      {"  Colour = red  \n", "colour", " red"},
      {"key\t=v\n", "key", nullptr},
      {"key\t=v\n", "KEY\t", "v"},
      {"a=b=c\n", "a", "b=c"},
      {"# a=1\na=2\n", "a", "2"},
      {" \t#a=1\n", "a", nullptr},
      {"plain line\n\n   \na=1\n", "a", "1"},
      {"*=star\nsize=9\n", "size", "star"},
      {"size=9\n*=star\n", "size", "9"},
      {"size=9\n*=star\n", "other", "star"},
      {"=empty key\n", "", "empty key"},
      {"x=1\n", "", nullptr},
      {"   =1\n", "", "1"},
      {"k=v\t \n", "k", "v\t"},
      {"k=   \n", "k", ""},
      {"k=v\r\nj=w\r\n", "k", "v"},
      {"k=v", "k", "v"},
      {"ab=1\n", "a", nullptr},
      {"a=1\n", "ab", nullptr},
      // A line longer than the buffer is read in pieces, each one a line.
      {"name=" + long_line + "\nx=1\n", "x", "1", 8},
      {"aaaaaaak=v\n", "k", "v", 8},
  };
  TempFolder folder;
  const std::string path = folder / "settings.txt";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file + " / " + c.name);
    WriteFileBytes(path, c.file);
    // Exactly as large as the size passed on, so a write beyond it leaves the allocation, where a
    // memory checker can notice it.
    std::vector<char> buffer(static_cast<size_t>(c.size));
    char *value = ReadSetting(path.c_str(), c.name, c.size, buffer.data());
    if (c.expected == nullptr) {
      EXPECT_EQ(value, nullptr);
      continue;
    }
    ASSERT_NE(value, nullptr);
    // The value points into the caller's buffer, so it must not be freed and lasts only as long as
    // that buffer.
    EXPECT_GE(value, buffer.data());
    EXPECT_LT(value, buffer.data() + c.size);
    EXPECT_STREQ(value, c.expected);
  }
}

TEST(ReadersTest, ReadSettingWithoutFileOrRoomGivesNull) {
  TempFolder folder;
  char buffer[64];
  // A settings file that is absent gives null, whereas LoadLines and ReadAll end the program for
  // one.
  EXPECT_EQ(ReadSetting((folder / "missing.txt").c_str(), "a", 64, buffer),
            nullptr);
  // Room for the terminator alone would never get through the file.
  const std::string path = folder / "settings.txt";
  WriteFileBytes(path, "*=1\n");
  EXPECT_EQ(ReadSetting(path.c_str(), "a", 1, buffer), nullptr);
  EXPECT_EQ(ReadSetting(path.c_str(), "a", 0, buffer), nullptr);
  // With room for one character, "=" is a piece of its own: an empty key.
  EXPECT_STREQ(ReadSetting(path.c_str(), "", 2, buffer), "");
}

// ---------------------------------------------------------------- LoadLines

Lines LoadedLines(const std::string &path, const char *section) {
  char **lines = nullptr;
  int count = LoadLines(path.c_str(), section, &lines);
  Lines result;
  // An ASSERT cannot be used in a function that returns a value, so the failure is added by hand
  // and the walk over a null array avoided.
  if (lines == nullptr) {
    ADD_FAILURE() << "no array";
    return result;
  }
  // The array ends with a null pointer; the returned count must agree with the entries before it.
  for (int i = 0; lines[i] != nullptr; i++) result.push_back(lines[i]);
  EXPECT_EQ(count, static_cast<int>(result.size()));
  // The result holds copies by now, so the array can be released.
  FreeStringList(lines);
  return result;
}

TEST(ReadersTest, LoadLinesReadsTheSectionUpToABlankLine) {
  struct Case {
    const char *what;
    std::string file;
    std::string section;
    Lines expected;
  };
  const std::string x254(254, 'x');
  const std::string y300(300, 'y');
  const std::string name252(252, 'n');
  // Lines are read in pieces of at most 254 characters. So 300 arrive as 254 + 46, and a line of
  // exactly 254 is followed by an empty piece that ends the section, leaving z out. A name of 252
  // with its brackets just fits in one piece, one of 253 does not. A later piece that happens to
  // read "[a]" is no header, since it does not start a line. The Ctrl-Z literals are split because
  // a hex escape would otherwise take in the digit after it.
  const Case cases[] = {
      {"header case", "[Colors]\nred\ngreen\n\n[other]\nx\n", "colors",
       {"red", "green"}},
      {"text after the header", "[COLORS] more text\nred\n", "colors", {"red"}},
      {"indented header", " [colors]\nred\n", "colors", {}},
      {"tab-indented header", "\t[colors]\nred\n", "colors", {}},
      {"header needs its brackets", "colors\nred\n[colors\nblue\n", "colors", {}},
      {"another header does not end it", "[a]\n1\n[b]\n2\n\n3\n", "a",
       {"1", "[b]", "2"}},
      {"a later section", "[a]\n1\n\n[b]\n2\n[c]\n", "b", {"2", "[c]"}},
      {"spaces and tabs end it", "[a]\n1\n \t \n2\n", "a", {"1"}},
      {"last line without line end", "[a]\n1\n2", "a", {"1", "2"}},
      {"lines kept verbatim", "[a]\n  x = 1 \n# c\n\tt\n", "a",
       {"  x = 1 ", "# c", "\tt"}},
      {"absent section", "[a]\n1\n", "b", {}},
      {"header at the end", "x\n[a]", "a", {}},
      {"empty file", "", "a", {}},
      {"blank right after the header", "[a]\n\n1\n", "a", {}},
      {"only the first header counts", "[a]\n1\n\n[a]\n2\n", "a", {"1"}},
      {"CR LF line ends", "x\r\ny\r\n[a]\r\n1\r\n2\r\n\r\n3\r\n", "a",
       {"1", "2"}},
      {"Ctrl-Z ends the data", "[a]\n1\n\x1a" "2\n", "a", {"1"}},
      {"a lone CR is no line end", "[a]\n1\r2\n", "a", {"1\r2"}},
      {"300 characters in two pieces", "[a]\n" + y300 + "\nz\n", "a",
       {std::string(254, 'y'), std::string(46, 'y'), "z"}},
      {"254 characters, then the empty piece", "[a]\n" + x254 + "\nz\n", "a",
       {x254}},
      {"long header line", "[a]" + y300 + "\n1\n", "a", {"1"}},
      {"header text inside a long line", x254 + "[a]\n1\n", "a", {}},
      {"name of 252 characters", "[" + name252 + "]\n1\n", name252, {"1"}},
      {"name of 253 characters", "[" + name252 + "n]\n1\n", name252 + "n", {}},
  };
  TempFolder folder;
  const std::string path = folder / "sections.txt";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(path, c.file);
    EXPECT_EQ(LoadedLines(path, c.section.c_str()), c.expected);
  }
}

TEST(ReadersTest, LoadLinesEndsTheProgramForAMissingFile) {
  TempFolder folder;
  const std::string path = folder / "missing.txt";
  char **lines = nullptr;
  // A substring match is used because the path may hold characters, such as the dot, that mean
  // something else in a regular expression.
  EXPECT_EXIT(LoadLines(path.c_str(), "a", &lines), ExitedWithCode(1),
              HasSubstr(FatalText("LoadLines. " + path + " file missing")));
}

// ---------------------------------------------------------------- ReadAll

TEST(ReadersTest, ReadAllGivesTheTextAsTextModeReadsIt) {
  struct Case {
    const char *what;
    std::string bytes;
    std::string expected;
  };
  std::string big;
  std::string big_text;
  // Each line loses its CR, so the text is 20000 characters shorter than the file; a terminator
  // placed by file size would sit too far back.
  for (int i = 0; i < 20000; i++) {
    big += "line " + std::to_string(i) + "\r\n";
    big_text += "line " + std::to_string(i) + "\n";
  }
  const Case cases[] = {
      {"empty file", "", ""},
      {"CR LF line ends", "a\r\nb\r\n", "a\nb\n"},
      {"lone CR and LF stay", "a\rb\nc\r", "a\rb\nc\r"},
      {"Ctrl-Z ends the data", "a\nb\x1a" "c\n", "a\nb"},
      {"Ctrl-Z first", "\x1a" "abc", ""},
      {"no line end", "abc", "abc"},
      {"large file", big, big_text},
  };
  TempFolder folder;
  const std::string path = folder / "all.txt";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(path, c.bytes);
    char *text = ReadAll(path.c_str());
    ASSERT_NE(text, nullptr);
    // Built from the pointer alone, the string stops at the terminator and so checks its position
    // too.
    EXPECT_EQ(std::string(text), c.expected);
    free(text);
  }
}

TEST(ReadersTest, ReadAllEndsTheProgramForAFileItCannotRead) {
  TempFolder folder;
  const std::string missing = folder / "missing.txt";
  const std::string folder_path = folder.path().string();
  // On Linux a folder can be opened for reading and fails only afterwards, so this path tests a
  // later error than the absent file does.
  for (const std::string &path : {missing, folder_path}) {
    SCOPED_TRACE(path);
    EXPECT_EXIT(ReadAll(path.c_str()), ExitedWithCode(1),
                HasSubstr(FatalText("Can't read file: " + path)));
  }
}

#ifndef _WIN32
// A pipe can be neither measured nor read twice: both readers that need a
// position give up instead of returning a short or wrong result.
TEST(ReadersTest, ReadersThatSeekEndTheProgramOnAPipe) {
  TempFolder folder;
  const std::string path = folder / "pipe";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  // Opening a pipe for reading waits until someone opens it for writing, so a second thread has to
  // feed it. The path is captured by value because the detached thread may outlive the call.
  auto feed = [path] {
    std::thread([path] { std::ofstream(path) << "[a]\n1\n\n"; }).detach();
  };
  char **lines = nullptr;
  // The feed belongs inside the statement: it then starts in the child, where the reader runs. The
  // extra parentheses keep the comma from splitting the macro's arguments.
  EXPECT_EXIT((feed(), ReadAll(path.c_str())), ExitedWithCode(1),
              HasSubstr(FatalText("Can't read file: " + path)));
  EXPECT_EXIT((feed(), LoadLines(path.c_str(), "a", &lines)), ExitedWithCode(1),
              HasSubstr(FatalText("Can't read file: " + path)));
}
#endif

}  // namespace
