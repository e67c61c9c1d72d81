// Registry values, against the Linux store in a scratch folder.
#ifndef _WIN32

#include "registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform.h"
#include "process_state.h"
#include "regstore.h"
#include "testutil.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Drives the registry calls against a store of text files that lies below a scratch folder, to
// which the fixture points XDG_CONFIG_HOME. Tests seed a hive file or let the first write create
// it, then check the result twice: through the reading calls and by parsing the file itself.
// Failures are injected by swapping platform calls, and forked children stand for other programs
// that write, hold the lock or die halfway. Writing gives 0 on success, -1 when the key does not
// exist and -2 when the store could not be changed.
const std::string kEnvironment = "[HKEY_CURRENT_USER\\Environment]\n";
// The longest text ReadRegString reads, which ReadRegValue reads alike.
constexpr size_t kStringLength = 8191;

// "61,62": the bytes as a hex list of the store.
std::string Hex(const std::string &bytes) {
  std::string list;
  // Room for a comma, two digits and the terminator.
  char digits[4];
  // Unsigned, because a negative char would be widened and print as more than two digits.
  for (unsigned char c : bytes) {
    snprintf(digits, sizeof digits, list.empty() ? "%02x" : ",%02x", c);
    list += digits;
  }
  return list;
}

// An owned result of the library, released with free.
struct Owned {
  // May be null, which free ignores. An Owned must not be copied, or both copies would free the
  // same text.
  char *text;
  ~Owned() { free(text); }
};

class RegistryTest : public ::testing::Test {
 protected:
  fs::path Folder() const { return scratch_.path() / "Quillmarsh" / "registry"; }
  std::string UserFile() const { return (Folder() / "HKEY_CURRENT_USER.reg").string(); }
  std::string MachineFile() const {
    return (Folder() / "HKEY_LOCAL_MACHINE.reg").string();
  }

  void Seed(const std::string &file, const std::string &text) {
    // The folder does not exist until something is first written, so seeding has to make it.
    fs::create_directories(Folder());
    WriteFileBytes(file, text);
  }
  // The Environment key of the current user holding these value lines.
  void SeedEnvironment(const std::string &lines) {
    Seed(UserFile(), "REGEDIT4\n\n" + kEnvironment + lines);
  }

  void ExpectOnlyHiveFiles() {
    // Whatever is neither a hive nor the lock file counts as a leftover, such as the temporary
    // file of an unfinished write.
    for (const auto &entry : fs::directory_iterator(Folder())) {
      std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "HKEY_CURRENT_USER.reg" || name == "HKEY_LOCAL_MACHINE.reg" ||
                  name == "registry.lock")
          << "left behind: " << name;
    }
  }

  // The value as the store file holds it, after checking that the file is
  // a whole store, private to the user, alone in its folder.
  std::optional<RegValue> StoredValue(const char *name) {
    // Parses the file directly instead of using the reading calls, so values longer than those
    // accept can be checked as well.
    RegStore store;
    EXPECT_TRUE(ParseRegStore(ReadFileBytes(UserFile()), kCurrentUser, &store));
    EXPECT_EQ(fs::status(UserFile()).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    ExpectOnlyHiveFiles();
    RegKey *key = OpenRegKey(store, "Environment");
    const RegValue *value = key ? FindRegValue(*key, name) : nullptr;
    // Returned as a copy, since the pointer leads into the local store that ends with this
    // function.
    return value ? std::optional<RegValue>(*value) : std::nullopt;
  }

  // Must stay ahead of config_home_, whose initializer uses its path; destruction runs the other
  // way, so the variable is restored first.
  TempFolder scratch_;
  // The store in the scratch folder; HOME as it was when the test ends.
  ScopedEnv config_home_{"XDG_CONFIG_HOME", scratch_.path().string().c_str()};
  // Sets HOME to the value it already has, or removes it if it was unset, only so that a test may
  // change it and have it put back.
  ScopedEnv home_{"HOME", getenv("HOME")};
};

