// Kelvardin run as a user runs it, over a seeded registry store.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kelvardin.h"
#include "run.h"
#include "casename.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Another value in the key, which every run must keep as it is.
const std::string kOther = "\"TEMP\"=hex(2):25,54,4d,50,25,00\n";

// The bytes of text and its terminator as a hex list of type hex(n).
std::string HexLine(int type, const std::string &text) {
  char number[8];
  snprintf(number, sizeof number, "hex(%x):", type);
  std::string line = "\"PATH\"=" + std::string(number);
  for (unsigned char c : text + '\0') {
    snprintf(number, sizeof number, line.back() == ':' ? "%02x" : ",%02x", c);
    line += number;
  }
  return line + "\n";
}

// The file's inode: a write replaces the file, so a new inode means that
// the store was written.
std::optional<ino_t> Inode(const fs::path &file) {
  struct stat info;
  if (stat(file.c_str(), &info) != 0) return std::nullopt;
  return info.st_ino;
}

struct Case {
  const char *name;
  std::optional<std::string> seed;      // the store file; none: no file yet
  std::vector<std::string> args;
  std::optional<std::string> expected;  // the file afterwards; none: unchanged
  int status = 0;                       // 1: the folder could not be added
  std::string out = "";                 // its usage, on standard output
};

void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

class KelvardinTest : public ::testing::TestWithParam<Case> {};

TEST_P(KelvardinTest, ChangesThePathValueOnce) {
  const Case &c = GetParam();
  Home home;
  const fs::path &file = home.file;
  const auto &env = home.env;
  if (c.seed) home.Seed(*c.seed);
  std::optional<ino_t> before = Inode(file);

  RunResult run = RunProgram(KELVARDIN_EXE, c.args, env);
  EXPECT_EQ(run.status, c.status) << Output(run);
  EXPECT_EQ(run.err, "") << "shows no message";
  EXPECT_EQ(run.out, c.out);
  std::optional<ino_t> after = Inode(file);
  if (c.expected) {
    ASSERT_TRUE(after);
    EXPECT_EQ(ReadFileBytes(file.string()), *c.expected);
    EXPECT_NE(after, before) << "written";
  } else {
    EXPECT_EQ(after, before) << "not written";
    if (c.seed) {
      EXPECT_EQ(ReadFileBytes(file.string()), *c.seed);
    }
  }

  // Once the folder is listed, a second run writes nothing.
  std::string written = ReadFileBytes(file.string());
  RunResult again = RunProgram(KELVARDIN_EXE, c.args, env);
  EXPECT_EQ(again.status, c.status) << Output(again);
  EXPECT_EQ(Inode(file), after) << "the second run writes nothing";
  EXPECT_EQ(ReadFileBytes(file.string()), written);
}

std::string Env(const std::string &lines) { return kHeader + kOther + lines; }

const std::string kLong8191(8191, 'L');  // with its NUL the most ReadRegString reads
const std::string kLong8205(8205, 'L');
const std::string kLong40000(40000, 'L');
// The longest value is 32,767 bytes; ";D:\B" adds 5.
const std::string kGrowsToTheLongest(32767 - 5, 'L');
const std::string kGrowsBeyondTheLongest(32767 - 4, 'L');

// A store as regedit writes it: CR LF line ends, a comment, a hex list
// continued on the next line, no line feed after the last line.
const std::string kRegeditStore =
    "REGEDIT4\r\n\r\n; exported\r\n[HKEY_CURRENT_USER\\Environment]\r\n"
    "\"TEMP\"=hex(2):25,54,\\\r\n  4d,50,25,00\r\n\"PATH\"=\"D:\\\\A\"";

