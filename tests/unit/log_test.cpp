// The debug log: entries, date headers and where the file goes.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "messages.h"
#include "platform.h"
#include "process_state.h"
#include "testutil.h"

namespace {

constexpr time_t kSunday0927 = 1500802038;  // Sun 23 Jul 2017 09:27:18 UTC
constexpr time_t kSunday2359 = 1500854399;  // Sun 23 Jul 2017 23:59:59 UTC
constexpr time_t kMonday0000 = 1500854405;  // Mon 24 Jul 2017 00:00:05 UTC

const char kSundayHeader[] = "*\n* Sun 23 Jul 2017\n*\n";
const char kMondayHeader[] = "*\n* Mon 24 Jul 2017\n*\n";

time_t fake_now;
time_t FakeNow() { return fake_now; }

void ApplyTimeZone() {
#ifdef _WIN32
  _tzset();
#else
  tzset();
#endif
}

// The log as text: line ends read back as "\n" on every platform.
std::string ReadLog(const std::string &path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Local time is UTC and the clock is the test's; the log goes into a
// scratch folder.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ApplyTimeZone();
    fake_now = kSunday0927;
    path_ = folder_ / "Tarnex.log";
    SetLogPath(path_.c_str());
  }
  void TearDown() override {
    SetLogPath(nullptr);
    time_zone_.reset();
    ApplyTimeZone();
  }

  std::unique_ptr<ScopedEnv> time_zone_ = std::make_unique<ScopedEnv>("TZ", "UTC0");
  TempFolder folder_;
  std::string path_;

 private:
  ScopedCall<&PlatSystemCalls::now> clock_{FakeNow};
};

