// Tarnex's reads and its save with each of their steps failing in turn,
// through the platform's call table, so that no root, no failing disk and
// no special file system is needed: the whole run (FixPicture) ends with
// the load's or the save's message and status 1, the picture byte for byte
// as it was and no file written beside it.
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform.h"
#include "process_state.h"
#include "tarnex.h"
#include "testutil.h"

namespace {

namespace fs = std::filesystem;

enum class Step { kCreate, kEveryNameTaken, kWrite, kSync, kClose, kMode, kOwner, kRename };

// The real calls, kept when a fault is put in, for the faults that do part
// of the work before they fail.
PlatSystemCalls real_calls;
int writes = 0;
int creations = 0;

PlatCreation FailCreate(const char *, PlatFile **) { return PlatCreation::kFailed; }
PlatCreation NameTaken(const char *, PlatFile **) { return PlatCreation::kNameTaken; }
// The first write puts some bytes, the next fails: a disk that fills up.
int64_t WriteSomeThenFail(PlatFile *file, const void *data, size_t size) {
  if (writes++ > 0) return -1;
  return real_calls.write_some(file, data, size < 100 ? size : 100);
}
int FailSync(PlatFile *) { return -1; }
// A close that reports a late write error (as NFS does): the file is
// closed all the same.
int CloseThenFail(PlatFile *file) {
  real_calls.close_file(file);
  return -1;
}
int FailRename(const char *, const char *) { return -1; }
#ifndef _WIN32
int FailSetMode(PlatFile *, uint32_t) {
  errno = EIO;
  return -1;
}
int FailSetOwner(PlatFile *, uint32_t, uint32_t) {
  errno = EPERM;
  return -1;
}
#endif

void Inject(Step step) {
  real_calls = PlatCalls();
  PlatSystemCalls &calls = PlatCalls();
  switch (step) {
    case Step::kCreate: calls.create_file = FailCreate; break;
    case Step::kEveryNameTaken: calls.create_file = NameTaken; break;
    case Step::kWrite: calls.write_some = WriteSomeThenFail; break;
    case Step::kSync: calls.sync_file = FailSync; break;
    case Step::kClose: calls.close_file = CloseThenFail; break;
#ifndef _WIN32
    case Step::kMode: calls.set_mode = FailSetMode; break;
    case Step::kOwner: calls.set_owner = FailSetOwner; break;
#else
    case Step::kMode:
    case Step::kOwner: break;
#endif
    case Step::kRename: calls.rename_file = FailRename; break;
  }
}

int RunTarnex(std::vector<std::string> words) {
  words.insert(words.begin(), "Tarnex");
  std::vector<char *> args;
  for (std::string &word : words) args.push_back(word.data());
  args.push_back(nullptr);
  return FixPicture(static_cast<int>(words.size()), args.data(), 0);
}

std::set<std::string> FilesIn(const fs::path &folder) {
  std::set<std::string> names;
  for (const fs::directory_entry &entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// A small picture that FreeImage wrote, in the format of its name's ending.
void WritePicture(const std::string &path) {
  FIBITMAP *bitmap = FreeImage_Allocate(16, 8, 24);
  ASSERT_NE(bitmap, nullptr);
  RGBQUAD colour = {40, 90, 200, 0};
  for (unsigned y = 0; y < 8; y++) {
    for (unsigned x = 0; x < 16; x++) {
      colour.rgbRed = static_cast<BYTE>(x * 16);
      FreeImage_SetPixelColor(bitmap, x, y, &colour);
    }
  }
  ASSERT_TRUE(FreeImage_Save(FreeImage_GetFIFFromFilename(path.c_str()), bitmap,
                             path.c_str(), 0));
  FreeImage_Unload(bitmap);
}

#ifndef _WIN32
// Gives path an owner or a group that a save must copy and may: another
// owner where root saves, else another group of the user's. False when the
// user is in no other group.
bool GiveToAnother(const std::string &path) {
  if (geteuid() == 0) return chown(path.c_str(), 4321, 4321) == 0;
  std::vector<gid_t> groups(static_cast<size_t>(getgroups(0, nullptr)));
  int count = getgroups(static_cast<int>(groups.size()), groups.data());
  for (int i = 0; i < count; i++) {
    if (groups[static_cast<size_t>(i)] != getegid()) {
      return chown(path.c_str(), static_cast<uid_t>(-1), groups[static_cast<size_t>(i)]) == 0;
    }
  }
  return false;
}

unsigned ModeOf(const std::string &path) {
  struct stat info = {};
  stat(path.c_str(), &info);
  return info.st_mode & 07777u;
}
#endif

TEST(TarnexSaveSteps, EachFailingStepKeepsTheOldPicture) {
  struct Row {
    const char *name;
    Step step;
    bool new_file;  // saved with -o to a file that does not exist
  };
  const Row rows[] = {
      {"creating the temporary file", Step::kCreate, false},
      {"every temporary name taken", Step::kEveryNameTaken, false},
      {"writing, mid-way", Step::kWrite, false},
      {"syncing", Step::kSync, false},
      {"closing", Step::kClose, false},
#ifndef _WIN32  // Windows files have no mode, owner or group to copy
      {"copying the mode", Step::kMode, false},
      {"giving a new file its mode", Step::kMode, true},
      {"copying the owner or group", Step::kOwner, false},
#endif
      {"renaming over the old file", Step::kRename, false},
  };
  TempFolder folder;
  ScopedCurrentFolder inside(folder.path());
  WritePicture("in.bmp");
  const std::string old = ReadFileBytes("in.bmp");
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
#ifndef _WIN32
    // Bits that the temporary file does not have of itself.
    ASSERT_EQ(chmod("in.bmp", 0644), 0);
    if (row.step == Step::kOwner && !GiveToAnother("in.bmp")) {
      printf("note: %s: left out, the user is in one group alone\n", row.name);
      continue;
    }
#endif
    std::vector<std::string> words{"-fh", "in.bmp"};
    if (row.new_file) words.insert(words.begin(), {"-o", "new.bmp"});
    const std::string output = row.new_file ? "new.bmp" : "in.bmp";
    EXPECT_EXIT((Inject(row.step), RunTarnex(words)), testing::ExitedWithCode(1),
                "Test Ver 0: warning: Couldn't save output file: " + output);
    EXPECT_TRUE(ReadFileBytes("in.bmp") == old) << "the old picture changed";
    EXPECT_EQ(FilesIn(folder.path()), std::set<std::string>{"in.bmp"});
#ifndef _WIN32
    EXPECT_EQ(ModeOf("in.bmp"), 0644u);
#endif
  }
}

// A temporary name that is taken is given up for another, as often as it
// takes, and the save goes on.
TEST(TarnexSaveSteps, TakenTemporaryNamesAreTriedAgain) {
  TempFolder folder;
  ScopedCurrentFolder inside(folder.path());
  WritePicture("in.bmp");
  const std::string old = ReadFileBytes("in.bmp");
  real_calls = PlatCalls();
  creations = 0;
  ScopedCall<&PlatSystemCalls::create_file> taken(
      [](const char *path, PlatFile **file) {
        return ++creations <= 3 ? PlatCreation::kNameTaken
                                : real_calls.create_file(path, file);
      });
  EXPECT_EQ(RunTarnex({"-fh", "in.bmp"}), 0);
  EXPECT_EQ(creations, 4);
  EXPECT_FALSE(ReadFileBytes("in.bmp") == old) << "not saved";
  EXPECT_EQ(FilesIn(folder.path()), std::set<std::string>{"in.bmp"});
}

// Names planted at the temporary file's name (by another user of a shared
// folder, say) are never opened: a regular file and, on Linux, a symbolic
// link, whose target would otherwise be made and written. The save takes
// another name, creates it private to the user, and leaves what was
// planted as it was.
std::vector<std::string> planted;

PlatCreation CreateOverAPlantedName(const char *path, PlatFile **file) {
  if (planted.size() < 2) {
    planted.push_back(path);
#ifndef _WIN32
    if (planted.size() == 2) {
      EXPECT_EQ(symlink("victim", path), 0);
      return real_calls.create_file(path, file);
    }
#endif
    WriteFileBytes(path, "planted");
    return real_calls.create_file(path, file);
  }
  PlatCreation creation = real_calls.create_file(path, file);
#ifndef _WIN32
  EXPECT_EQ(ModeOf(path), 0600u) << "private to the user";
#endif
  return creation;
}

TEST(TarnexSaveSteps, FilesPlantedAtTheTemporaryNameStayAsTheyWere) {
  TempFolder folder;
  ScopedCurrentFolder inside(folder.path());
  WritePicture("in.bmp");
  const std::string old = ReadFileBytes("in.bmp");
  real_calls = PlatCalls();
  planted.clear();
  {
    ScopedCall<&PlatSystemCalls::create_file> plant(CreateOverAPlantedName);
    EXPECT_EQ(RunTarnex({"-fh", "in.bmp"}), 0);
  }
  EXPECT_FALSE(ReadFileBytes("in.bmp") == old) << "not saved";
  std::set<std::string> expected{"in.bmp"};
  for (const std::string &path : planted) expected.insert(fs::path(path).filename().string());
  EXPECT_EQ(FilesIn(folder.path()), expected);
  EXPECT_EQ(ReadFileBytes(planted.at(0)), "planted");
#ifndef _WIN32
  ASSERT_EQ(planted.size(), 2u);
  EXPECT_TRUE(fs::is_symlink(planted[1]));
  EXPECT_FALSE(fs::exists(folder.path() / "victim")) << "made through the link";
#endif
}

// A creation that fails for another reason than a taken name (here: the
// folder is missing) is not tried again under other names: the save fails
// at once.
PlatCreation CreateOnce(const char *path, PlatFile **file) {
  if (creations++ > 0) std::_Exit(3);  // tried again
  return real_calls.create_file(path, file);
}

TEST(TarnexSaveSteps, AFailedCreationIsNotTriedAgain) {
  TempFolder folder;
  ScopedCurrentFolder inside(folder.path());
  WritePicture("in.bmp");
  real_calls = PlatCalls();
  creations = 0;
  ScopedCall<&PlatSystemCalls::create_file> once(CreateOnce);
  EXPECT_EXIT(RunTarnex({"-o", "missing/out.bmp", "-fh", "in.bmp"}), testing::ExitedWithCode(1),
              "Test Ver 0: warning: Couldn't save output file: missing/out.bmp");
  EXPECT_EQ(FilesIn(folder.path()), std::set<std::string>{"in.bmp"});
}

// Where the input's reads fail: from its first byte, from its middle, at
// its last byte (all but that one read), or in every seek.
enum class ReadFault { kAtStart, kMidway, kAtEnd, kSeek };

// The file position from which reads fail; a read that starts before it
// gets the bytes up to it.
int64_t fail_from = 0;

int64_t ReadUpToTheFault(PlatFile *file, void *buffer, size_t size) {
  int64_t at = real_calls.seek_file(file, 0, SEEK_CUR);
  if (at < 0 || at >= fail_from) return -1;
  size_t before = static_cast<size_t>(fail_from - at);
  return real_calls.read_some(file, buffer, std::min(size, before));
}
int64_t FailSeek(PlatFile *, int64_t, int) { return -1; }

void Inject(ReadFault fault, int64_t file_size) {
  real_calls = PlatCalls();
  PlatSystemCalls &calls = PlatCalls();
  switch (fault) {
    case ReadFault::kAtStart: fail_from = 0; break;
    case ReadFault::kMidway: fail_from = file_size / 2; break;
    case ReadFault::kAtEnd: fail_from = file_size - 1; break;
    case ReadFault::kSeek: calls.seek_file = FailSeek; return;
  }
  calls.read_some = ReadUpToTheFault;
}

// A read error is never taken for the end of the data: whatever was read
// by then, the input is not opened, and nothing is written.
TEST(TarnexReadSteps, EachFailingReadRefusesTheInput) {
  struct Row {
    const char *name;
    ReadFault fault;
  };
  const Row rows[] = {
      {"a read at the start", ReadFault::kAtStart},
      {"a read mid-way", ReadFault::kMidway},
      {"a read at the end", ReadFault::kAtEnd},
      {"a seek", ReadFault::kSeek},
  };
  // Each format through the decoder, and a JPEG's -lossless, which reads
  // the file itself.
  struct Run {
    const char *input;
    std::vector<std::string> options;
  };
  const Run runs[] = {
      {"in.jpg", {"-fh", "-o", "out.bmp"}},
      {"in.png", {"-fh", "-o", "out.bmp"}},
      {"in.bmp", {"-fh", "-o", "out.bmp"}},
      {"in.jpg", {"-lossless", "-fh", "-o", "out.jpg"}},
  };
  TempFolder folder;
  ScopedCurrentFolder inside(folder.path());
  for (const Run &run : runs) {
    WritePicture(run.input);
    const std::string old = ReadFileBytes(run.input);
    const auto size = static_cast<int64_t>(old.size());
    std::vector<std::string> words = run.options;
    words.push_back(run.input);
    for (const Row &row : rows) {
      SCOPED_TRACE(std::string(run.options[0]) + " " + run.input + ": " + row.name);
      EXPECT_EXIT((Inject(row.fault, size), RunTarnex(words)), testing::ExitedWithCode(1),
                  std::string("Test Ver 0: warning: Couldn't open input file: ") + run.input);
      EXPECT_TRUE(ReadFileBytes(run.input) == old) << "the input changed";
      EXPECT_EQ(FilesIn(folder.path()), std::set<std::string>{run.input});
    }
    fs::remove(run.input);
  }
}

}  // namespace