INSTANTIATE_TEST_SUITE_P(
    Cases, KelvardinTest,
    ::testing::Values(
        Case{"ListedWithOtherCase", Env(PathLine("D:\\A;d:\\tools")), {"D:\\TOOLS"},
             std::nullopt},
        Case{"WholeElementsOnly", Env(PathLine("D:\\Tools2")), {"D:\\Tools"},
             Env(PathLine("D:\\Tools2;D:\\Tools"))},
        Case{"TrailingBackslashDiffers", Env(PathLine("D:\\Tools\\")), {"D:\\Tools"},
             Env(PathLine("D:\\Tools\\;D:\\Tools"))},
        // No empty element is added: none before the folder in an empty
        // value, no second ";" after one that ends the value; the user's
        // own empty elements stay.
        Case{"OldValueEndsInSeparator", Env(PathLine("D:\\A;")), {"D:\\B"},
             Env(PathLine("D:\\A;D:\\B"))},
        Case{"OldValueEndsInTwoSeparators", Env(PathLine("D:\\A;;")), {"D:\\B"},
             Env(PathLine("D:\\A;;D:\\B"))},
        Case{"OldValueIsOneSeparator", Env(PathLine(";")), {"D:\\B"},
             Env(PathLine(";D:\\B"))},
        Case{"EmptyElementsElsewhereKept", Env(PathLine(";D:\\A;;E:\\C")), {"D:\\B"},
             Env(PathLine(";D:\\A;;E:\\C;D:\\B"))},
        Case{"NoValue", Env(""), {"D:\\B"}, Env(PathLine("D:\\B"))},
        Case{"EmptyValue", Env(PathLine("")), {"D:\\B"}, Env(PathLine("D:\\B"))},
        Case{"NoStoreFileYet", std::nullopt, {"D:\\B"},
             kHeader + PathLine("D:\\B")},
        Case{"ExpandableEmptyValue", Env(HexLine(2, "")), {"D:\\B"},
             Env(HexLine(2, "D:\\B"))},
        // An empty folder, or one of separators alone, names no folder:
        // refused, status 1, whatever the value holds.
        Case{"EmptyFolderRefused", Env(PathLine("D:\\A")), {""}, std::nullopt, 1},
        Case{"EmptyFolderRefusedWithAnEmptyValue", Env(PathLine("")), {""}, std::nullopt, 1},
        Case{"EmptyFolderRefusedWithoutValue", Env(""), {""}, std::nullopt, 1},
        Case{"EmptyFolderRefusedWithAnEmptyElement", Env(PathLine("D:\\A;;D:\\B")), {""},
             std::nullopt, 1},
        Case{"SeparatorAloneRefused", Env(PathLine("D:\\A")), {";"}, std::nullopt, 1},
        Case{"SeparatorsAloneRefused", Env(PathLine("D:\\A;;;D:\\B")), {";;"}, std::nullopt,
             1},
        // A folder argument with an empty element would add it: refused.
        Case{"LeadingSeparatorRefused", Env(PathLine("C:\\W")), {";C:\\T"}, std::nullopt, 1},
        Case{"TrailingSeparatorRefused", Env(PathLine("C:\\W")), {"C:\\T;"}, std::nullopt, 1},
        Case{"EmptyElementInsideRefused", Env(PathLine("C:\\W")), {"C:\\T;;C:\\U"},
             std::nullopt, 1},
        Case{"EmptyElementRefusedWithoutValue", Env(""), {"C:\\T;"}, std::nullopt, 1},
        Case{"FolderWithSeparatorListed", Env(PathLine("C:\\x;d:\\a;D:\\B;E:\\y")),
             {"D:\\A;D:\\B"}, std::nullopt},
        Case{"FolderWithSeparatorInOtherOrder", Env(PathLine("D:\\B;D:\\A")),
             {"D:\\A;D:\\B"}, Env(PathLine("D:\\B;D:\\A;D:\\A;D:\\B"))},
        Case{"AccentedLettersByteForByte", Env(PathLine("C:\\Caf\xe9")), {"C:\\Caf\xc9"},
             Env(PathLine("C:\\Caf\xe9;C:\\Caf\xc9"))},
        Case{"AccentedLettersSameBytes", Env(PathLine("c:\\caf\xe9")), {"C:\\CAF\xe9"},
             std::nullopt},
        Case{"ArgumentsAfterTheFolderIgnored", Env(PathLine("D:\\A")),
             {"D:\\B", "D:\\C", "-x"}, Env(PathLine("D:\\A;D:\\B"))},
        Case{"QuotesAndBlanksKeptAsGiven", Env(PathLine("D:\\A")), {"C:\\Program Files\\\"q\""},
             Env(PathLine("D:\\A;C:\\Program Files\\\"q\""))},
        // No folder on the command line: nothing to add, status 1.
        Case{"NoArgument", Env(PathLine("D:\\A")), {}, std::nullopt, 1},
        Case{"NoArgumentNoValue", Env(""), {}, std::nullopt, 1},
        // Values longer than ReadRegString reads, up to the longest that
        // Windows takes; a value that cannot be read whole is never taken
        // for an empty one, and none grows beyond the longest.
        Case{"ValueOfMostReadableSize", Env(PathLine(kLong8191)), {"D:\\B"},
             Env(PathLine(kLong8191 + ";D:\\B"))},
        Case{"ValueOf8205Bytes", Env(PathLine(kLong8205)), {"D:\\B"},
             Env(PathLine(kLong8205 + ";D:\\B"))},
        Case{"ValueGrowsToTheLongest", Env(PathLine(kGrowsToTheLongest)), {"D:\\B"},
             Env(PathLine(kGrowsToTheLongest + ";D:\\B"))},
        Case{"ValueWouldGrowBeyondTheLongest", Env(PathLine(kGrowsBeyondTheLongest)),
             {"D:\\B"}, std::nullopt, 1},
        Case{"LongValueListsTheFolder", Env(PathLine(kGrowsToTheLongest + ";D:\\B")),
             {"D:\\B"}, std::nullopt},
        Case{"ValueTooBigToRead", Env(PathLine(kLong40000)), {"D:\\B"}, std::nullopt, 1},
        Case{"ValueGoesOnBehindItsTerminator", Env("\"PATH\"=hex(1):41,00,42,00\n"),
             {"D:\\B"}, std::nullopt, 1},
        Case{"ValueOfAnotherType", Env("\"PATH\"=dword:00000001\n"), {"D:\\B"},
             std::nullopt, 1},
        Case{"StoreUnreadable", kHeader + "\"PATH\"=bogus\n", {"D:\\B"}, std::nullopt,
             1},
        // Read as regedit writes it, written in the store's own form.
        Case{"RegeditStyleStore", kRegeditStore, {"D:\\B"},
             Env(PathLine("D:\\A;D:\\B"))},
        Case{"RegeditStyleStoreListsTheFolder", kRegeditStore, {"d:\\a"}, std::nullopt},
        // The value keeps its type; a string without its terminator reads as
        // a text all the same.
        Case{"ExpandableValueStaysExpandable", Env(HexLine(2, "%USERPROFILE%\\bin")),
             {"D:\\B"}, Env(HexLine(2, "%USERPROFILE%\\bin;D:\\B"))},
        Case{"ExpandableValueListed", Env(HexLine(2, "%USERPROFILE%\\bin;D:\\B")),
             {"d:\\b"}, std::nullopt},
        Case{"UnterminatedString", Env("\"PATH\"=hex(1):44,3a,5c,41\n"), {"D:\\B"},
             Env(PathLine("D:\\A;D:\\B"))},
        // Without the Environment key nothing is created.
        Case{"NoEnvironmentKey", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software]\n",
             {"D:\\B"}, std::nullopt, 1}),
    CaseName());

