// Command line splitting, options, comparison, paths and run folders.
#include "cmdline.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ascii.h"
#include "messages.h"
#include "platform.h"
#include "process_state.h"

namespace {

using Words = std::vector<std::string>;

// Fills slots before a call. It is not NULL, so a slot the code under test should have ended with
// NULL but did not is noticed. The array is writable because the slots are plain char pointers.
char kUntouched[] = "untouched";

// Splits line into an array of exactly max + 1 entries (so an overrun
// shows under the address sanitizer) and hands back the words.
Words Split(const std::string &line, int max) {
  // A maximum of 2 gives three slots: two words and the closing NULL. Zero or a negative maximum
  // still gives the one slot the NULL needs.
  std::vector<char *> elements(static_cast<size_t>(max > 0 ? max : 0) + 1, kUntouched);
  int count = SplitCommandLine(line.c_str(), max, elements.data());
  EXPECT_GE(count, 0);
  EXPECT_EQ(elements[static_cast<size_t>(count)], nullptr) << "no NULL after the words";
  Words words;
  for (int i = 0; i < count; i++) {
    words.emplace_back(elements[static_cast<size_t>(i)]);
    // Each word is an allocation of its own that the caller releases; the array itself stays the
    // caller's.
    free(elements[static_cast<size_t>(i)]);
  }
  return words;
}

// An argument vector over copies of words, released at the end of the test.
class Vector {
 public:
  // Every copy is held twice: entries_ is the array the tested function may shorten, owned_ keeps
  // the full list. An element taken out of entries_ is therefore still released, once, by the
  // destructor, and the tested functions must not free what they remove.
  explicit Vector(const Words &words) {
    for (const std::string &word : words) {
      owned_.push_back(XStrDup(word.c_str()));
      entries_.push_back(owned_.back());
    }
    entries_.push_back(nullptr);
    count = static_cast<int>(words.size());
  }
  ~Vector() {
    for (char *word : owned_) free(word);
  }
  Vector(const Vector &) = delete;
  Vector &operator=(const Vector &) = delete;

  char **elements() { return entries_.data(); }
  // The index is the one before any removal, so a test can compare a returned pointer with the
  // element it came from.
  char *original(size_t i) const { return owned_[i]; }
  // Reads only as many entries as count says, then expects the NULL right behind them: a removal
  // has to move the terminator down together with the words and lower count by one.
  Words words() const {
    Words left;
    for (int i = 0; i < count; i++) left.emplace_back(entries_[static_cast<size_t>(i)]);
    EXPECT_EQ(entries_[static_cast<size_t>(count)], nullptr);
    return left;
  }
  // Public because TakeFlag and TakeOption get its address and lower it.
  int count;

 private:
  std::vector<char *> owned_;
  std::vector<char *> entries_;
};

TEST(SplitCommandLineTest, SplitsIntoWords) {
  struct Case {
    const char *line;
    Words words;
  };
  // A quote opens a quoted word only at the word's start; inside a bare word it is text. Within
  // quotes, two quotes stand for one: of the four quotes in """", the first opens, the middle pair
  // gives one quote and the last closes. A lone quote at the end of the line still makes an empty
  // word.
  const Case cases[] = {
      {"", {}},
      {" \t\r\n ", {}},
      {"prog", {"prog"}},
      {"  prog   x  ", {"prog", "x"}},
      {"\"C:\\Program Files\\prog.exe\" x", {"C:\\Program Files\\prog.exe", "x"}},
      {"a\tb\rc\nd", {"a", "b", "c", "d"}},
      {"a\fb c\vd", {"a\fb", "c\vd"}},  // form feed and vertical tab are text
      {"\"a b\"", {"a b"}},
      {"\"a\"b", {"a", "b"}},  // the closing quote ends the word
      {"a\"b c\"d", {"a\"b", "c\"d"}},
      {"\"a\"\"b\"", {"a\"b"}},
      {"\"\"\"\"", {"\""}},
      {"x \"", {"x", ""}},
      {"x \"\" y", {"x", "", "y"}},
      {"\"\"", {""}},
      {"\"no closing quote", {"no closing quote"}},
      {"a\\\"b", {"a\\\"b"}},                  // backslashes are text
      {"\"dir\\\" next", {"dir\\", "next"}},
      {"*.jpg %TEMP%", {"*.jpg", "%TEMP%"}},  // nothing is expanded
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Split(c.line, 30), c.words);
  }
}