TEST_F(RegistryTest, OnlyExactlyHklmNamesTheLocalMachine) {
  // The name is compared whole and with its case; each of these near misses, even the empty one,
  // falls to the current user.
  for (const char *root : {"hklm", "HKLM ", "HKLMx", "hKLM", "HKCU", "", " HKLM"}) {
    // A different text for each root, so a value left by the round before cannot pass for this
    // one.
    std::string text = std::string("under ") + root;
    EXPECT_EQ(WriteRegString(root, "Environment", "V", text.c_str()), 0) << root;
    Owned read{ReadRegString("HKCU", "Environment", "V")};
    ASSERT_NE(read.text, nullptr) << root;
    EXPECT_STREQ(read.text, text.c_str());
    Owned again{ReadRegString(root, "Environment", "V")};
    ASSERT_NE(again.text, nullptr) << root;
    EXPECT_STREQ(again.text, text.c_str());
  }
  EXPECT_FALSE(fs::exists(MachineFile()));

  // The local machine's hive has no Environment key.
  EXPECT_EQ(WriteRegString("HKLM", "Environment", "V", "x"), -1);
  // The temporary Owned lives to the end of the statement; a text returned by mistake would still
  // be released.
  EXPECT_EQ(Owned{ReadRegString("HKLM", "Environment", "V")}.text, nullptr);
  // Writing does not create keys, so the machine's hive needs this one seeded before a write can
  // succeed.
  Seed(MachineFile(), "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software]\n");
  EXPECT_EQ(WriteRegString("HKLM", "Software", "V", "machine"), 0);
  Owned machine{ReadRegString("HKLM", "Software", "V")};
  ASSERT_NE(machine.text, nullptr);
  EXPECT_STREQ(machine.text, "machine");
  // The lower-case name leads to the user's hive, which has no Software key, so the value just
  // stored for the machine is not seen.
  EXPECT_EQ(Owned{ReadRegString("hklm", "Software", "V")}.text, nullptr);
  EXPECT_EQ(WriteRegString("hklm", "Software", "V", "x"), -1);
}

TEST_F(RegistryTest, ReadsUpToEightKilobytesWithTheTerminator) {
  // With the terminator this makes 8192 bytes, the most a read accepts; one character more and the
  // read fails.
  std::string fits(8191, 'x');
  ASSERT_EQ(WriteRegString("HKCU", "Environment", "Fits", fits.c_str()), 0);
  Owned read{ReadRegString("HKCU", "Environment", "Fits")};
  ASSERT_NE(read.text, nullptr);
  EXPECT_EQ(read.text, fits);

  std::string too_big(8192, 'x');
  // The limit applies to reading alone: the write succeeds, and the last check finds all 8193
  // bytes in the file.
  ASSERT_EQ(WriteRegString("HKCU", "Environment", "Big", too_big.c_str()), 0);
  EXPECT_EQ(Owned{ReadRegString("HKCU", "Environment", "Big")}.text, nullptr);
  char *text = nullptr;
  uint32_t type = 0;
  EXPECT_EQ(ReadRegValue("HKCU", "Environment", "Big", kStringLength, &text, &type),
            kValueUnreadable);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(StoredValue("Big")->data, too_big + '\0') << "kept whole";
}

// What the store holds for the name, as ReadRegString and ReadRegValue
// see it.
TEST_F(RegistryTest, DataAsStoredReadsAsATerminatedText) {
  struct Case {
    std::string line_data;            // after "v"=
    std::optional<std::string> text;  // ReadRegString's text, if any
    int status;                       // ReadRegValue's result
    uint32_t type;
  } cases[] = {
      {"hex(1):" + Hex("abc"), "abc", kValueRead, kRegSz},
      {"hex(2):" + Hex("%A%"), "%A%", kValueRead, kRegExpandSz},
      {"hex(1):" + Hex(std::string(8191, 'y')), std::string(8191, 'y'),
       kValueRead, kRegSz},
      {"hex(1):" + Hex(std::string(8192, 'y')), std::nullopt, kValueUnreadable, 0},
      {"hex(2):" + Hex(std::string(8192, 'y')), std::nullopt, kValueUnreadable, 0},
      {"hex(1):" + Hex("a\0b\0"s), "a", kValueUnreadable, 0},
      {"hex(1):" + Hex("ab\0\0"s), "ab", kValueRead, kRegSz},
      {"\"\"", "", kValueRead, kRegSz},
  };
  for (const Case &c : cases) {
    // Shortened, because the list for 8191 bytes runs to over 24000 characters.
    SCOPED_TRACE(c.line_data.substr(0, 40));
    SeedEnvironment("\"v\"=" + c.line_data + "\n");
    Owned read{ReadRegString("HKCU", "Environment", "v")};
    EXPECT_EQ(read.text != nullptr, c.text.has_value());
    if (read.text != nullptr && c.text) {
      EXPECT_EQ(read.text, *c.text);
    }
    Owned value{nullptr};
    uint32_t type = 0;
    EXPECT_EQ(ReadRegValue("HKCU", "Environment", "v", kStringLength, &value.text, &type), c.status);
    // A text is handed out exactly when the status says so; the type is compared only in that
    // case.
    EXPECT_EQ(value.text != nullptr, c.status == kValueRead);
    if (c.status == kValueRead) {
      EXPECT_EQ(type, c.type);
    }
  }
}

