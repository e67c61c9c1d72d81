// Saving over the input as a user meets it: a full disk, a rename that
// fails, symbolic links, the longest names, read-only targets, another
// user's files, a file system that keeps no permissions, inputs and targets
// that are no regular files. Each failure ends with a warning and status 1 and leaves
// the old file byte for byte and no stray file; each success leaves what a
// plain save in a plain folder leaves.
//
// Symbolic links, permission bits, owners and groups are Linux matters:
// under Wine those cases have no counterpart (Wine follows the links itself,
// Windows files carry no mode or owner), hence their skips. The full disk,
// the failed rename, long names, read-only targets, the file system without
// permissions, inputs and targets that are no regular files, parallel and
// killed saves run against Tarnex.exe too.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "kelvardin.h"
#include "pictures.h"
#include "run.h"
#include "tarnex.h"
#include "wine.h"

namespace fs = std::filesystem;

namespace {

struct FileState {
  std::string bytes;
  unsigned mode, uid, gid;
  bool operator==(const FileState &) const = default;
};

FileState StateOf(const std::string &path) {
  struct stat info = {};
  lstat(path.c_str(), &info);
  return {ReadFileBytes(path), info.st_mode & 07777u, info.st_uid, info.st_gid};
}

class TarnexSave : public ::testing::Test, public TarnexFolders {
 protected:
  // The bytes that Tarnex saves for args on a copy of picture in a plain
  // folder of its own: what a save elsewhere must give too.
  static std::string PlainResult(const std::string &picture_bytes, const std::string &name,
                                 const Args &options) {
    TarnexFolders plain;
    WriteFileBytes(plain.Work(name), picture_bytes);
    Args args = options;
    args.push_back(name);
    RunResult result = plain.Tarnex(args);
    EXPECT_EQ(result.status, 0) << Output(result);
    return ReadFileBytes(plain.Work(name));
  }
};

std::string Pattern(FREE_IMAGE_FORMAT format, int width, int height) {
  TempFolder folder;
  WritePatternPicture(folder / "picture", format, width, height);
  return ReadFileBytes(folder / "picture");
}

// A tmpfs of the given size mounted on a folder for the test's lifetime.
class SmallDisk {
 public:
  SmallDisk(const std::string &folder, size_t bytes) : folder_(folder) {
    fs::create_directory(folder);
    std::string options = "size=" + std::to_string(bytes);
    mounted_ = mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  // Fills the disk with one file until about free bytes are left.
  void LeaveFree(size_t free) const {
    struct statvfs info;
    statvfs(folder_.c_str(), &info);
    size_t available = info.f_bavail * info.f_frsize;
    WriteFileBytes(folder_ + "/filler",
                   std::string(available - std::min(free, available), 'f'));
  }

 private:
  std::string folder_;
  bool mounted_ = false;
};

// A full disk at several levels, for each format: only a save that fits
// succeeds, and a failed one leaves the picture as it was.
TEST_F(TarnexSave, FullDiskKeepsThePicture) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a file system takes root";
  struct Picture {
    std::string name;
    std::string bytes;
  };
  const Picture pictures[] = {
      {"photo.jpg", Pattern(FIF_JPEG, 200, 150)},
      {"photo.png", Pattern(FIF_PNG, 200, 150)},
      {"photo.bmp", Pattern(FIF_BMP, 200, 150)},
      // Its eXIf chunk is written by Tarnex, between FreeImage's bytes.
      {"exif.png",
       [] {
         ExifBlock block(false);
         block.AddDirectory({ExifBlock::Ascii(0x010F, std::string(3000, 'm'))});
         std::string png = Pattern(FIF_PNG, 200, 150);
         return png.insert(33, PngChunk("eXIf", block.Bytes().substr(kExifSignature.size())));
       }()},
      // Its 1 MB of text is most of it: without its metadata it would fit
      // where it does not, which is no save of what was asked.
      {"text.png",
       [] {
         std::string png = Pattern(FIF_PNG, 200, 150);
         return png.insert(
             33, PngChunk("tEXt", std::string("Comment\0", 8) + std::string(1000000, 't')));
       }()},
  };
  for (const Picture &picture : pictures) {
    std::string saved = PlainResult(picture.bytes, picture.name, {"-fv"});
    if (picture.name == "exif.png") {
      ASSERT_NE(saved.find("eXIf"), std::string::npos) << "saved without its eXIf chunk";
    }
    if (picture.name == "text.png") {  // which FreeImage writes as iTXt
      ASSERT_NE(saved.find(std::string(1000000, 't')), std::string::npos)
          << "saved without its text";
    }
    const size_t page = 4096;
    // 0 free, one page, half the new file, one page short of it, and room.
    const size_t levels[] = {0, page, saved.size() / 2, saved.size() - page,
                             saved.size() + 16 * page};
    for (size_t free : levels) {
      SCOPED_TRACE(picture.name + " with " + std::to_string(free) + " bytes free");
      std::string disk_folder = Work("disk");
      SmallDisk disk(disk_folder, (1 << 20) + picture.bytes.size() + saved.size());
      ASSERT_TRUE(disk.mounted());
      WriteFileBytes(disk_folder + "/" + picture.name, picture.bytes);
      disk.LeaveFree(free);
      RunResult result =
          RunProgram(TARNEX_EXE, {"-fv", picture.name}, env_, disk_folder);
      std::set<std::string> files{"filler", picture.name};
      EXPECT_EQ(FilesIn(disk_folder), files);
      std::string now = ReadFileBytes(disk_folder + "/" + picture.name);
      if (free > saved.size()) {
        EXPECT_EQ(result.status, 0) << Output(result);
        EXPECT_EQ(result.err, "");
        EXPECT_TRUE(now == saved) << "not the picture a plain save gives";
      } else {
        EXPECT_EQ(result.status, 1) << Output(result);
        EXPECT_EQ(result.err,
                  Warning("Couldn't save output file: " + picture.name + " - disk full"));
        EXPECT_TRUE(now == picture.bytes) << "the old picture changed";
      }
    }
  }
}

// A rename that really fails: the target is a mount point (EBUSY).
TEST_F(TarnexSave, FailedRenameKeepsThePicture) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting takes root";
  std::string picture = Pattern(FIF_PNG, 64, 48);
  WriteFileBytes(Work("in.png"), picture);
  WriteFileBytes(Work("shown.png"), picture);
  ASSERT_EQ(mount(Work("shown.png").c_str(), Work("in.png").c_str(), nullptr,
                  MS_BIND, nullptr),
            0);
  RunResult result = Tarnex({"-fh", "in.png"});
  std::set<std::string> files = Files();
  umount2(Work("in.png").c_str(), MNT_DETACH);
  EXPECT_EQ(result.status, 1) << Output(result);
  // Wine tells the failed rename as a sharing violation.
  EXPECT_EQ(result.err, Warning(std::string("Couldn't save output file: in.png") +
                                (TestingWindows() ? " - held by another program" : "")));
  EXPECT_EQ(files, (std::set<std::string>{"in.png", "shown.png"}));
  EXPECT_TRUE(ReadFileBytes(Work("in.png")) == picture);
  EXPECT_TRUE(ReadFileBytes(Work("shown.png")) == picture);
}