TEST(SplitCommandLineTest, StopsAtTheMaximum) {
  std::string line;
  Words first30;
  for (int i = 1; i <= 40; i++) {
    // Appended, not "w" + std::to_string(i): GCC 12 at -O2 and above takes
    // that insertion for an overlapping copy (a false -Wrestrict).
    std::string word = "w";
    word += std::to_string(i);
    line += word + " ";
    if (i <= 30) first30.push_back(word);
  }
  EXPECT_EQ(Split(line, 30), first30);  // Split checks entry 30 is NULL
  EXPECT_EQ(Split("a b c", 2), (Words{"a", "b"}));
  // With no room for words the line is not looked at for any, yet the single slot must receive
  // NULL.
  EXPECT_EQ(Split("a b c", 0), Words{});
}

TEST(SplitCommandLineTest, ExhaustedMemoryIsFatal) {
  if (!kCanLimitMemory) GTEST_SKIP() << "no memory cap on this platform";
  // The statement runs in a child process, so the memory cap does not reach the other tests. The
  // text is made before the cap is set, which leaves the failing allocation to SplitCommandLine.
  // The pattern is exact: "out" is lower case here but "Out" in JoinPath's message.
  EXPECT_EXIT(
      {
        const char *line = HugeText();
        LimitMemory();
        char *elements[3];
        SplitCommandLine(line, 2, elements);
      },
      ::testing::ExitedWithCode(1), "^Test Ver 0: warning: out of memory\n$");
}

#ifndef _WIN32
// The Linux entry joins argv into one line; splitting it must give argv back.
TEST(JoinArgvTest, SplittingTheJoinedLineGivesArgvBack) {
  // Each vector exercises a rule of the splitter that the joiner must respect: empty words,
  // blanks, leading and inner quotes, and backslashes, which do not escape a quote. All are far
  // below the 30 words Split is given, so nothing is cut off.
  const Words argvs[] = {
      {"/opt/my tools/Tarnex"},
      {"prog", ""},
      {"prog", "a b", "x"},
      {"prog", "\"", "\"\"", "\"leading", "trailing\"", "in\"side", "in \"side"},
      {"prog", "tab\there", "line\nfeed", "carriage\rreturn", "form\ffeed", "vertical\vtab"},
      {"prog", "\\", "\\\"", "C:\\dir\\", "\"C:\\dir\\\""},
      {"prog", " lead", "trail ", "  ", "a\"\" b"},
      {"prog", "-dbg=1", "-ver"},
  };
  for (const Words &argv : argvs) {
    std::vector<const char *> pointers;
    for (const std::string &arg : argv) pointers.push_back(arg.c_str());
    // Shaped like main's argv: the closing NULL is there but not counted in the size passed below.
    // The pointers borrow from argv's strings, which outlive the call.
    pointers.push_back(nullptr);
    char *line = PlatJoinArgv(static_cast<int>(argv.size()), pointers.data());
    SCOPED_TRACE(line);
    EXPECT_EQ(Split(line, 30), argv);
    free(line);
  }
}
#endif