// The usage, asked for: shown as a plain box (on Linux on standard output),
// status 0, and PATH as it was, never with the word added.
const std::string kUsage =
    "Kelvardin Ver 0.01: Usage:\nKelvardin folder\nKelvardin -remove folder\n\n"
    "Adds folder to the PATH value of the current user "
    "(HKEY_CURRENT_USER\\Environment) unless it is listed there already; "
    "-remove takes it off again. Programs started afterwards see the new PATH.\n";

INSTANTIATE_TEST_SUITE_P(
    Usage, KelvardinTest,
    ::testing::Values(
        Case{"QuestionMark", Env(PathLine("D:\\A")), {"-?"}, std::nullopt, 0, kUsage},
        Case{"SlashQuestionMark", Env(PathLine("D:\\A")), {"/?"}, std::nullopt, 0, kUsage},
        Case{"DoubleDashHelp", Env(PathLine("D:\\A")), {"--help"}, std::nullopt, 0, kUsage},
        Case{"HelpBeforeAFolder", Env(PathLine("D:\\A")), {"--help", "D:\\B"}, std::nullopt,
             0, kUsage},
        Case{"NoStoreFileYet", std::nullopt, {"-?"}, std::nullopt, 0, kUsage}),
    CaseName());

// "-remove <folder>": every element equal to the folder goes, each with the
// one ";" that joined it to a neighbour; every other byte stays.
std::vector<std::string> Remove(const std::string &folder) { return {"-remove", folder}; }

