// Kelvardin run as a user runs it, over a seeded registry store.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "run.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string kHeader = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Environment]\n";
// Another value in the key, which every run must keep as it is.
const std::string kOther = "\"TEMP\"=hex(2):25,54,4d,50,25,00\n";

// "..." as the store writes a string: backslash and quote escaped.
std::string Quoted(const std::string &text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

std::string PathLine(const std::string &text) {
  return "\"PATH\"=" + Quoted(text) + "\n";
}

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
};

void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

class KelvardinTest : public ::testing::TestWithParam<Case> {};

TEST_P(KelvardinTest, ExtendsThePathValueOnce) {
  const Case &c = GetParam();
  TempFolder home;
  fs::path folder = home.path() / "config" / "Quillmarsh" / "registry";
  fs::path file = folder / "HKEY_CURRENT_USER.reg";
  if (c.seed) {
    fs::create_directories(folder);
    WriteFileBytes(file.string(), *c.seed);
  }
  std::map<std::string, std::string> env = {
      {"XDG_CONFIG_HOME", (home.path() / "config").string()},
      {"HOME", home.path().string()}};
  std::optional<ino_t> before = Inode(file);

  RunResult run = RunProgram(KELVARDIN_EXE, c.args, env);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "") << "shows no message";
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
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(Inode(file), after) << "the second run writes nothing";
  EXPECT_EQ(ReadFileBytes(file.string()), written);
}

std::string Env(const std::string &lines) { return kHeader + kOther + lines; }

const std::string kLong8191(8191, 'L');  // with its NUL the most that is read
const std::string kLong8192(8192, 'L');

INSTANTIATE_TEST_SUITE_P(
    Cases, KelvardinTest,
    ::testing::Values(
        Case{"ListedWithOtherCase", Env(PathLine("D:\\A;d:\\tools")), {"D:\\TOOLS"},
             std::nullopt},
        Case{"WholeElementsOnly", Env(PathLine("D:\\Tools2")), {"D:\\Tools"},
             Env(PathLine("D:\\Tools2;D:\\Tools"))},
        Case{"TrailingBackslashDiffers", Env(PathLine("D:\\Tools\\")), {"D:\\Tools"},
             Env(PathLine("D:\\Tools\\;D:\\Tools"))},
        Case{"OldValueEndsInSeparator", Env(PathLine("D:\\A;")), {"D:\\B"},
             Env(PathLine("D:\\A;;D:\\B"))},
        Case{"NoValue", Env(""), {"D:\\B"}, Env(PathLine(";D:\\B"))},
        Case{"EmptyValue", Env(PathLine("")), {"D:\\B"}, Env(PathLine(";D:\\B"))},
        Case{"NoStoreFileYet", std::nullopt, {"D:\\B"},
             kHeader + PathLine(";D:\\B")},
        Case{"EmptyFolderAppendsSeparator", Env(PathLine("D:\\A")), {""},
             Env(PathLine("D:\\A;"))},
        Case{"EmptyFolderListedInEmptyValue", Env(PathLine("")), {""}, std::nullopt},
        Case{"EmptyFolderListedWithoutValue", Env(""), {""}, std::nullopt},
        Case{"EmptyFolderListedAsEmptyElement", Env(PathLine("D:\\A;;D:\\B")), {""},
             std::nullopt},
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
        // No folder on the command line: nothing to add.
        Case{"NoArgument", Env(PathLine("D:\\A")), {}, std::nullopt},
        Case{"NoArgumentNoValue", Env(""), {}, std::nullopt},
        // A value that cannot be read whole is never taken for an empty one.
        Case{"ValueOfMostReadableSize", Env(PathLine(kLong8191)), {"D:\\B"},
             Env(PathLine(kLong8191 + ";D:\\B"))},
        Case{"ValueTooBigToRead", Env(PathLine(kLong8192)), {"D:\\B"}, std::nullopt},
        Case{"ValueGoesOnBehindItsTerminator", Env("\"PATH\"=hex(1):41,00,42,00\n"),
             {"D:\\B"}, std::nullopt},
        Case{"ValueOfAnotherType", Env("\"PATH\"=dword:00000001\n"), {"D:\\B"},
             std::nullopt},
        Case{"StoreUnreadable", kHeader + "\"PATH\"=bogus\n", {"D:\\B"}, std::nullopt},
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
             {"D:\\B"}, std::nullopt}),
    [](const ::testing::TestParamInfo<Case> &info) { return info.param.name; });

}  // namespace