// The file a link finally names is replaced, in its own folder, and every
// link stays as it was.
TEST_F(TarnexSave, LinkedTargetIsReplacedAndTheLinkStays) {
  if (TestingWindows()) GTEST_SKIP() << "Wine follows Linux symbolic links itself: Windows programs see plain files";
  std::string picture = Pattern(FIF_PNG, 64, 48);
  std::string flipped = PlainResult(picture, "in.png", {"-fh"});
  fs::create_directory(Work("album"));
  struct Case {
    Args args;
    std::map<std::string, std::string> links;  // link name -> its target
    std::string replaced;                      // in album/
  };
  const Case cases[] = {
      {{"-fh", "link.png"}, {{"link.png", "album/real.png"}}, "real.png"},
      {{"-fh", "link.png"}, {{"link.png", Work("album/real.png")}}, "real.png"},
      {{"-fh", "chain.png"},
       {{"chain.png", "link.png"}, {"link.png", "album/real.png"}},
       "real.png"},
      // A link to a missing file: the save makes that file.
      {{"-fh", "-o", "out.png", "album/real.png"},
       {{"out.png", "album/new.png"}},
       "new.png"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args.back() + " -> " + c.links.begin()->second);
    WriteFileBytes(Work("album/real.png"), picture);
    std::set<std::string> work_files{"album"};
    for (const auto &[link, target] : c.links) {
      fs::create_symlink(target, Work(link));
      work_files.insert(link);
    }
    RunResult result = Tarnex(c.args);
    EXPECT_EQ(result.status, 0) << Output(result);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(ReadFileBytes(Work("album/" + c.replaced)) == flipped);
    EXPECT_EQ(Files(), work_files);
    std::set<std::string> album{"real.png", c.replaced};
    EXPECT_EQ(FilesIn(Work("album")), album);
    for (const auto &[link, target] : c.links) {
      EXPECT_TRUE(fs::is_symlink(Work(link))) << link;
      EXPECT_EQ(fs::read_symlink(Work(link)), target) << link;
      fs::remove(Work(link));
    }
    fs::remove(Work("album/new.png"));
  }
}