INSTANTIATE_TEST_SUITE_P(
    Remove, KelvardinTest,
    ::testing::Values(
        Case{"FirstElement", Env(PathLine("D:\\B;D:\\A;E:\\C")), Remove("D:\\B"),
             Env(PathLine("D:\\A;E:\\C"))},
        Case{"MiddleElement", Env(PathLine("D:\\A;D:\\B;E:\\C")), Remove("D:\\B"),
             Env(PathLine("D:\\A;E:\\C"))},
        Case{"LastElement", Env(PathLine("D:\\A;E:\\C;D:\\B")), Remove("D:\\B"),
             Env(PathLine("D:\\A;E:\\C"))},
        Case{"OnlyElement", Env(PathLine("D:\\B")), Remove("D:\\B"), Env(PathLine(""))},
        Case{"AsAddedToAnEmptyValue", Env(PathLine("D:\\B")), Remove("D:\\B"),
             Env(PathLine(""))},
        Case{"WithALeadingSeparator", Env(PathLine(";D:\\B")), Remove("D:\\B"),
             Env(PathLine(""))},
        // Where the folder stood, no new empty element is left.
        Case{"AsAddedToAValueEndingInSeparator", Env(PathLine("D:\\A;D:\\B")),
             Remove("D:\\B"), Env(PathLine("D:\\A"))},
        Case{"OnlyElementWithTrailingSeparator", Env(PathLine("D:\\B;")), Remove("D:\\B"),
             Env(PathLine(""))},
        Case{"FirstElementBeforeAnEmptyOne", Env(PathLine("D:\\B;;D:\\A")),
             Remove("D:\\B"), Env(PathLine(";D:\\A"))},
        Case{"ListedTwice", Env(PathLine("D:\\B;D:\\A;D:\\B")), Remove("D:\\B"),
             Env(PathLine("D:\\A"))},
        Case{"ListedTwiceTogether", Env(PathLine("D:\\A;D:\\B;D:\\B;E:\\C")),
             Remove("D:\\B"), Env(PathLine("D:\\A;E:\\C"))},
        Case{"OtherCase", Env(PathLine("D:\\A;d:\\tools")), Remove("D:\\TOOLS"),
             Env(PathLine("D:\\A"))},
        Case{"AccentedLettersByteForByte", Env(PathLine("C:\\Caf\xe9")),
             Remove("C:\\Caf\xc9"), std::nullopt},
        Case{"TrailingSeparatorKept", Env(PathLine("D:\\A;D:\\B;")), Remove("D:\\B"),
             Env(PathLine("D:\\A;"))},
        Case{"EmptyElementsKept", Env(PathLine(";D:\\A;;D:\\B;;E:\\C;")),
             Remove("D:\\B"), Env(PathLine(";D:\\A;;;E:\\C;"))},
        Case{"OtherSpellingsKept", Env(PathLine("D:\\B\\;D:\\B2; D:\\B;\"D:\\B\"")),
             Remove("D:\\B"), std::nullopt},
        Case{"NotListed", Env(PathLine("D:\\A;E:\\C")), Remove("D:\\B"), std::nullopt},
        Case{"NoValue", Env(""), Remove("D:\\B"), std::nullopt},
        Case{"NoStoreFileYet", std::nullopt, Remove("D:\\B"), std::nullopt},
        Case{"FolderWithSeparatorAsAdded", Env(PathLine("C:\\x;D:\\A;D:\\B;E:\\y")),
             Remove("d:\\a;d:\\b"), Env(PathLine("C:\\x;E:\\y"))},
        Case{"ArgumentsAfterTheFolderIgnored", Env(PathLine("D:\\A;D:\\B")),
             {"-remove", "D:\\B", "D:\\A"}, Env(PathLine("D:\\A"))},
        Case{"ExpandableValueStaysExpandable",
             Env(HexLine(2, "%USERPROFILE%\\bin;D:\\B;%SystemRoot%")), Remove("d:\\b"),
             Env(HexLine(2, "%USERPROFILE%\\bin;%SystemRoot%"))},
        Case{"LongValue", Env(PathLine(kGrowsToTheLongest + ";D:\\B")), Remove("D:\\B"),
             Env(PathLine(kGrowsToTheLongest))},
        // Nothing to take off: no folder, an empty one, or separators alone.
        Case{"NoFolder", Env(PathLine("D:\\A")), {"-remove"}, std::nullopt, 1},
        Case{"EmptyFolder", Env(PathLine("D:\\A;;D:\\B")), Remove(""), std::nullopt, 1},
        Case{"SeparatorAlone", Env(PathLine("D:\\A;;D:\\B")), Remove(";"), std::nullopt, 1},
        Case{"SeparatorsAlone", Env(PathLine(";;D:\\A;;;D:\\B")), Remove(";;"), std::nullopt,
             1},
        Case{"LeadingSeparator", Env(PathLine("C:\\W;;C:\\T")), Remove(";C:\\T"),
             std::nullopt, 1},
        Case{"TrailingSeparator", Env(PathLine("C:\\T;")), Remove("C:\\T;"), std::nullopt,
             1},
        Case{"EmptyElementInside", Env(PathLine("C:\\W;C:\\T;;C:\\U")),
             Remove("C:\\T;;C:\\U"), std::nullopt, 1},
        // The word is matched exactly: in other letters it is a folder.
        Case{"WordInOtherLettersIsAFolder", Env(PathLine("D:\\A")), {"-REMOVE", "D:\\A"},
             Env(PathLine("D:\\A;-REMOVE"))},
        // A value that cannot be read whole is never rewritten.
        Case{"ValueTooBigToRead", Env(PathLine(kLong40000 + ";D:\\B")), Remove("D:\\B"),
             std::nullopt, 1},
        Case{"ValueOfAnotherType", Env("\"PATH\"=dword:00000001\n"), Remove("D:\\B"),
             std::nullopt, 1},
        Case{"StoreUnreadable", kHeader + "\"PATH\"=bogus\n", Remove("D:\\B"),
             std::nullopt, 1},
        Case{"NoEnvironmentKey", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software]\n",
             Remove("D:\\B"), std::nullopt}),
    CaseName());