TEST_F(RegistryTest, OtherTypesReadAsTheirRawBytes) {
  SeedEnvironment("\"Count\"=dword:12345678\n\"Blob\"=hex:00,ff,01\n");
  Owned count{ReadRegString("HKCU", "Environment", "Count")};
  ASSERT_NE(count.text, nullptr);
  // The number is stored with its lowest byte first, so 12345678 comes back as 78 56 34 12.
  EXPECT_EQ(std::string(count.text, 4), "\x78\x56\x34\x12");
  Owned blob{ReadRegString("HKCU", "Environment", "Blob")};
  ASSERT_NE(blob.text, nullptr);
  // The length is given explicitly because the data begins with a zero byte, at which a plain C
  // string would already end.
  EXPECT_EQ(std::string(blob.text, 3), "\x00\xff\x01"s);

  Owned value{nullptr};
  uint32_t type = 0;
  EXPECT_EQ(ReadRegValue("HKCU", "Environment", "Count", kStringLength, &value.text, &type),
            kValueRead);
  // The type is what tells the caller that these bytes are a number and not text.
  EXPECT_EQ(type, kRegDword);
}

TEST_F(RegistryTest, MissingKeyIsNeverCreated) {
  char *text = nullptr;
  uint32_t type = 0;
  // One key lies beside Environment and one below it; neither is made on the way.
  for (const char *key : {"Software", "Environment\\Sub"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(ReadRegString("HKCU", key, "PATH"), nullptr);
    EXPECT_EQ(ReadRegValue("HKCU", key, "PATH", kStringLength, &text, &type), kValueMissing);
    EXPECT_EQ(WriteRegString("HKCU", key, "PATH", "x"), -1);
    EXPECT_FALSE(fs::exists(Folder())) << "a fresh store is not written";
  }
  // The same refusal with a store file present, which must then stay the same byte for byte.
  SeedEnvironment("\"PATH\"=\"C:\\\\bin\"\n");
  std::string before = ReadFileBytes(UserFile());
  EXPECT_EQ(WriteRegString("HKCU", "Environment\\Sub", "PATH", "x"), -1);
  EXPECT_EQ(ReadFileBytes(UserFile()), before);
}

TEST_F(RegistryTest, MissingValueIsCreatedByWriting) {
  SeedEnvironment("\"Other\"=dword:00000003\n");
  char *text = nullptr;
  uint32_t type = 0;
  EXPECT_EQ(ReadRegString("HKCU", "Environment", "PATH"), nullptr);
  EXPECT_EQ(ReadRegValue("HKCU", "Environment", "PATH", kStringLength, &text, &type), kValueMissing);
  EXPECT_EQ(text, nullptr);

  // Key and value names are found whatever their case: the write says "environment" and the read
  // below says "path", yet the file keeps the spellings it was given first.
  EXPECT_EQ(WriteRegString("HKCU", "environment", "PATH", "C:\\bin"), 0);
  Owned read{ReadRegString("HKCU", "Environment", "path")};
  ASSERT_NE(read.text, nullptr);
  EXPECT_STREQ(read.text, "C:\\bin");
  // The value that was there stays in place, and the new one follows it.
  EXPECT_EQ(ReadFileBytes(UserFile()), "REGEDIT4\n\n" + kEnvironment +
                                       "\"Other\"=dword:00000003\n"
                                       "\"PATH\"=\"C:\\\\bin\"\n");
}

TEST_F(RegistryTest, FreshStoreHoldsTheEnvironmentKey) {
  // No file exists yet, but the current user's Environment key counts as present, so this write
  // succeeds where one to another key gives -1.
  EXPECT_EQ(WriteRegString("HKCU", "Environment", "PATH", "D:\\B"), 0);
  EXPECT_EQ(ReadFileBytes(UserFile()),
            "REGEDIT4\n\n" + kEnvironment + "\"PATH\"=\"D:\\\\B\"\n");
  // The folder is made for its owner alone, like the hive file that StoredValue checks.
  EXPECT_EQ(fs::status(Folder()).permissions(), fs::perms::owner_all);
}

// Every write leaves a whole store behind, whatever the text.
TEST_F(RegistryTest, StoreFileIsWholeAfterEveryWrite) {
  // The texts are chosen to strain the file format: quotes, backslashes, brackets, line ends and
  // bytes above 7f. The name "empty" replaces the earlier "Empty" instead of adding a second
  // value.
  struct Case {
    const char *name;
    std::string text;
    uint32_t type;
  } cases[] = {
      {"Empty", "", kRegSz},
      {"Quoted", "C:\\a \"b\" [c]=d", kRegSz},
      {"Lines", "one\ntwo\r\nthree", kRegSz},
      {"Latin", "caf\xe9\xff", kRegSz},
      {"Long", std::string(20000, 'z'), kRegSz},
      {"Expand", "%USERPROFILE%\\bin", kRegExpandSz},
      {"empty", "replaced, spelled as stored", kRegSz},
      {"Say \"hi\" \\", "odd name", kRegSz},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(WriteRegValue("HKCU", "Environment", c.name, c.type, c.text.c_str()), 0);
    // ReadRegString would refuse the text of 20000 characters, so the stored value is parsed from
    // the file.
    std::optional<RegValue> stored = StoredValue(c.name);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->data, c.text + '\0') << "the text and its one terminator";
    EXPECT_EQ(stored->type, c.type);
  }
  EXPECT_EQ(StoredValue("Empty")->data, "replaced, spelled as stored\0"s);
  EXPECT_EQ(StoredValue("Quoted")->data, "C:\\a \"b\" [c]=d\0"s) << "kept";
  // The leading line end ties the match to the start of a line, so the name as first spelled is
  // what the file holds.
  EXPECT_NE(ReadFileBytes(UserFile()).find("\n\"Empty\"="), std::string::npos);
  // A name that a line of the file cannot hold is refused.
  EXPECT_EQ(WriteRegString("HKCU", "Environment", "two\nlines", "x"), -2);
  // The refused name must leave the store readable, with the earlier values still in it.
  EXPECT_TRUE(StoredValue("Long"));
}