// Names up to NAME_MAX bytes save: the temporary name does not grow with
// the target's.
TEST_F(TarnexSave, LongestNamesSave) {
  std::string picture = Pattern(FIF_PNG, 64, 48);
  for (size_t length : {244, 250, 255}) {
    std::string name = std::string(length - 4, 'n') + ".png";
    SCOPED_TRACE(length);
    std::string flipped = PlainResult(picture, "in.png", {"-fh"});
    WriteFileBytes(Work(name), picture);
    RunResult result = Tarnex({"-fh", name});
    EXPECT_EQ(result.status, 0) << Output(result);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(Files(), std::set<std::string>{name});
    EXPECT_TRUE(ReadFileBytes(Work(name)) == flipped);
    fs::remove(Work(name));
  }
}

// A target that may not be written is refused, as Windows refuses a
// read-only file: by its owner (root too), and by a user who is not its
// owner. Nothing about it changes.
TEST_F(TarnexSave, ReadOnlyTargetIsRefused) {
  if (!CanRunAsOtherUser()) GTEST_SKIP() << "takes root, and a user without an account who may start programs";
  const SpareUser &user = Spare();
  OpenTo(user);
  GiveTo(work_, user);
  std::string picture = Pattern(FIF_PNG, 64, 48);
  struct Case {
    const char *name;
    unsigned mode;
    bool owned_by_user;  // else by root
    bool run_as_user;    // else as root
    const char *cause;
  };
  const Case cases[] = {
      {"read-only, saved by root", 0444, false, false, "read-only"},
      {"read-only, saved by its owner", 0444, true, true, "read-only"},
      {"another's file, in the user's folder", 0644, false, true, "no permission"},
      {"another's file, group-writable only", 0664, false, true, "no permission"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(Work("in.png"), picture);
    if (c.owned_by_user) GiveTo(Work("in.png"), user);
    fs::permissions(Work("in.png"), static_cast<fs::perms>(c.mode));
    FileState before = StateOf(Work("in.png"));
    Args args{"-fh", "in.png"};
    RunResult result = c.run_as_user
                           ? RunProgramAs(user, TARNEX_EXE, args, env_, work_)
                           : Tarnex(args);
    EXPECT_EQ(result.status, 1) << Output(result);
    EXPECT_EQ(result.err, Warning(std::string("Couldn't save output file: in.png - ") + c.cause));
    EXPECT_TRUE(StateOf(Work("in.png")) == before);
    EXPECT_EQ(Files(), std::set<std::string>{"in.png"});
    fs::remove(Work("in.png"));
  }
}

// A saved file keeps its mode, owner and group, also when root saves
// another user's file; a new file gets the mode that any new file gets.
TEST_F(TarnexSave, SavedFileKeepsModeOwnerAndGroup) {
  if (TestingWindows()) GTEST_SKIP() << "Windows files have no permission bits, owner or group";
  if (geteuid() != 0) GTEST_SKIP() << "giving files away takes root";
  const SpareUser &user = Spare();
  std::string picture = Pattern(FIF_PNG, 64, 48);
  struct Case {
    unsigned mode;
    bool owned_by_user;
  };
  const Case cases[] = {{0600, true}, {0640, true}, {0604, false}, {06755, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + (c.owned_by_user ? " user's" : " root's"));
    WriteFileBytes(Work("in.png"), picture);
    if (c.owned_by_user) GiveTo(Work("in.png"), user);
    fs::permissions(Work("in.png"), static_cast<fs::perms>(c.mode));
    FileState before = StateOf(Work("in.png"));
    RunResult result = Tarnex({"-fh", "in.png"});
    EXPECT_EQ(result.status, 0) << Output(result);
    FileState after = StateOf(Work("in.png"));
    EXPECT_EQ(after.mode, before.mode);
    EXPECT_EQ(after.uid, before.uid);
    EXPECT_EQ(after.gid, before.gid);
    EXPECT_EQ(Files(), std::set<std::string>{"in.png"});
    fs::remove(Work("in.png"));
  }
  mode_t mask = umask(022);
  umask(mask);
  WriteFileBytes(Work("in.png"), picture);
  RunResult result = Tarnex({"-o", "new.png", "in.png"});
  ASSERT_EQ(result.status, 0) << Output(result);
  EXPECT_EQ(StateOf(Work("new.png")).mode, 0666u & ~mask);
}

// A user who saves another's file that they may write cannot give the new
// file to its owner, nor to a group they are not in: it becomes theirs,
// with the old file's mode, and that is no failure.
TEST_F(TarnexSave, AnotherUsersFileBecomesTheSavers) {
  if (TestingWindows()) GTEST_SKIP() << "Windows files have no permission bits, owner or group";
  if (!CanRunAsOtherUser()) GTEST_SKIP() << "takes root, and a user without an account who may start programs";
  const SpareUser &user = Spare();
  OpenTo(user);
  GiveTo(work_, user);
  std::string picture = Pattern(FIF_PNG, 64, 48);
  std::string saved = PlainResult(picture, "in.png", {"-fh"});
  WriteFileBytes(Work("in.png"), picture);
  fs::permissions(Work("in.png"), static_cast<fs::perms>(0666));
  RunResult result = RunProgramAs(user, TARNEX_EXE, {"-fh", "in.png"}, env_, work_);
  EXPECT_EQ(result.status, 0) << Output(result);
  FileState after = StateOf(Work("in.png"));
  EXPECT_TRUE(after.bytes == saved) << "not the picture a plain save gives";
  EXPECT_EQ(after.mode, 0666u);
  EXPECT_EQ(after.uid, user.uid);
  EXPECT_EQ(after.gid, user.gid);
  EXPECT_EQ(Files(), std::set<std::string>{"in.png"});
}

// A file system that keeps no permissions: exFAT (through FUSE, which
// needs no kernel module), whose files all have the mount's mode, owner and
// group, and which ignores a change of mode and refuses one of owner. A
// save over a file there, and one to a new file, work as anywhere.
class ExfatDisk {
 public:
  ExfatDisk(const std::string &image, const std::string &folder) : folder_(folder) {
    fs::create_directory(folder);
    WriteFileBytes(image, "");
    fs::resize_file(image, 8 << 20);
    if (RunLinuxProgram("/usr/sbin/mkfs.exfat", {image}, {}).status != 0) return;
    RunResult loop = RunLinuxProgram("/usr/sbin/losetup", {"-f", "--show", image}, {});
    device_ = loop.out.substr(0, loop.out.find('\n'));
    if (loop.status != 0 || device_.empty()) return;
    mounted_ = RunLinuxProgram("/usr/sbin/mount.exfat-fuse", {device_, folder}, {}).status == 0;
  }
  ~ExfatDisk() {
    if (mounted_) umount2(folder_.c_str(), 0);
    // Cleared once the file system's process lets the device go.
    if (!device_.empty()) RunLinuxProgram("/usr/sbin/losetup", {"-d", device_}, {});
  }
  bool mounted() const { return mounted_; }

 private:
  std::string folder_;
  std::string device_;
  bool mounted_ = false;
};

TEST_F(TarnexSave, SavesWhereTheFileSystemKeepsNoPermissions) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a file system takes root";
  std::string picture = Pattern(FIF_PNG, 64, 48);
  std::string saved = PlainResult(picture, "in.png", {"-fh"});
  TempFolder image_folder;
  std::string disk_folder = Work("disk");
  ExfatDisk disk(image_folder / "exfat.img", disk_folder);
  ASSERT_TRUE(disk.mounted()) << "no exFAT disk: exfatprogs, exfat-fuse and a loop device";
  WriteFileBytes(disk_folder + "/in.png", picture);
  FileState before = StateOf(disk_folder + "/in.png");
  RunResult result = RunProgram(TARNEX_EXE, {"-fh", "in.png"}, env_, disk_folder);
  EXPECT_EQ(result.status, 0) << Output(result);
  FileState after = StateOf(disk_folder + "/in.png");
  EXPECT_TRUE(after.bytes == saved) << "not the picture a plain save gives";
  EXPECT_EQ(after.mode, before.mode);
  result = RunProgram(TARNEX_EXE, {"-fh", "-o", "new.png", "in.png"}, env_, disk_folder);
  EXPECT_EQ(result.status, 0) << Output(result);
  EXPECT_TRUE(ReadFileBytes(disk_folder + "/new.png") == PlainResult(saved, "in.png", {"-fh"}));
  EXPECT_EQ(FilesIn(disk_folder), (std::set<std::string>{"in.png", "new.png"}));
}

