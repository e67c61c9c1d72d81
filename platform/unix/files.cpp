// Files: text-mode reading, the debug log, creating, replacing, comparing.
#include "platform.h"
#include "filecalls.h"
#include "internal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// A read stream in Windows text mode over a raw byte stream: CR LF reads as
// LF and a Ctrl-Z byte ends the data. Positions are those of the raw file,
// so ftell and fseek work as they do on Windows.
struct TextReader {
  FILE *raw;
  bool at_ctrl_z;
};

ssize_t TextRead(void *cookie, char *buffer, size_t size) {
  auto *reader = static_cast<TextReader *>(cookie);
  size_t filled = 0;
  while (filled < size && !reader->at_ctrl_z) {
    int c = getc(reader->raw);
    if (c == EOF) break;
    if (c == 0x1A) {
      reader->at_ctrl_z = true;
      break;
    }
    if (c == '\r') {
      int next = getc(reader->raw);
      if (next == '\n') {
        c = '\n';
      } else if (next != EOF) {
        ungetc(next, reader->raw);
      }
    }
    buffer[filled++] = static_cast<char>(c);
  }
  return static_cast<ssize_t>(filled);
}

int TextSeek(void *cookie, off64_t *position, int whence) {
  auto *reader = static_cast<TextReader *>(cookie);
  if (fseeko(reader->raw, *position, whence) != 0) return -1;
  reader->at_ctrl_z = false;
  *position = ftello(reader->raw);
  return 0;
}

bool ClearNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// The folder part of path: "." for a bare name, "/" for a name in the root.
std::string FolderOf(const char *path) {
  const char *slash = strrchr(path, '/');
  if (slash == nullptr) return ".";
  if (slash == path) return "/";
  return std::string(path, slash - path);
}

int TextClose(void *cookie) {
  auto *reader = static_cast<TextReader *>(cookie);
  int result = fclose(reader->raw);
  delete reader;
  return result;
}

}  // namespace

bool plat_unix::IsFolder(const char *path) {
  struct stat info;
  return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool PlatIsFolder(const char *path) { return plat_unix::IsFolder(path); }

FILE *PlatOpenText(const char *path, const char *mode) {
  if (mode[0] != 'r' || strchr(mode, '+') != nullptr) {
    return fopen(path, mode);
  }
  FILE *raw = fopen(path, "rb");
  if (raw == nullptr) return nullptr;
  struct stat info;
  if (fstat(fileno(raw), &info) != 0 || S_ISDIR(info.st_mode)) {
    fclose(raw);  // Windows refuses to open a folder as a file
    errno = EISDIR;
    return nullptr;
  }
  auto *reader = new TextReader{raw, false};
  FILE *text = fopencookie(reader, "r", {TextRead, nullptr, TextSeek, TextClose});
  if (text == nullptr) {
    TextClose(reader);
    return nullptr;
  }
  // Unbuffered, so that ftell reports the raw position exactly; the raw
  // stream below does the buffering.
  setvbuf(text, nullptr, _IONBF, 0);
  return text;
}

// The temp folder may be shared with other users: besides a symbolic link,
// refuse anything but a regular file of our own with no other name (a FIFO
// would block the program, another user's file would receive our command
// lines, and a hard link planted beside one of our files would have them
// written into it). O_NONBLOCK only keeps the open from waiting on a FIFO;
// the log itself is written blocking.
FILE *PlatOpenLog(const char *path) {
  int fd = open(path,
                O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                0600);
  if (fd < 0) return nullptr;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_uid != geteuid() || info.st_nlink > 1 || !ClearNonBlocking(fd)) {
    close(fd);
    return nullptr;
  }
  FILE *file = fdopen(fd, "a");
  if (file == nullptr) close(fd);
  return file;
}

int PlatMakeFolder(const char *path) { return mkdir(path, 0777); }

PlatFileError plat::SystemFileError(const char *) {
  switch (errno) {
    case ENOENT:
    case ENOTDIR: return PlatFileError::kNotFound;
    case EISDIR: return PlatFileError::kFolder;
    case EACCES:
    case EPERM: return PlatFileError::kNoPermission;
    case EROFS: return PlatFileError::kReadOnly;
    case ETXTBSY: return PlatFileError::kInUse;
    case ENOSPC:
    case EDQUOT: return PlatFileError::kDiskFull;
    default: return PlatFileError::kUnknown;
  }
}