// "D:\\run<i>", the folder of run i. Appended, not "D:\\run" + std::to_string(i):
// GCC 12 at -O2 and above takes that for an overlapping copy (a false
// -Wrestrict).
std::string RunFolder(int i) {
  std::string folder = "D:\\run";
  folder += std::to_string(i);
  return folder;
}

// Twenty runs started together, each with its own folder: every folder is
// listed once at the end, and the other value of the key is kept.
TEST(KelvardinTogether, TwentyRunsAtOnceKeepEveryFolder) {
  constexpr int kRuns = 20;
  Home home;
  home.Seed(Env(PathLine("D:\\A")));
  std::vector<int> statuses(kRuns, -1);
  std::vector<std::thread> runs;
  for (int i = 0; i < kRuns; i++) {
    runs.emplace_back([&, i] {
      statuses[size_t(i)] =
          RunProgram(KELVARDIN_EXE, {RunFolder(i)}, home.env).status;
    });
  }
  for (std::thread &run : runs) run.join();
  EXPECT_EQ(statuses, std::vector<int>(kRuns, 0));

  std::string text = ReadFileBytes(home.file.string());
  ASSERT_TRUE(text.starts_with(kHeader + kOther)) << text;
  std::string prefix = "\"PATH\"=\"D:\\\\A;";
  std::string rest = text.substr(kHeader.size() + kOther.size());
  ASSERT_TRUE(rest.starts_with(prefix) && rest.ends_with("\"\n")) << text;
  std::multiset<std::string> elements;
  std::stringstream path(rest.substr(prefix.size(), rest.size() - prefix.size() - 2));
  for (std::string element; std::getline(path, element, ';');) elements.insert(element);
  std::multiset<std::string> expected;
  // As the store writes it: the backslash escaped.
  for (int i = 0; i < kRuns; i++) expected.insert("D:\\" + RunFolder(i).substr(2));
  EXPECT_EQ(elements, expected);
}