TEST_F(RegistryTest, CorruptStoreIsNeitherReadNorOverwritten) {
  // Covers a wrong header, a quoted text without its end, an unknown form of data and a file with
  // nothing in it, which differs from having no file at all.
  const std::string corrupt[] = {
      "garbage\n",
      "REGEDIT4\n\n" + kEnvironment + "\"PATH\"=\"C:\\\\bin",  // cut short
      "REGEDIT4\n\n" + kEnvironment + "\"PATH\"=bogus\n",
      "",
  };
  for (const std::string &text : corrupt) {
    SCOPED_TRACE(text);
    // Creates the folder; the valid store it writes is replaced at once by the corrupt text.
    SeedEnvironment("");
    WriteFileBytes(UserFile(), text);
    char *read = nullptr;
    uint32_t type = 0;
    // Null does not tell why there is no text; ReadRegValue below does. A caller that took this
    // for a missing value might go on to write a fresh one.
    EXPECT_EQ(ReadRegString("HKCU", "Environment", "PATH"), nullptr);
    EXPECT_EQ(ReadRegValue("HKCU", "Environment", "PATH", kStringLength, &read, &type),
              kValueUnreadable) << "not taken for a missing value";
    // Not a missing key: the store holds one, it cannot be read.
    EXPECT_EQ(PlatRegWrite(kCurrentUser, "Environment", "PATH", kRegSz, "x", 2),
              kRegFailed);
    EXPECT_EQ(WriteRegString("HKCU", "Environment", "PATH", "x"), -2);
    EXPECT_EQ(ReadFileBytes(UserFile()), text);
  }
}