TEST_F(LogTest, EntriesGetADateHeaderWheneverTheDateChanges) {
  struct Case {
    const char *name;
    std::vector<time_t> times;
    std::string expected;
  };
  const std::string s = kSundayHeader;
  const std::string m = kMondayHeader;
  const Case cases[] = {
      {"one entry", {kSunday0927}, s + "09:27:18 entry 1\n"},
      {"same day", {kSunday0927, kSunday2359},
       s + "09:27:18 entry 1\n23:59:59 entry 2\n"},
      {"past midnight", {kSunday2359, kMonday0000},
       s + "23:59:59 entry 1\n" + m + "00:00:05 entry 2\n"},
      {"clock set back", {kSunday0927, kMonday0000, kSunday0927},
       s + "09:27:18 entry 1\n" + m + "00:00:05 entry 2\n" + s + "09:27:18 entry 3\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path_);
    SetLogPath(path_.c_str());
    for (size_t i = 0; i < c.times.size(); i++) {
      fake_now = c.times[i];
      EXPECT_EQ(LogPrintf("entry %d", static_cast<int>(i + 1)), 0);
    }
    EXPECT_EQ(ReadLog(path_), c.expected);
  }
}

TEST_F(LogTest, FirstEntryAfterSettingThePathAlwaysHasAHeader) {
  // An earlier run left a header of the same date.
  WriteFileBytes(path_, std::string(kSundayHeader) + "08:00:00 earlier\n");
  SetLogPath(path_.c_str());
  LogPrintf("first");
  SetLogPath(path_.c_str());
  LogPrintf("second");
  EXPECT_EQ(ReadLog(path_), std::string(kSundayHeader) + "08:00:00 earlier\n" +
                                kSundayHeader + "09:27:18 first\n" +
                                kSundayHeader + "09:27:18 second\n");
}

TEST_F(LogTest, LogLineAppendsTheTextAndALineEnd) {
  EXPECT_EQ(LogLine("%s-%d", "plain", 7), 0);
  EXPECT_EQ(LogLine("second"), 0);
  EXPECT_EQ(ReadLog(path_), "plain-7\nsecond\n");
}

TEST_F(LogTest, LongEntriesAreWrittenWhole) {
  // A command line is as long as the user makes it; percent signs in it are
  // text, not formats.
  std::string command_line = "Tarnex 50% %s %d ";
  while (command_line.size() < 100000) command_line += "-r 90 \"some file.jpg\" ";
  LogPrintf("Cmdline: %s", command_line.c_str());
  EXPECT_EQ(ReadLog(path_),
            std::string(kSundayHeader) + "09:27:18 Cmdline: " + command_line + "\n");
}

TEST_F(LogTest, LogArgsLogsThePrefixAndEachWordAfterABlank) {
  struct Case {
    const char *prefix;
    std::vector<std::string> words;
    int count;
    const char *expected;
  };
  const Case cases[] = {
      {"Args:", {}, 0, "Args:"},
      {"Args:", {"a", "b"}, 2, "Args: a b"},
      {"Args:", {"a", "b"}, 1, "Args: a"},
      {"Args:", {"a"}, -1, "Args:"},
      {"", {"", "with blank", "100%d"}, 3, "  with blank 100%d"},
  };
  std::string expected = kSundayHeader;
  for (const Case &c : cases) {
    std::vector<char *> args;
    for (const std::string &word : c.words) args.push_back(const_cast<char *>(word.c_str()));
    args.push_back(nullptr);
    LogArgs(c.prefix, c.count, args.data());
    expected += std::string("09:27:18 ") + c.expected + "\n";
  }
  EXPECT_EQ(ReadLog(path_), expected);
}

TEST_F(LogTest, NothingIsLoggedWithoutAPathOrIntoAMissingFolder) {
  SetLogPath(nullptr);
  EXPECT_EQ(LogPrintf("lost"), 0);
  EXPECT_EQ(LogLine("lost"), 0);

  std::string missing = folder_ / "missing";
  std::string path = missing + "/" + "Tarnex.log";
  SetLogPath(path.c_str());
  EXPECT_EQ(LogPrintf("lost"), 0);
  EXPECT_EQ(LogLine("lost"), 0);
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(LogTest, ATimeThatCannotBeConvertedStillGivesTheEntry) {
  if (sizeof(time_t) < 8) GTEST_SKIP() << "every 32-bit time converts";
  fake_now = std::numeric_limits<time_t>::max();
  LogPrintf("clockless");
  EXPECT_EQ(ReadLog(path_), " clockless\n");
}

TEST_F(LogTest, SetTempLogFilePutsTheLogInTheTempFolder) {
  ScopedEnv temp("TEMP", folder_.path().string().c_str());
  const char *path = SetTempLogFile("Other.log");
  std::string expected = folder_ / "Other.log";
  EXPECT_EQ(std::string(path), expected);
  LogPrintf("here");
  EXPECT_EQ(ReadLog(expected), std::string(kSundayHeader) + "09:27:18 here\n");
  SetLogPath(nullptr);
  free(const_cast<char *>(path));
}

TEST_F(LogTest, SetTempLogFileWithoutTempUsesTheFallback) {
  struct Case {
    const char *temp;
    const char *tmpdir;
    const char *expected;
  };
#ifdef _WIN32
  const Case cases[] = {{nullptr, nullptr, "C:\\temp\\Tarnex.log"}};
#else
  const Case cases[] = {
      {nullptr, "/var/tmp", "/var/tmp/Tarnex.log"},
      {"", "/var/tmp", "/var/tmp/Tarnex.log"},
      {nullptr, nullptr, "/tmp/Tarnex.log"},
      {nullptr, "", "/tmp/Tarnex.log"},
  };
#endif
  for (const Case &c : cases) {
    ScopedEnv temp("TEMP", c.temp);
    ScopedEnv tmpdir("TMPDIR", c.tmpdir);
    const char *path = SetTempLogFile("Tarnex.log");
    EXPECT_STREQ(path, c.expected);
    SetLogPath(nullptr);
    free(const_cast<char *>(path));
  }
}

#ifndef _WIN32
// The temp folder is shared on Linux: the log is private and written only
// into a regular file of our own.
TEST_F(LogTest, NewLogFileIsPrivate) {
  LogLine("x");
  struct stat info;
  ASSERT_EQ(stat(path_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// O_NONBLOCK only keeps the open from waiting on a FIFO: writes to the log
// itself block as any file's do, so a busy disk cannot cut an entry short.
TEST_F(LogTest, LogIsWrittenBlocking) {
  FILE *log = PlatOpenLog(path_.c_str());
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(fcntl(fileno(log), F_GETFL) & O_NONBLOCK, 0);
  fclose(log);
}

TEST_F(LogTest, LogRefusesLinksFifosAndOtherUsersFiles) {
  std::string target = folder_ / "target";
  WriteFileBytes(target, "kept\n");

  std::string link = folder_ / "link.log";
  std::filesystem::create_symlink(target, link);
  SetLogPath(link.c_str());
  EXPECT_EQ(LogPrintf("lost"), 0);
  EXPECT_EQ(ReadFileBytes(target), "kept\n");

  std::string fifo = folder_ / "fifo.log";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  SetLogPath(fifo.c_str());
  EXPECT_EQ(LogPrintf("lost"), 0);  // returns at once, no reader needed

  std::string folder_path = folder_ / "folder.log";
  std::filesystem::create_directory(folder_path);
  SetLogPath(folder_path.c_str());
  EXPECT_EQ(LogPrintf("lost"), 0);

  // A second name for one of our files, planted beside the log, would have
  // the command lines written into that file.
  std::string other_name = folder_ / "hardlink.log";
  std::filesystem::create_hard_link(target, other_name);
  SetLogPath(other_name.c_str());
  EXPECT_EQ(LogPrintf("lost"), 0);
  EXPECT_EQ(ReadFileBytes(target), "kept\n");

  if (geteuid() == 0) {  // only root can give a file away
    std::string foreign = folder_ / "foreign.log";
    WriteFileBytes(foreign, "theirs\n");
    ASSERT_EQ(chown(foreign.c_str(), 4242, 4242), 0);
    SetLogPath(foreign.c_str());
    EXPECT_EQ(LogPrintf("lost"), 0);
    EXPECT_EQ(ReadFileBytes(foreign), "theirs\n");
  }
}
#endif

}  // namespace