// While it is written, the temporary file is private to the user, whatever
// the target's mode, under a short name in the target's folder. It is
// caught as it is made, while a large picture is encoded into it.
TEST_F(TarnexSave, TemporaryFileIsPrivateAndShortNamed) {
  if (TestingWindows()) GTEST_SKIP() << "Windows files have no permission bits: a new file takes the folder's access rights";
  WritePatternPicture(Work("big.bmp"), FIF_BMP, 3000, 2000);
  fs::permissions(Work("big.bmp"), static_cast<fs::perms>(0644));
  // Flipped, the picture keeps its size: a temporary file shorter than that
  // is still being written, and must be private then. Once written it takes
  // the target's mode, just before the rename.
  auto whole_size = static_cast<off_t>(fs::file_size(Work("big.bmp")));
  std::string seen_name;
  std::set<unsigned> modes_while_written;
  for (int attempt = 0; attempt < 5 && modes_while_written.empty(); attempt++) {
    int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, work_.c_str(), IN_CREATE | IN_MODIFY), 0);
    std::atomic<bool> done = false;
    std::thread watcher([&] {
      alignas(inotify_event) char buffer[4096];
      while (!done) {
        ssize_t got = read(watch, buffer, sizeof buffer);
        if (got <= 0) break;
        for (char *p = buffer; p < buffer + got;) {
          auto *event = reinterpret_cast<inotify_event *>(p);
          struct stat info;
          if (event->len > 0 && !done && std::string(event->name) != "big.bmp" &&
              lstat(Work(event->name).c_str(), &info) == 0) {
            seen_name = event->name;
            if (info.st_size < whole_size) modes_while_written.insert(info.st_mode & 07777);
          }
          p += sizeof(inotify_event) + event->len;
        }
      }
    });
    RunResult result = Tarnex({"-fv", "big.bmp"});
    EXPECT_EQ(result.status, 0) << Output(result);
    done = true;
    WriteFileBytes(Work("wake"), "");  // ends the watcher's read
    watcher.join();
    close(watch);
    fs::remove(Work("wake"));
  }
  ASSERT_FALSE(modes_while_written.empty()) << "the temporary file was never seen being written";
  EXPECT_EQ(modes_while_written, std::set<unsigned>{0600u});
  EXPECT_LE(seen_name.size(), 24u) << seen_name;
  EXPECT_EQ(Files(), std::set<std::string>{"big.bmp"});
  EXPECT_EQ(StateOf(Work("big.bmp")).mode, 0644u);
}