void plat::ClearSystemError() { errno = 0; }

bool plat::IsFolderName(const char *path) { return plat_unix::IsFolder(path); }

int PlatReplaceFile(const char *from, const char *to) {
  errno = 0;
  if (PlatCalls().rename_file(from, to) != 0) {
    plat::NoteFileError(plat::SystemFileError(to));
    return -1;
  }
  // The rename has happened; a folder that cannot be flushed leaves it to
  // the file system's own schedule, which is no reason to report a failure
  // that the old file could no longer be given back for.
  std::string folder = FolderOf(to);
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return 0;
}

int PlatRemoveFile(const char *path) { return unlink(path); }

bool PlatSameFile(const char *a, const char *b) {
  struct stat first;
  struct stat second;
  return stat(a, &first) == 0 && stat(b, &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// ---------------------------------------------------------------- file I/O

struct PlatFile {
  int fd;
};

PlatFile *plat::OpenForReading(const char *path) {
  // O_NONBLOCK: opening a FIFO would otherwise wait for a writer. Reads
  // block as usual.
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  if (!ClearNonBlocking(fd)) {
    close(fd);
    return nullptr;
  }
  return new PlatFile{fd};
}

bool plat::IsRegularFile(PlatFile *file) {
  struct stat info;
  return fstat(file->fd, &info) == 0 && S_ISREG(info.st_mode);
}

const char plat::kTemporaryMark[] = ".";

std::string plat::FolderPrefix(const char *path) { return FolderOf(path) + "/"; }

PlatCreation plat::CreateExclusively(const char *path, PlatFile **file) {
  // O_EXCL | O_NOFOLLOW refuse whatever is there already, a symbolic link
  // included.
  int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno == EEXIST ? PlatCreation::kNameTaken : PlatCreation::kFailed;
  *file = new PlatFile{fd};
  return PlatCreation::kCreated;
}

int64_t plat::ReadSome(PlatFile *file, void *buffer, size_t size) {
  ssize_t got;
  do {
    got = read(file->fd, buffer, size);
  } while (got < 0 && errno == EINTR);
  return got;
}

int64_t plat::WriteSome(PlatFile *file, const void *data, size_t size) {
  ssize_t put;
  do {
    put = write(file->fd, data, size);
  } while (put < 0 && errno == EINTR);
  return put;
}

int64_t plat::SeekFile(PlatFile *file, int64_t offset, int whence) {
  return lseek(file->fd, offset, whence);
}

int plat_unix::SetMode(PlatFile *file, uint32_t mode) {
  return fchmod(file->fd, static_cast<mode_t>(mode));
}

int plat_unix::SetOwner(PlatFile *file, uint32_t owner, uint32_t group) {
  return fchown(file->fd, static_cast<uid_t>(owner), static_cast<gid_t>(group));
}

namespace {

bool InGroup(gid_t group) {
  if (group == getegid()) return true;
  int count = getgroups(0, nullptr);
  std::vector<gid_t> groups(static_cast<size_t>(std::max(count, 0)));
  count = getgroups(static_cast<int>(groups.size()), groups.data());
  return count > 0 && std::find(groups.begin(), groups.begin() + count, group) !=
                          groups.begin() + count;
}

}  // namespace

int PlatCopyPermissions(PlatFile *file, const char *like) {
  struct stat wanted;
  if (stat(like, &wanted) != 0) {
    mode_t mask = umask(0);  // the bits a file made by open(0666) gets
    umask(mask);
    // A file system that keeps no modes ignores the change or refuses it
    // with EPERM, which one that keeps them never gives a new file's owner.
    bool set = PlatCalls().set_mode(file, 0666 & ~mask) == 0 || errno == EPERM;
    return set ? 0 : -1;
  }
  struct stat made;
  if (fstat(file->fd, &made) != 0) return -1;
  bool give_owner = geteuid() == 0 && made.st_uid != wanted.st_uid;
  bool give_group =
      made.st_gid != wanted.st_gid && (geteuid() == 0 || InGroup(wanted.st_gid));
  // The owner first: giving a file away clears its set-id bits.
  if (give_owner || give_group) {
    PlatCalls().set_owner(file, give_owner ? wanted.st_uid : kUnchangedId,
                          give_group ? wanted.st_gid : kUnchangedId);
  }
  PlatCalls().set_mode(file, wanted.st_mode & 07777);
  // Judged by what the file has now rather than by the calls' results: on a
  // file system that keeps no permissions every file has the mount's mode,
  // owner and group, the old one as the new, and the calls are refused or
  // ignored.
  struct stat now;
  bool copied = fstat(file->fd, &now) == 0 && (now.st_mode & 07777) == (wanted.st_mode & 07777) &&
                (!give_owner || now.st_uid == wanted.st_uid) &&
                (!give_group || now.st_gid == wanted.st_gid);
  return copied ? 0 : -1;
}

int plat::SyncFile(PlatFile *file) { return fsync(file->fd); }

int plat::CloseFile(PlatFile *file) {
  int result = close(file->fd);
  delete file;
  return result;
}

char *PlatFinalPath(const char *path) {
  constexpr int kMaxLinks = 40;  // as the kernel's own limit (ELOOP)
  std::string current = path;
  for (int hop = 0; hop < kMaxLinks; hop++) {
    struct stat info;
    if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      return strdup(current.c_str());
    }
    std::string target(static_cast<size_t>(info.st_size) + 1, '\0');
    ssize_t length = readlink(current.c_str(), target.data(), target.size());
    if (length < 0 || static_cast<size_t>(length) >= target.size()) break;
    target.resize(static_cast<size_t>(length));
    current = target[0] == '/' ? target : FolderOf(current.c_str()) + "/" + target;
  }
  return nullptr;  // a loop of links, or one that cannot be read
}

bool PlatIsReadOnly(const char *path) {
  struct stat info;
  if (stat(path, &info) != 0) return false;
  if ((info.st_mode & 0222) == 0) {
    plat::NoteFileError(PlatFileError::kReadOnly);
    return true;
  }
  if (faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0) {
    plat::NoteFileError(plat::SystemFileError(path));
    return true;
  }
  return false;
}

// ---------------------------------------------------------------- file locks

// The lock is an flock on the file itself, through a descriptor open for
// reading: no lock file is left beside the user's pictures, readers are
// never held up (flock is advisory, and only other flocks wait for it), and
// the lock goes with the process. The save renames a new file over the old
// one, so a waiter that gets the lock checks that its descriptor still
// holds the file that path names, and locks the new one where not.
struct PlatFileLock {
  int fd;
};

namespace {

bool SameFile(int fd, const char *path) {
  struct stat held;
  struct stat named;
  return fstat(fd, &held) == 0 && stat(path, &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

}  // namespace

namespace plat_unix {

FlockWait WaitForFlock(int fd, int &attempt) {
  constexpr long kPauseNanoseconds = 50 * 1000 * 1000;
  constexpr int kTries = kRegistryLockWaitSeconds * 20;
  for (; attempt <= kTries; attempt++) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return FlockWait::kLocked;
    if (errno != EWOULDBLOCK && errno != EINTR) return FlockWait::kUnsupported;
    if (attempt < kTries) {
      struct timespec pause = {0, kPauseNanoseconds};
      nanosleep(&pause, nullptr);
    }
  }
  return FlockWait::kTimedOut;
}

}  // namespace plat_unix

int PlatLockFile(const char *path, PlatFileLock **lock) {
  *lock = nullptr;
  int attempt = 0;
  for (;;) {
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return 0;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      close(fd);
      return 0;
    }
    plat_unix::FlockWait waited = plat_unix::WaitForFlock(fd, attempt);
    if (waited != plat_unix::FlockWait::kLocked) {
      close(fd);
      // A file system without flock has nothing to lock with.
      return waited == plat_unix::FlockWait::kUnsupported ? 0 : -1;
    }
    if (SameFile(fd, path)) {
      *lock = new PlatFileLock{fd};
      return 0;
    }
    close(fd);  // replaced while we waited: the new file's turn
  }
}

void PlatUnlockFile(PlatFileLock *lock) {
  if (lock == nullptr) return;
  close(lock->fd);  // releases the flock
  delete lock;
}