// The store file as a symbolic link: a link to a missing file is no store
// and is never written; a valid link is followed, its target replaced in
// its own folder with its mode kept, and the link stays.
TEST(KelvardinLinks, LinksAreFollowedNeverReplaced) {
  struct LinkCase {
    const char *name;
    const char *link;     // what the store file links to, relative to it
    bool target_exists;
    int status;
  } cases[] = {
      {"LinkToMissingFile", "../elsewhere/store.reg", false, 1},
      {"LinkToFile", "../elsewhere/store.reg", true, 0},
      {"LinkToLink", "../elsewhere/link.reg", true, 0},
  };
  for (const LinkCase &c : cases) {
    SCOPED_TRACE(c.name);
    Home home;
    fs::path elsewhere = home.folder.parent_path() / "elsewhere";
    fs::path target = elsewhere / "store.reg";
    fs::create_directories(home.folder);
    fs::create_directories(elsewhere);
    fs::create_symlink("store.reg", elsewhere / "link.reg");
    fs::create_symlink(c.link, home.file);
    std::string seed = Env(PathLine("D:\\A"));
    if (c.target_exists) {
      WriteFileBytes(target.string(), seed);
      fs::permissions(target, fs::perms(0640));
    }

    RunResult run = RunProgram(KELVARDIN_EXE, {"D:\\B"}, home.env);
    EXPECT_EQ(run.status, c.status) << Output(run);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(fs::is_symlink(home.file));
    EXPECT_EQ(fs::read_symlink(home.file), c.link);
    EXPECT_TRUE(fs::is_symlink(elsewhere / "link.reg"));
    if (c.target_exists) {
      EXPECT_EQ(ReadFileBytes(target.string()), Env(PathLine("D:\\A;D:\\B")));
      EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
    }
    std::set<std::string> names;
    for (const fs::path &dir : {home.folder, elsewhere}) {
      for (const auto &entry : fs::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
      }
    }
    std::set<std::string> expected = {"HKEY_CURRENT_USER.reg", "link.reg"};
    // The lock file is made only when a change is to be written.
    if (c.target_exists) expected.insert({"store.reg", "registry.lock"});
    EXPECT_EQ(names, expected) << "no temporary file is left behind";
  }
}

// A lock file that is a symbolic link is not followed, so the lock cannot
// be taken: nothing is written, and the status says whether the folder is
// listed (added) or not listed (taken off) all the same.
TEST(KelvardinLinks, LockFileThatIsALinkIsNotFollowed) {
  struct LockCase {
    const char *folder;
    int status;
    const char *word;  // "-remove", or nothing: add
  } cases[] = {{"D:\\A", 0, nullptr},
               {"D:\\B", 1, nullptr},
               {"D:\\A", 1, "-remove"},
               {"D:\\B", 0, "-remove"}};
  for (const LockCase &c : cases) {
    SCOPED_TRACE(std::string(c.word ? c.word : "") + " " + c.folder);
    Home home;
    std::string seed = Env(PathLine("D:\\A"));
    home.Seed(seed);
    fs::path planted = home.home.path() / "planted";
    fs::create_symlink(planted, home.folder / "registry.lock");
    std::vector<std::string> args = {c.folder};
    if (c.word) args.insert(args.begin(), c.word);
    RunResult run = RunProgram(KELVARDIN_EXE, args, home.env);
    EXPECT_EQ(run.status, c.status) << Output(run);
    EXPECT_EQ(ReadFileBytes(home.file.string()), seed);
    EXPECT_FALSE(fs::exists(fs::symlink_status(planted))) << "nothing made through the link";
  }
}

}  // namespace