// Twenty saves of one picture at once: each replaces it whole with its own
// result, so the picture is one of those, and nothing else is left.
TEST_F(TarnexSave, TwentySavesAtOnceLeaveOneWholePicture) {
  std::string picture = Pattern(FIF_PNG, 200, 150);
  std::string flipped = PlainResult(picture, "in.png", {"-fh"});
  WriteFileBytes(Work("in.png"), picture);
  std::vector<std::thread> runs;
  std::vector<RunResult> results(20);
  for (RunResult &result : results) {
    runs.emplace_back([&] { result = Tarnex({"-fh", "-o", "out.png", "in.png"}); });
  }
  for (std::thread &run : runs) run.join();
  // Windows refuses to replace a file while another process is replacing
  // it (MoveFileEx: access denied, which is all it tells), so there a save
  // may fail, and says so; one save lands whole all the same.
  int saved = 0;
  for (const RunResult &result : results) {
    if (TestingWindows() && result.status == 1) {
      // Or, under Wine's slow starts, the lock's whole wait for the others.
      EXPECT_TRUE(result.err == Warning("Couldn't save output file: out.png - no permission") ||
                  result.err == Warning("Couldn't save output file: out.png - another Tarnex is "
                                        "still working on it"))
          << result.err;
      continue;
    }
    EXPECT_EQ(result.status, 0) << Output(result);
    EXPECT_EQ(result.err, "");
    saved++;
  }
  EXPECT_GE(saved, 1);
  EXPECT_TRUE(ReadFileBytes(Work("out.png")) == flipped);
  EXPECT_EQ(Files(), (std::set<std::string>{"in.png", "out.png"}));
}