PlatRegResult FailingSet(PlatRegRoot, const char *, const char *, uint32_t,
                         const void *, uint32_t) {
  return kRegFailed;
}
// The real calls, for the faults that do part of the work before they fail.
PlatSystemCalls real_calls;
int writes = 0;
int FailingRename(const char *, const char *) { return -1; }
PlatCreation FailingCreate(const char *, PlatFile **) { return PlatCreation::kFailed; }
int FailingSetMode(PlatFile *, uint32_t) {
  errno = EIO;
  return -1;
}
// The first write puts a few bytes, the next fails: a disk that fills up.
int64_t WriteSomeThenFail(PlatFile *file, const void *data, size_t size) {
  if (writes++ > 0) return -1;
  return real_calls.write_some(file, data, size < 10 ? size : 10);
}
int FailingSync(PlatFile *) { return -1; }
// A close that reports a late write error: the file is closed all the same.
int CloseThenFail(PlatFile *file) {
  real_calls.close_file(file);
  return -1;
}
int64_t FailingRead(PlatFile *, void *, size_t) { return -1; }

// Each step of a write failing in turn, the read of the store under the
// lock included: the write is reported failed, and the store stays as it
// was, with no temporary file left beside it.
TEST_F(RegistryTest, FailedSetLeavesTheOldStoreWhole) {
  struct Row {
    const char *name;
    void (*inject)(PlatSystemCalls &calls);
  };
  const Row rows[] = {
      {"the whole set", [](PlatSystemCalls &c) { c.reg_set = FailingSet; }},
      {"reading the store", [](PlatSystemCalls &c) { c.read_some = FailingRead; }},
      {"creating the temporary file", [](PlatSystemCalls &c) { c.create_file = FailingCreate; }},
      {"setting its mode", [](PlatSystemCalls &c) { c.set_mode = FailingSetMode; }},
      {"writing, mid-way", [](PlatSystemCalls &c) { c.write_some = WriteSomeThenFail; }},
      {"syncing", [](PlatSystemCalls &c) { c.sync_file = FailingSync; }},
      {"closing", [](PlatSystemCalls &c) { c.close_file = CloseThenFail; }},
      {"renaming over the store", [](PlatSystemCalls &c) { c.rename_file = FailingRename; }},
  };
  const std::string seeded = "\"PATH\"=\"C:\\\\bin\"\n";
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    SeedEnvironment(seeded);
    std::string before = ReadFileBytes(UserFile());
    real_calls = PlatCalls();
    writes = 0;
    row.inject(PlatCalls());
    int result = WriteRegString("HKCU", "Environment", "PATH", "D:\\new");
    PlatCalls() = real_calls;
    EXPECT_EQ(result, -2);
    EXPECT_EQ(ReadFileBytes(UserFile()), before);
    ExpectOnlyHiveFiles();
  }
  // The same write with no fault goes through.
  EXPECT_EQ(WriteRegString("HKCU", "Environment", "PATH", "D:\\new"), 0);
  EXPECT_EQ(StoredValue("PATH")->data, "D:\\new\0"s);
}

// Runs body in a child process and gives its wait status.
template <typename Body>
int InChild(Body body) {
  // The child gets a copy of the test's memory, so what body changes there does not reach the
  // parent.
  pid_t pid = fork();
  if (pid == 0) {
    body();
    // Leaves without exit handlers or destructors; otherwise the child would go on through the
    // test program and clean up things the parent still uses.
    _exit(0);
  }
  int status = -1;
  waitpid(pid, &status, 0);
  return status;
}

// "V<i>", a value of writer i. Appended, not "V" + std::to_string(i): GCC 12
// at -O2 and above takes that for an overlapping copy (a false -Wrestrict).
std::string WriterValue(int i) {
  std::string name = "V";
  name += std::to_string(i);
  return name;
}