TEST(TakeFlagTest, RemovesTheFirstWholeWordMatch) {
  struct Case {
    Words elements;
    const char *flag;
    int found;
    Words left;
  };
  // One call removes one match: "-v" takes the second word and leaves "-V", though that would
  // match as well. An empty flag matches an empty word, not every word. "[" is 0x5B and "{" is
  // 0x7B, 32 apart like a capital and its small letter, so a fold that added 32 beyond Z would
  // fail here.
  const Case cases[] = {
      {{"prog", "-ver"}, "-VER", 1, {"prog"}},
      {{"prog", "-Ver", "x"}, "-ver", 1, {"prog", "x"}},
      {{"prog", "-version"}, "-VER", 0, {"prog", "-version"}},
      {{"prog", "-ve"}, "-VER", 0, {"prog", "-ve"}},
      {{"prog", "-v", "-V"}, "-v", 1, {"prog", "-V"}},
      {{"-help"}, "-help", 1, {}},  // the program path takes part
      {{"prog", "x", "", "y", ""}, "", 1, {"prog", "x", "y", ""}},
      {{"prog", "x"}, "", 0, {"prog", "x"}},
      {{"prog", "\xC4"}, "\xE4", 0, {"prog", "\xC4"}},  // only A to Z fold
      {{"prog", "[", "@"}, "{", 0, {"prog", "[", "@"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.flag);
    Vector vector(c.elements);
    EXPECT_EQ(TakeFlag(&vector.count, vector.elements(), c.flag), c.found);
    EXPECT_EQ(vector.words(), c.left);
  }
}

TEST(TakeFlagTest, EmptyVectorIsLeftAlone) {
  int count = 0;
  // The slot holds text instead of NULL, so writing a terminator at entry 0 of an empty vector
  // would show in the last check.
  char *elements[] = {kUntouched};
  EXPECT_EQ(TakeFlag(&count, elements, "-ver"), 0);
  EXPECT_EQ(TakeFlag(&count, elements, ""), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(elements[0], kUntouched);
}

TEST(TakeOptionTest, RemovesTheFirstPrefixMatchAndReturnsTheRest) {
  struct Case {
    Words elements;
    const char *prefix;
    int taken;  // index of the element taken, or -1 for the default
    const char *value;
    Words left;
  };
  // Unlike a flag, a prefix matches at the start of a word: "-dbg" lacks the "=" and "x-dbg=1" has
  // it too late. An option with nothing behind the "=" gives an empty string, not the default. The
  // empty prefix fits the first element, so even the program path is taken, whole.
  const Case cases[] = {
      {{"prog", "-DBG=3", "file.jpg"}, "-dbg=", 1, "3", {"prog", "file.jpg"}},
      {{"prog", "-dbg="}, "-dbg=", 1, "", {"prog"}},
      {{"prog", "-dbg=1", "-dbg=2"}, "-dbg=", 1, "1", {"prog", "-dbg=2"}},
      {{"prog", "-dbg", "x"}, "-dbg=", -1, nullptr, {"prog", "-dbg", "x"}},
      {{"prog", "x-dbg=1"}, "-dbg=", -1, nullptr, {"prog", "x-dbg=1"}},
      {{"prog", "x"}, "", 0, "prog", {"x"}},
  };
  static const char kDefault[] = "0";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.prefix);
    Vector vector(c.elements);
    const char *value = TakeOption(&vector.count, vector.elements(), c.prefix, kDefault);
    if (c.taken < 0) {
      EXPECT_EQ(value, kDefault) << "the default pointer itself";
    } else {
      // EXPECT_EQ compares addresses here. For "-DBG=3" and the five characters of "-dbg=" the
      // value must point at the "3" inside the original element, so it is valid only as long as
      // that element is.
      EXPECT_EQ(value, vector.original(static_cast<size_t>(c.taken)) + strlen(c.prefix))
          << "a pointer into the removed element";
      EXPECT_STREQ(value, c.value);
    }
    EXPECT_EQ(vector.words(), c.left);
  }
}

TEST(TakeOptionTest, EmptyVectorGivesTheDefault) {
  int count = 0;
  char *elements[] = {nullptr};
  const char *fallback = "0";
  EXPECT_EQ(TakeOption(&count, elements, "-dbg=", fallback), fallback);
  EXPECT_EQ(count, 0);
}

