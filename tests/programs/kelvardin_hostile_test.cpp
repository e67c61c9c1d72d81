// Kelvardin over registry store files that are damaged, cut short or very
// large: it never crashes, never writes over a store it could not read, and
// reads a large valid store in reasonable time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "kelvardin.h"
#include "run.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string kPath = "\"PATH\"=\"C:\\\\bin\"\n";
const std::string kNewPath = "\"PATH\"=\"C:\\\\bin;D:\\\\new\"\n";
const std::string kFolder = "D:\\new";

// A valid store of the Environment key, with count other values behind
// PATH, each in a key of its own when keys is set.
std::string ManyValues(int count, bool keys, const std::string &path_line) {
  std::string text = kHeader + path_line;
  for (int i = 0; i < count; i++) {
    if (keys) text += "\n[HKEY_CURRENT_USER\\Software\\K" + std::to_string(i) + "]\n";
    text += "\"V" + std::to_string(i) + "\"=\"some value of the store\"\n";
  }
  return text;
}

struct Case {
  const char *name;
  std::function<std::string()> seed;
  // The file afterwards; none: not written, byte for byte as seeded.
  std::function<std::optional<std::string>()> expected;
};

void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

const auto kUnchanged = [] { return std::optional<std::string>(); };

class KelvardinHostileStore : public ::testing::TestWithParam<Case> {};

TEST_P(KelvardinHostileStore, NeverCrashesNorOverwritesWhatItCannotRead) {
  const Case &c = GetParam();
  Home home;
  std::string seed = c.seed();
  home.Seed(seed);

  RunResult run = RunProgram(KELVARDIN_EXE, {kFolder}, home.env);
  std::optional<std::string> expected = c.expected();
  EXPECT_EQ(run.status, expected ? 0 : 1) << "1 when the folder was not added";
  EXPECT_EQ(run.err, "");
  std::string after = ReadFileBytes(home.file.string());
  // Compared by hand: a failure must not print megabytes of store.
  EXPECT_TRUE(after == expected.value_or(seed))
      << (expected ? "not written as expected" : "overwritten") << "; " << after.size()
      << " bytes";
  std::set<std::string> names;
  for (const auto &entry : fs::directory_iterator(home.folder)) {
    names.insert(entry.path().filename().string());
  }
  // The lock file is made only when a change is to be written.
  names.erase("registry.lock");
  EXPECT_EQ(names, (std::set<std::string>{"HKEY_CURRENT_USER.reg"}))
      << "no temporary file is left behind";
}

constexpr int kManyValues = 100000;
constexpr int kManyKeys = 50000;
constexpr size_t kOverTheLimit = (size_t{64} << 20) + 1;

