// Kelvardin over registry store files that are damaged, cut short or very
// large: it never crashes, never writes over a store it could not read, and
// reads a large valid store in reasonable time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kelvardin.h"
#include "platform.h"
#include "run.h"
#include "wine.h"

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
  EXPECT_EQ(run.status, expected ? 0 : 1)
      << Output(run) << "\n" << "1 when the folder was not added";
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

// Something other than a regular file where the store file should be, or
// at the end of its symbolic link: a folder, a FIFO (which a blocking open
// would wait on for ever, for a writer), a socket, a device node (made
// here, like /dev/null). Kelvardin opens it without waiting, ends at once
// with status 1 and says nothing, adding or taking off; it stays what it
// was, and nothing is written beside it, not even the lock file.
enum class Node { kFolder, kFifo, kSocket, kDevice };

struct NodeCase {
  const char *name;
  Node node;
  bool through_a_link;
};

void PrintTo(const NodeCase &c, std::ostream *out) { *out << c.name; }

class KelvardinHostileStoreNode : public ::testing::TestWithParam<NodeCase> {};

TEST_P(KelvardinHostileStoreNode, EndsAtOnceAndLeavesItAsItWas) {
  const NodeCase &c = GetParam();
  if (c.node == Node::kDevice && geteuid() != 0) GTEST_SKIP() << "making a device node takes root";
  Home home;
  fs::create_directories(home.folder);
  fs::path node = c.through_a_link ? home.home.path() / "node" : home.file;
  switch (c.node) {
    case Node::kFolder:
      fs::create_directory(node);
      break;
    case Node::kFifo:
      ASSERT_EQ(mkfifo(node.c_str(), 0600), 0);
      break;
    case Node::kSocket:
      ASSERT_TRUE(MakeSocketFile(node.string()));
      break;
    case Node::kDevice:
      ASSERT_EQ(mknod(node.c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
      break;
  }
  if (c.through_a_link) fs::create_symlink(node, home.file);
  struct stat before = {};
  ASSERT_EQ(lstat(node.c_str(), &before), 0);
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{kFolder}, std::vector<std::string>{"-remove", kFolder}}) {
    SCOPED_TRACE(args.front());
    // timeout(1) ends a run that would wait for ever.
    std::vector<std::string> timed = {"10", KELVARDIN_EXE};
    timed.insert(timed.end(), args.begin(), args.end());
    auto start = std::chrono::steady_clock::now();
    RunResult run = RunProgram("/usr/bin/timeout", timed, home.env);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(run.status, 1) << Output(run);
    EXPECT_EQ(run.err, "");
    EXPECT_LT(took, std::chrono::seconds(kRegistryLockWaitSeconds));
    struct stat after = {};
    ASSERT_EQ(lstat(node.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    if (c.through_a_link) {
      EXPECT_EQ(fs::read_symlink(home.file), node);
    }
    if (c.node == Node::kFolder) {
      EXPECT_TRUE(fs::is_empty(node));
    }
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(home.folder)) {
      names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"HKEY_CURRENT_USER.reg"}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KelvardinHostileStoreNode,
    ::testing::Values(NodeCase{"Folder", Node::kFolder, false},
                      NodeCase{"Fifo", Node::kFifo, false},
                      NodeCase{"LinkToAFifo", Node::kFifo, true},
                      NodeCase{"Socket", Node::kSocket, false},
                      NodeCase{"DeviceNode", Node::kDevice, false},
                      NodeCase{"LinkToADeviceNode", Node::kDevice, true}),
    [](const ::testing::TestParamInfo<NodeCase> &info) { return info.param.name; });

// The registry lock held by a stuck process, or a FIFO or a socket in place
// of the lock file: Kelvardin waits a few seconds at most (for a file in
// place, not at all) and then changes nothing (status 1), and says nothing;
// a folder that is already listed needs no
// lock, and no wait for one. A holder that lets go within the wait, or is
// killed holding the lock, leaves it to Kelvardin. The rows run on Linux
// (an flock on registry.lock) and against Kelvardin.exe under Wine (the
// platform's named mutex: killed while Kelvardin waits for it, its holder
// leaves it abandoned; killed before, it leaves none), but for the FIFO and
// socket rows: on Windows the lock is no file, so nothing can stand in its
// place.
enum class Lock {
  kHeld,             // by another process, for longer than the wait
  kLetGo,            // by another process, which lets go within the wait
  kKilledBefore,     // by another process, killed before the run
  kKilledInTheWait,  // by another process, killed within the wait
  kFifo,             // a FIFO named registry.lock
  kSocket,           // a socket named registry.lock
};

// When the holder of the rows kLetGo and kKilledInTheWait lets go, after it
// has taken the lock: within the wait of a run started meanwhile. A run
// that starts later still finds the lock free.
constexpr int kHoldSeconds = 2;

struct LockCase {
  const char *name;
  Lock lock;
  bool listed;   // the folder is already on PATH
  int status;
  bool added;    // else PATH stays as it was
  bool at_once;  // ends before the lock's wait would be over
};

void PrintTo(const LockCase &c, std::ostream *out) { *out << c.name; }

class KelvardinHostileLock : public ::testing::TestWithParam<LockCase> {};

TEST_P(KelvardinHostileLock, EndsInBoundedTime) {
  const LockCase &c = GetParam();
  bool file_in_place = c.lock == Lock::kFifo || c.lock == Lock::kSocket;
  if (file_in_place && TestingWindows()) {
    GTEST_SKIP() << "Kelvardin.exe's lock is a named mutex, no file";
  }
  const std::string before = "C:\\bin";
  const std::string extended = before + ";" + kFolder;
  UserPath path;
  path.Seed(c.listed ? extended : before);
  std::optional<LockHolder> holder;
  if (c.lock == Lock::kFifo) {
    ASSERT_EQ(mkfifo((path.home.folder / "registry.lock").c_str(), 0600), 0);
  } else if (c.lock == Lock::kSocket) {
    ASSERT_TRUE(MakeSocketFile((path.home.folder / "registry.lock").string()));
  } else {
    holder.emplace(path.home, c.lock == Lock::kLetGo ? kHoldSeconds : 0);
    ASSERT_TRUE(holder->Holding());
    if (c.lock == Lock::kKilledBefore) holder->Kill();
  }
  std::thread killer;
  if (c.lock == Lock::kKilledInTheWait) {
    killer = std::thread([&holder] {
      std::this_thread::sleep_for(std::chrono::seconds(kHoldSeconds));
      holder->Kill();
    });
  }

  auto start = std::chrono::steady_clock::now();
  RunResult run = RunProgram(KELVARDIN_EXE, {kFolder}, path.home.env);
  auto took = std::chrono::steady_clock::now() - start;
  if (killer.joinable()) killer.join();
  EXPECT_EQ(run.status, c.status) << Output(run);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(path.Stored(), path.SeededAs(c.added || c.listed ? extended : before));
  // Generous bounds: the wait is kRegistryLockWaitSeconds.
  EXPECT_LT(took, std::chrono::seconds(30));
  if (c.at_once) {
    EXPECT_LT(took, std::chrono::seconds(kRegistryLockWaitSeconds));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KelvardinHostileLock,
    ::testing::Values(
        LockCase{"Held", Lock::kHeld, false, 1, false, false},
        LockCase{"HeldAlreadyListed", Lock::kHeld, true, 0, false, true},
        LockCase{"LetGoWithinTheWait", Lock::kLetGo, false, 0, true, false},
        LockCase{"HolderKilledBefore", Lock::kKilledBefore, false, 0, true, false},
        LockCase{"HolderKilledInTheWait", Lock::kKilledInTheWait, false, 0, true, false},
        LockCase{"Fifo", Lock::kFifo, false, 1, false, true},
        LockCase{"FifoAlreadyListed", Lock::kFifo, true, 0, false, true},
        LockCase{"Socket", Lock::kSocket, false, 1, false, true}),
    [](const ::testing::TestParamInfo<LockCase> &info) { return info.param.name; });

}  // namespace