TEST(CompareNoCaseTest, OrdersWithSignedBytesAndTheTerminator) {
  struct Case {
    const char *a;
    const char *b;
    int result;
  };
  // Two differing characters give just -1 or 1: ".jpg" against ".jpeg" is g against e, two apart,
  // yet 1. Where one string ends, the result is the plain difference with 0: "ab" against "abc" is
  // 0 - 99 = -99. Bytes from 0x80 up count as negative, so "\x80" against "" is -128 and ""
  // against "\xFF" is 0 - (-1) = 1.
  const Case cases[] = {
      {"ABC", "abc", 0},   {"", "", 0},          {"ab", "abc", -99},
      {"abc", "ab", 99},   {"a", "B", -1},       {"B", "a", 1},
      {"[", "A", -1},      {".JPG", ".jpg", 0},  {".jpg", ".jpeg", 1},
      {"\x80", "a", -1},   {"a", "\x80", 1},     {"\x80", "", -128},
      {"", "\xFF", 1},     {"Ab", "aB", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(CompareNoCase(c.a, c.b), c.result);
  }
}

// Ignoring case folds A to Z and nothing else, whatever the locale: the
// one fold of the library and the platform layer.
TEST(CaseFoldTest, FoldsTheAsciiCapitalsOnly) {
  for (int byte = 0; byte < 256; byte++) {
    char c = static_cast<char>(byte);
    char folded = byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + 32) : c;
    EXPECT_EQ(FoldAscii(c), folded) << byte;
  }
  struct Case {
    const char *a;
    const char *b;
    bool same;
  };
  // The pairs that must differ are all 32 apart, just outside A to Z or in the Latin-1 letters,
  // where a wider or locale-aware fold would join them. SameNoCaseN is given the length of a,
  // which equals that of b in each pair.
  const Case cases[] = {
      {"-HELP", "-help", true}, {"@", "`", false},  {"[", "{", false},
      {"\xC0", "\xE0", false},  {"\xDE", "\xFE", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(CompareNoCase(c.a, c.b) == 0, c.same);
    EXPECT_EQ(SameNoCaseN(c.a, c.b, strlen(c.a)) != 0, c.same);
  }
}

TEST(JoinPathTest, JoinsWithOneSeparator) {
  struct Case {
    const char *folder;
    const char *name;
    const char *joined;
  };
#ifdef _WIN32
  const Case cases[] = {
      {"C:\\dir", "x", "C:\\dir\\x"},
      {"C:\\dir\\", "x", "C:\\dir\\x"},
      {"", "x", "x"},
      {"C:/dir/", "x", "C:/dir/\\x"},
      {"C:\\dir", "\\x", "C:\\dir\\\\x"},
  };
#else
  // A separator is added unless the folder is empty or already ends in the platform's own one, so
  // a backslash here, like a "/" in the Windows table, does not count. A separator at the start of
  // the name is kept, and an empty name still gets one before it.
  const Case cases[] = {
      {"/dir", "x", "/dir/x"},
      {"/dir/", "x", "/dir/x"},
      {"", "x", "x"},
      {"/", "x", "/x"},
      {"dir\\", "x", "dir\\/x"},
      {"/dir", "/x", "/dir//x"},
      {"/dir", "", "/dir/"},
  };
#endif
  for (const Case &c : cases) {
    SCOPED_TRACE(c.joined);
    char *joined = JoinPath(c.folder, c.name);
    EXPECT_STREQ(joined, c.joined);
    free(joined);

    size_t length = strlen(c.joined);
    char buffer[64];
    memset(buffer, '#', sizeof buffer);
    // The size includes the terminator: "/dir/x" has 6 characters, so 6 bytes must be refused and
    // 7 must do.
    EXPECT_EQ(JoinPathInto(static_cast<int>(length), buffer, c.folder, c.name), 0);
    EXPECT_EQ(buffer[0], '#') << "nothing written when it does not fit";
    EXPECT_EQ(JoinPathInto(static_cast<int>(length) + 1, buffer, c.folder, c.name), 1);
    EXPECT_STREQ(buffer, c.joined);
  }
}

TEST(JoinPathTest, IntoRefusesSizesOfZeroAndBelow) {
  char buffer[4] = "##";
  // Even the empty result needs one byte for its terminator, so size 0 is refused as well.
  EXPECT_EQ(JoinPathInto(0, buffer, "", ""), 0);
  EXPECT_EQ(JoinPathInto(-1, buffer, "", ""), 0);
  EXPECT_STREQ(buffer, "##");
}

TEST(JoinPathTest, ExhaustedMemoryIsFatal) {
  if (!kCanLimitMemory) GTEST_SKIP() << "no memory cap on this platform";
  EXPECT_EXIT(
      {
        const char *folder = HugeText();
        LimitMemory();
        JoinPath(folder, "x");
      },
      ::testing::ExitedWithCode(1), "^Test Ver 0: warning: Out of memory\n$");
}

TEST(FolderOfPathTest, TakesTheFolderPart) {
  struct Case {
    const char *path;
    const char *folder;
  };
#ifdef _WIN32
  const Case cases[] = {
      {"C:\\Tools\\bin\\prog.exe", "C:\\Tools\\bin"},
      {"C:\\prog.exe", "C:\\"},
      {"C:/Tools/prog.exe", "C:/Tools"},
      {"C:\\Tools/bin\\prog.exe", "C:\\Tools/bin"},
      {"C:\\a\\\\b\\\\\\prog.exe", "C:\\a\\b"},
      {"C:\\a/\\b\\prog.exe", "C:\\a/b"},
      {"C:\\Tools\\bin\\", "C:\\Tools"},
      {"\\\\server\\share\\prog.exe", "\\\\server\\share"},
      {"\\prog.exe", "\\"},
      {"prog.exe", "."},
      {"", "."},
  };
#else
  // Trailing separators are passed over first, so "/usr/bin//" names "bin" and gives "/usr". Runs
  // inside the folder shrink to one separator, but a leading "//" stays. The root keeps its
  // separator, and a path without any gives ".".
  const Case cases[] = {
      {"/usr/local/bin/Tarnex", "/usr/local/bin"},
      {"/Tarnex", "/"},
      {"/", "/"},
      {"bin/Tarnex", "bin"},
      {"/opt/my tools/Tarnex", "/opt/my tools"},
      {"/usr//bin///Tarnex", "/usr/bin"},
      {"/usr/bin/", "/usr"},
      {"/usr/bin//", "/usr"},
      {"//server/share/Tarnex", "//server/share"},
      {"C:\\Tools\\prog.exe", "."},  // a backslash is a name's character
      {"/opt/a\\b/Tarnex", "/opt/a\\b"},
      {"Tarnex", "."},
      {"", "."},
  };
#endif
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    char *folder = FolderOfPath(c.path);
    EXPECT_STREQ(folder, c.folder);
    free(folder);
  }
}