// Two runs on one picture started together: the second waits for the
// first's lock and works on its result, so both edits are in the picture,
// in one order or the other. A picture large enough that each run takes a
// while, and several rounds: without the lock, one run's edit is lost.
TEST_F(TarnexSave, TwoRunsOnOnePictureKeepBothEdits) {
  // Smaller under Wine, whose runs are slower: each within the lock's wait.
  std::string picture =
      TestingWindows() ? Pattern(FIF_BMP, 600, 450) : Pattern(FIF_BMP, 2400, 1800);
  const Args first{"-r", "90"}, second{"-fh"};
  std::string turned = PlainResult(picture, "in.bmp", first);
  std::string flipped = PlainResult(picture, "in.bmp", second);
  std::string turned_then_flipped = PlainResult(turned, "in.bmp", second);
  std::string flipped_then_turned = PlainResult(flipped, "in.bmp", first);
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    WriteFileBytes(Work("in.bmp"), picture);
    RunResult results[2];
    std::thread other([&] { results[1] = Tarnex({"-fh", "in.bmp"}); });
    results[0] = Tarnex({"-r", "90", "in.bmp"});
    other.join();
    for (const RunResult &result : results) {
      EXPECT_EQ(result.status, 0) << Output(result);
      EXPECT_EQ(result.err, "");
    }
    std::string now = ReadFileBytes(Work("in.bmp"));
    EXPECT_TRUE(now == turned_then_flipped || now == flipped_then_turned)
        << (now == turned    ? "the flip was lost"
            : now == flipped ? "the turn was lost"
                             : "another picture");
    EXPECT_EQ(Files(), std::set<std::string>{"in.bmp"});
  }
}