INSTANTIATE_TEST_SUITE_P(
    Cases, KelvardinHostileStore,
    ::testing::Values(
        Case{"Empty", [] { return ""s; }, kUnchanged},
        Case{"GarbageBytes",
             [] {
               std::string bytes;
               for (int i = 0; i < 4096; i++) bytes += char(i * 37 % 256);
               return bytes;
             },
             kUnchanged},
        Case{"HeaderCutShort", [] { return "REGEDI"s; }, kUnchanged},
        Case{"CutInsideAValue", [] { return kHeader + "\"PATH\"=\"C:\\\\b"; },
             kUnchanged},
        Case{"CutInsideAHexList",
             [] { return kHeader + kPath + "\"Old\"=hex(2):25,5\n"; }, kUnchanged},
        Case{"UnclosedQuoteAtLineEnd", [] { return kHeader + "\"PATH\"=\"C:\\\\bin\n"; },
             kUnchanged},
        Case{"NulByteInside", [] { return kHeader + "\"PATH\"=\"C:" + '\0' + "x\"\n"; },
             kUnchanged},
        // Windows line ends are read, and the store is written with LF.
        Case{
            "WindowsLineEnds",
            [] { return "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Environment]\r\n" + kPath; },
            [] { return std::optional(kHeader + kNewPath); }},
        Case{"CarriageReturnInsideALine",
             [] { return kHeader + "\"PATH\"=\"C:\\\\b\rin\"\n"; }, kUnchanged},
        Case{"ContinuedLineCutShort",
             [] { return kHeader + kPath + "\"Old\"=hex(2):25,55,\\"; }, kUnchanged},
        Case{"PathListedTwice", [] { return kHeader + kPath + kPath; }, kUnchanged},
        Case{"KeyListedTwice", [] { return kHeader + kPath + "\n" + kHeader.substr(10); },
             kUnchanged},
        Case{"KeyOfTheOtherHive",
             [] { return kHeader + kPath + "\n[HKEY_LOCAL_MACHINE\\Software]\n"; },
             kUnchanged},
        Case{"HugeLineOfGarbage",
             [] { return kHeader + std::string(8 << 20, 'x') + "\n"; }, kUnchanged},
        // Large stores that are valid are read whole and written whole.
        Case{"ManyValues", [] { return ManyValues(kManyValues, false, kPath); },
             [] { return std::optional(ManyValues(kManyValues, false, kNewPath)); }},
        Case{"ManyKeys", [] { return ManyValues(kManyKeys, true, kPath); },
             [] { return std::optional(ManyValues(kManyKeys, true, kNewPath)); }},
        // Beyond 64 MiB a store is taken for a damaged one, valid or not.
        Case{"LargerThanTheLimit",
             [] {
               std::string text = kHeader + kPath;
               std::string filler = "\"F" + std::string(54, 'f') + "\"=dword:00000001\n";
               for (int i = 0; text.size() < kOverTheLimit; i++) {
                 std::string line = filler;
                 std::string number = std::to_string(i);
                 line.replace(2, number.size(), number);
                 text += line;
               }
               return text;
             },
             kUnchanged}),
    [](const ::testing::TestParamInfo<Case> &info) { return info.param.name; });

// A folder where the store file should be is no store: it stays a folder.
TEST(KelvardinHostileStoreFolder, FolderInPlaceOfTheStoreFile) {
  TempFolder home;
  fs::path file = home.path() / "Quillmarsh" / "registry" / "HKEY_CURRENT_USER.reg";
  fs::create_directories(file);
  RunResult run =
      RunProgram(KELVARDIN_EXE, {kFolder}, {{"XDG_CONFIG_HOME", home.path().string()}});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(fs::is_directory(file));
  EXPECT_TRUE(fs::is_empty(file));
}

// The registry lock held by a stuck process, or a FIFO in place of the lock
// file: Kelvardin waits a few seconds at most and then changes nothing
// (status 1); a folder that is already listed needs no lock at all.
TEST(KelvardinHostileLock, LockThatCannotBeHadEndsTheRun) {
  struct Case {
    const char *name;
    bool fifo;    // else held by this test
    bool listed;  // the folder is already on PATH
  };
  const Case cases[] = {{"held", false, false},
                        {"held, already listed", false, true},
                        {"FIFO", true, false},
                        {"FIFO, already listed", true, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Home home;
    std::string seeded = kHeader + (c.listed ? kNewPath : kPath);
    home.Seed(seeded);
    std::string lock = (home.folder / "registry.lock").string();
    int held = -1;
    if (c.fifo) {
      ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0);
    } else {
      held = open(lock.c_str(), O_RDONLY | O_CREAT, 0600);
      ASSERT_GE(held, 0);
      ASSERT_EQ(flock(held, LOCK_EX), 0);
    }
    RunResult run = RunProgram(KELVARDIN_EXE, {kFolder}, home.env);
    if (held >= 0) close(held);
    EXPECT_EQ(run.status, c.listed ? 0 : 1);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFileBytes(home.file.string()), seeded);
  }
}

}  // namespace