TEST(ProgramFolderTest, IsTheFolderThatHoldsTheTests) {
  char *folder = ProgramFolder();
  ASSERT_NE(folder, nullptr);
  // "." is what FolderOfPath gives for a path without a folder; it would pass the directory check
  // below, so it is ruled out first.
  EXPECT_STRNE(folder, ".");
  EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
  free(folder);
}

// The executable's path as the platform gives it: its length, the buffer's
// size when it was cut, -1 when there is no room at all.
TEST(ProgramFolderTest, ExecutablePathGivesItsLengthOrMinusOne) {
  char path[4096];
  int length = PlatExecutablePath(path, sizeof path);
  ASSERT_GT(length, 0);
  EXPECT_EQ(length, static_cast<int>(strlen(path)));
  // A result equal to the size therefore means the path may be cut; only a smaller one is sure to
  // be whole.
  EXPECT_EQ(PlatExecutablePath(path, 4), 4) << "a cut path fills the buffer";
  EXPECT_EQ(PlatExecutablePath(path, 0), -1);
}

TEST(DataFolderTest, JoinsTheBaseCompanyAndProduct) {
  struct Case {
    const char *appdata;
    const char *config_home;
    const char *home;
    std::string folder;
  };
#ifdef _WIN32
  const Case cases[] = {
      {"C:\\Users\\u\\AppData\\Roaming", nullptr, nullptr,
       "C:\\Users\\u\\AppData\\Roaming\\Quillmarsh\\Tarnex"},
  };
#else
  // The order is APPDATA, then XDG_CONFIG_HOME, then ".config" below HOME. An empty variable is
  // passed over like a missing one, and a "/" at the end of the base is not doubled.
  const Case cases[] = {
      {"/home/u/AppData", "/x", "/h", "/home/u/AppData/Quillmarsh/Tarnex"},
      {"/home/u/AppData/", nullptr, nullptr, "/home/u/AppData/Quillmarsh/Tarnex"},
      {nullptr, "/x/config", "/h", "/x/config/Quillmarsh/Tarnex"},
      {"", "/x/config", "/h", "/x/config/Quillmarsh/Tarnex"},
      {nullptr, nullptr, "/home/u", "/home/u/.config/Quillmarsh/Tarnex"},
      {nullptr, "", "/home/u", "/home/u/.config/Quillmarsh/Tarnex"},
  };
#endif
  for (const Case &c : cases) {
    SCOPED_TRACE(c.folder);
    // All three are given in each case, so the environment the tests were started in cannot decide
    // the result.
    ScopedEnv appdata("APPDATA", c.appdata);
    ScopedEnv config_home("XDG_CONFIG_HOME", c.config_home);
    ScopedEnv home("HOME", c.home);
    char *folder = DataFolder("Quillmarsh", "Tarnex");
    EXPECT_EQ(folder, c.folder);
    free(folder);
  }
}

TEST(DataFolderTest, MissingVariableIsFatal) {
  // The variables are removed in the child process only. All three have to go, since on Linux
  // either of the others would serve as the base, although the message names APPDATA alone.
  EXPECT_EXIT(
      {
        UnsetEnv("APPDATA");
        UnsetEnv("XDG_CONFIG_HOME");
        UnsetEnv("HOME");
        DataFolder("Quillmarsh", "Tarnex");
      },
      ::testing::ExitedWithCode(1),
      "^Test Ver 0: warning: The APPDATA environment variable is missing\\.\n$");
}

}  // namespace