// Another process holds the lock on the picture a run saves over (the
// input, or -o's existing file): let go within the lock wait, the run goes
// on after it; held past it, the run ends with a message and changes
// nothing.
TEST_F(TarnexSave, PictureLockedByAnotherRun) {
  std::string picture = Pattern(FIF_PNG, 64, 48);
  std::string flipped = PlainResult(picture, "in.png", {"-fh"});
  struct Case {
    const char *name;
    std::string held;  // the picture the other process locks
    Args args;
    int let_go_after;  // seconds; 0: past the wait
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"LetGoWithinTheWait", "in.png", {"-fh", "in.png"}, 2, 0, ""},
      {"HeldPastTheWait",
       "in.png",
       {"-fh", "in.png"},
       0,
       1,
       "Couldn't save output file: in.png - another Tarnex is still working on it"},
      {"OutputHeldPastTheWait",
       "out.png",
       {"-fh", "-o", "out.png", "in.png"},
       0,
       1,
       "Couldn't save output file: out.png - another Tarnex is still working on it"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(Work("in.png"), picture);
    WriteFileBytes(Work("out.png"), picture);
    RunResult result;
    double seconds;
    {
      LockHolder holder(Work(c.held), c.let_go_after);
      ASSERT_TRUE(holder.Holding());
      auto start = std::chrono::steady_clock::now();
      result = Tarnex(c.args);
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    EXPECT_EQ(result.status, c.status) << Output(result);
    EXPECT_EQ(result.err, c.message.empty() ? "" : Warning(c.message));
    std::string saved = c.args.size() == 2 ? "in.png" : "out.png";
    EXPECT_TRUE(ReadFileBytes(Work(saved)) == (c.status == 0 ? flipped : picture));
    // It waited for the other process: until it let go, or the whole wait.
    EXPECT_GE(seconds, c.let_go_after > 0 ? 1.5 : 4.5);
    EXPECT_EQ(Files(), (std::set<std::string>{"in.png", "out.png"}));
  }
}

// A run killed while it saves leaves the picture old or new, whole; only
// its temporary file, which a killed process cannot remove, may be left.
TEST_F(TarnexSave, KilledSaveLeavesThePictureWhole) {
  WritePatternPicture(Work("big.bmp"), FIF_BMP, 2000, 1500);
  std::string picture = ReadFileBytes(Work("big.bmp"));
  std::string flipped = PlainResult(picture, "big.bmp", {"-fv"});
  for (const char *delay : {"0.05", "0.1", "0.2"}) {
    SCOPED_TRACE(delay);
    RunResult result = RunProgram("/usr/bin/timeout",
                                  {"-s", "KILL", delay, TARNEX_EXE, "-fv", "big.bmp"},
                                  env_, work_);
    std::string now = ReadFileBytes(Work("big.bmp"));
    EXPECT_TRUE(now == picture || now == flipped) << "a cut picture";
    for (const std::string &name : Files()) {
      if (name == "big.bmp") continue;
      EXPECT_EQ(result.status, 128 + 9)
          << Output(result) << "\n" << name << " left by a run that ended";
      EXPECT_TRUE(name.starts_with(".tarnex-") && name.ends_with(".tmp")) << name;
      fs::remove(Work(name));
    }
    WriteFileBytes(Work("big.bmp"), picture);
  }
}

// An input that is no regular file is refused at once, without reading or
// waiting for it.
TEST_F(TarnexSave, InputThatIsNoRegularFileIsRefused) {
  ASSERT_EQ(mkfifo(Work("pipe.jpg").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", Work("zero.png"));
  fs::create_directory(Work("folder.bmp"));
  for (const char *name : {"pipe.jpg", "zero.png", "folder.bmp"}) {
    SCOPED_TRACE(name);
    RunResult result = Tarnex({"-fh", name});
    EXPECT_EQ(result.status, 1) << Output(result);
    std::string cause = name == std::string("folder.bmp") ? " - a folder" : "";
    EXPECT_EQ(result.err, Warning(std::string("Couldn't open input file: ") + name + cause));
  }
  EXPECT_EQ(Files(), (std::set<std::string>{"folder.bmp", "pipe.jpg", "zero.png"}));
}

// A target that exists and is no regular file, also at the end of a
// symbolic link, is refused as an input would be, and stays what it was: a
// device node stays a device node (here one like /dev/null, made in the
// test's folder), a FIFO a FIFO, a socket a socket, a link a link.
TEST_F(TarnexSave, TargetThatIsNoRegularFileIsRefused) {
  WriteFileBytes(Work("in.png"), Pattern(FIF_PNG, 64, 48));
  fs::create_directory(Work("nodes"));
  std::vector<std::string> targets;
  if (geteuid() == 0) {
    ASSERT_EQ(mknod(Work("nodes/device.jpg").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    targets.push_back("nodes/device.jpg");
  }
  ASSERT_EQ(mkfifo(Work("nodes/fifo.jpg").c_str(), 0666), 0);
  ASSERT_TRUE(MakeSocketFile(Work("nodes/socket.png")));
  fs::create_directory(Work("nodes/folder.bmp"));
  targets.insert(targets.end(), {"nodes/fifo.jpg", "nodes/socket.png", "nodes/folder.bmp"});
  // Each through a symbolic link too.
  for (const std::string &target : std::vector<std::string>(targets)) {
    std::string link = "link-to-" + fs::path(target).filename().string();
    fs::create_symlink(target, Work(link));
    targets.push_back(link);
  }
  auto state = [&](const std::string &name) {
    struct stat info = {};
    lstat(Work(name).c_str(), &info);
    std::string link = fs::is_symlink(Work(name)) ? fs::read_symlink(Work(name)).string() : "";
    return std::tuple(info.st_mode, info.st_rdev, info.st_ino, link);
  };
  std::set<std::string> files = Files(), nodes = FilesIn(Work("nodes"));
  for (const std::string &target : targets) {
    SCOPED_TRACE(target);
    auto before = state(target);
    RunResult result = Tarnex({"-fh", "-o", target, "in.png"});
    EXPECT_EQ(result.status, 1) << Output(result);
    // Of these, only a folder has a cause to name.
    // Wine refuses the others' open as access denied.
    std::string cause = target.ends_with("folder.bmp") ? " - a folder"
                        : TestingWindows()             ? " - no permission"
                                                       : "";
    EXPECT_EQ(result.err, Warning("Couldn't save output file: " + target + cause));
    EXPECT_EQ(state(target), before);
    EXPECT_EQ(Files(), files);
    EXPECT_EQ(FilesIn(Work("nodes")), nodes);
  }
}

}  // namespace