// Writes of other processes in the same moments each keep the values of
// all the others.
TEST_F(RegistryTest, WritesAtTheSameTimeKeepEveryValue) {
  constexpr int kWriters = 20;
  SeedEnvironment("\"PATH\"=\"C:\\\\bin\"\n");
  std::vector<pid_t> writers;
  for (int i = 0; i < kWriters; i++) {
    pid_t pid = fork();
    if (pid == 0) {
      std::string name = WriterValue(i);
      // The child passes its result on through the exit status, since an expectation failing there
      // would not be counted in the parent.
      _exit(WriteRegString("HKCU", "Environment", name.c_str(), name.c_str()) == 0 ? 0 : 1);
    }
    writers.push_back(pid);
  }
  // All writers have to be done before the store is looked at. A write replaces the whole file, so
  // without a lock around reading and replacing, one writer could put back a store that lacks
  // another's value.
  for (pid_t pid : writers) {
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(StoredValue("PATH")->data, "C:\\bin\0"s);
  for (int i = 0; i < kWriters; i++) {
    std::string name = WriterValue(i);
    std::optional<RegValue> value = StoredValue(name.c_str());
    ASSERT_TRUE(value) << name;
    EXPECT_EQ(value->data, name + '\0');
  }
}

// The lock nests within a process and keeps other processes out until the
// last unlock.
TEST_F(RegistryTest, LockNestsAndKeepsOtherProcessesOut) {
  ASSERT_EQ(PlatLockRegistry(), 0);
  ASSERT_EQ(PlatLockRegistry(), 0);
  std::string lock_file = (Folder() / "registry.lock").string();
  ASSERT_TRUE(fs::exists(lock_file));
  auto other_can_lock = [&] {
    int status = InChild([&] {
      int fd = open(lock_file.c_str(), O_RDONLY);
      _exit(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    });
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  EXPECT_FALSE(other_can_lock());
  EXPECT_EQ(WriteRegString("HKCU", "Environment", "V", "under the lock"), 0)
      << "a write nests in the lock";
  PlatUnlockRegistry();
  EXPECT_FALSE(other_can_lock()) << "held until the last unlock";
  PlatUnlockRegistry();
  EXPECT_TRUE(other_can_lock());
}

[[noreturn]] int64_t KilledWrite(PlatFile *, const void *, size_t) {
  // SIGKILL cannot be caught, so no cleanup runs and the temporary file stays behind. The abort
  // keeps the promise not to return should raise come back.
  raise(SIGKILL);
  abort();
}

// A writer killed before its rename leaves the store whole, and the next
// write removes the temporary file it left; a file that only looks alike
// stays.
TEST_F(RegistryTest, KilledWriterLeavesNoTemporaryFileForLong) {
  SeedEnvironment("\"PATH\"=\"C:\\\\bin\"\n");
  std::string before = ReadFileBytes(UserFile());
  int status = InChild([] {
    PlatCalls().write_some = KilledWrite;
    WriteRegString("HKCU", "Environment", "PATH", "D:\\new");
  });
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(ReadFileBytes(UserFile()), before);
  int left = 0;
  for (const auto &entry : fs::directory_iterator(Folder())) {
    left += entry.path().filename().string().starts_with(".HKEY_CURRENT_USER.reg-");
  }
  EXPECT_EQ(left, 1) << "the killed writer's temporary file";
  WriteFileBytes(UserFile() + ".backup", "kept");
  // Names that only look like a temporary file's: not eight digits, or
  // another ending.
  const std::string lookalikes[] = {".HKEY_CURRENT_USER.reg-1234567.tmp",
                                    ".HKEY_CURRENT_USER.reg-12345678.txt"};
  for (const std::string &name : lookalikes) WriteFileBytes((Folder() / name).string(), "kept");

  EXPECT_EQ(WriteRegString("HKCU", "Environment", "PATH", "D:\\new"), 0);
  EXPECT_EQ(ReadFileBytes(UserFile() + ".backup"), "kept");
  fs::remove(UserFile() + ".backup");
  for (const std::string &name : lookalikes) {
    EXPECT_EQ(ReadFileBytes((Folder() / name).string()), "kept") << name;
    fs::remove(Folder() / name);
  }
  ExpectOnlyHiveFiles();
  EXPECT_EQ(StoredValue("PATH")->data, "D:\\new\0"s);
}

TEST_F(RegistryTest, StoreLiesBelowHomeConfigWithoutXdgConfigHome) {
  // Both variables are restored by the fixture's members when the test ends.
  UnsetEnv("XDG_CONFIG_HOME");
  SetEnv("HOME", scratch_.path().string().c_str());
  EXPECT_EQ(WriteRegString("HKCU", "Environment", "PATH", "x"), 0);
  EXPECT_TRUE(fs::exists(scratch_.path() / ".config" / "Quillmarsh" / "registry" /
                         "HKEY_CURRENT_USER.reg"));

  // Without either there is no store to read or write.
  UnsetEnv("HOME");
  char *text = nullptr;
  uint32_t type = 0;
  // With no place for a store, the value counts as unreadable and not as missing, and the write
  // gives -2 instead of the -1 for an absent key.
  EXPECT_EQ(ReadRegValue("HKCU", "Environment", "PATH", kStringLength, &text, &type),
            kValueUnreadable);
  EXPECT_EQ(WriteRegString("HKCU", "Environment", "PATH", "x"), -2);
}

}  // namespace

#endif  // _WIN32
