// The registry stand-in: one REGEDIT4 text file per hive.
#include "platform.h"
#include "filecalls.h"
#include "internal.h"
#include "regstore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

// One REGEDIT4 file per hive (regstore.h), read whole for every call and
// replaced whole for every write.

namespace {

// The registry's lock file, opened with flags without blocking and only
// when it is a regular file: opening a FIFO would wait for a writer, and a
// device, a socket or a folder is no lock (the stores are opened as inputs
// are, PlatOpenRegularFile). -1
// otherwise, with errno open's, or EINVAL for a file of another kind.
int OpenRegularFile(const std::string &path, int flags) {
  int fd = open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) return -1;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

// Quillmarsh/registry below XDG_CONFIG_HOME, else below $HOME/.config;
// empty when neither is set.
std::string RegistryFolder() {
  std::string base = plat_unix::ConfigFolder();
  return base.empty() ? base : base + "/Quillmarsh/registry";
}

std::string HiveFile(const std::string &folder, PlatRegRoot hive) {
  return folder + "/" + RegHiveName(hive) + ".reg";
}

// A store file larger than this is taken for a damaged one rather than read
// into memory whole (a real hive's text is a few kilobytes).
constexpr size_t kMaxStoreBytes = size_t{64} << 20;

// A missing file is a fresh store. False when the file exists but cannot
// be read or parsed, is too large, is no regular file (a FIFO, a device, a
// socket, a folder), or is a symbolic link to nothing: such a store is
// neither read nor ever overwritten.
bool LoadHive(PlatRegRoot hive, RegStore *store) {
  std::string folder = RegistryFolder();
  if (folder.empty()) return false;
  std::string path = HiveFile(folder, hive);
  errno = 0;
  PlatFile *file = PlatOpenRegularFile(path.c_str());
  if (file == nullptr) {
    struct stat link;
    if (errno != ENOENT || lstat(path.c_str(), &link) == 0) return false;
    *store = FreshRegStore(hive);
    return true;
  }
  std::string text;
  char chunk[4096];
  int64_t got;
  while ((got = PlatReadFile(file, chunk, sizeof chunk)) > 0) {
    text.append(chunk, static_cast<size_t>(got));
    if (text.size() > kMaxStoreBytes) break;
  }
  bool read_whole = got >= 0 && text.size() <= kMaxStoreBytes;
  PlatCloseFile(file);
  return read_whole && ParseRegStore(text, hive, store);
}

// mkdir -p, private to the user.
bool MakeFolderPath(const std::string &folder) {
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    std::string part = folder.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  return plat_unix::IsFolder(folder.c_str());
}

// The file a write replaces: the hive file, or the file its symbolic link
// names, which is then replaced in its own folder so that the link stays.
// *mode is the permission bits the new file gets: those of a link's target
// (a file the user keeps elsewhere, as the user set them), else 0600.
bool WriteTarget(const std::string &hive_file, std::string *target, mode_t *mode) {
  *target = hive_file;
  *mode = 0600;
  struct stat link;
  if (lstat(hive_file.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return true;
  char *resolved = realpath(hive_file.c_str(), nullptr);
  struct stat info;
  if (resolved == nullptr || stat(resolved, &info) != 0) {
    free(resolved);
    return false;  // a link to nothing is never replaced
  }
  *target = resolved;
  free(resolved);
  *mode = info.st_mode & 07777;
  return true;
}

// The temporary file of a write beside the file it replaces: the replace's
// own (PlatReplaceWith), "." + the file's name + "-", eight hexadecimal
// digits and ".tmp".
constexpr std::string_view kTempSuffix = ".tmp";
constexpr size_t kTempDigits = 8;

// Removes the temporary files that writes killed before their rename left
// beside name in folder. Called under the registry lock, which every writer
// holds while its temporary file exists, so none of them is in use.
void RemoveStaleTemporaryFiles(const std::string &folder, const std::string &name) {
  DIR *dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  std::string prefix = plat::kTemporaryMark + name + "-";
  while (const dirent *entry = readdir(dir)) {
    std::string_view found = entry->d_name;
    struct stat info;
    if (found.size() == prefix.size() + kTempDigits + kTempSuffix.size() &&
        found.starts_with(prefix) && found.ends_with(kTempSuffix) &&
        fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode)) {
      unlinkat(dirfd(dir), entry->d_name, 0);
    }
  }
  closedir(dir);
}

// What a store's temporary file is filled with: its mode, then its text.
struct StoreFill {
  const std::string &text;
  mode_t mode;
};

bool FillStore(PlatFile *file, const char *, void *context) {
  const StoreFill &fill = *static_cast<StoreFill *>(context);
  return PlatCalls().set_mode(file, fill.mode) == 0 &&
         PlatWriteFile(file, fill.text.data(), fill.text.size()) == 0;
}

// Writes the whole store to a temporary file beside the file it replaces,
// flushed to the disk, and renames it over that file (PlatReplaceWith), so
// that the file is always either the old store or the new one, whole. The
// text is made before the temporary file, which thus exists only while it is
// written.
bool SaveHive(const RegStore &store) {
  std::string text = SerializeRegStore(store);
  std::string registry = RegistryFolder();
  if (registry.empty() || !MakeFolderPath(registry)) return false;
  std::string target;
  mode_t mode;
  if (!WriteTarget(HiveFile(registry, store.hive), &target, &mode)) return false;
  size_t slash = target.rfind('/');
  std::string folder = slash == 0 ? "/" : target.substr(0, slash);
  std::string name = target.substr(slash + 1);
  RemoveStaleTemporaryFiles(folder, name);
  StoreFill fill{text, mode};
  return PlatReplaceWith(target.c_str(), name.c_str(), FillStore, &fill) == 0;
}

// Sets the value in the store as it is now; the caller holds the lock.
PlatRegResult SetLocked(PlatRegRoot root, const char *key, const char *name,
                        uint32_t type, std::string_view data) {
  RegStore store;
  if (!LoadHive(root, &store)) return kRegFailed;
  RegKey *opened = OpenRegKey(store, key);
  if (opened == nullptr) return kRegNoKey;
  if (!SetRegValue(*opened, name, type, data)) return kRegFailed;
  return SaveHive(store) ? kRegOk : kRegFailed;
}

// The lock file beside the hive files, flock()ed while the lock is held,
// and how many calls of this process hold it.
int lock_file = -1;
int lock_depth = 0;

}  // namespace

int PlatLockRegistry() {
  if (lock_depth > 0) {
    lock_depth++;
    return 0;
  }
  std::string folder = RegistryFolder();
  if (folder.empty() || !MakeFolderPath(folder)) return -1;
  std::string path = folder + "/registry.lock";
  int fd = OpenRegularFile(path, O_RDONLY | O_CREAT | O_NOFOLLOW);
  if (fd < 0) return -1;
  int attempt = 0;
  if (plat_unix::WaitForFlock(fd, attempt) != plat_unix::FlockWait::kLocked) {
    close(fd);
    return -1;
  }
  lock_file = fd;
  lock_depth = 1;
  return 0;
}

void PlatUnlockRegistry() {
  if (lock_depth == 0 || --lock_depth > 0) return;
  close(lock_file);  // releases the flock
  lock_file = -1;
}

PlatRegResult plat_unix::StoreSet(PlatRegRoot root, const char *key,
                                  const char *name, uint32_t type,
                                  const void *data, uint32_t size) {
  // A key that does not exist is told without taking the lock, which would
  // make the registry folder.
  RegStore store;
  if (!LoadHive(root, &store)) return kRegFailed;
  if (OpenRegKey(store, key) == nullptr) return kRegNoKey;
  // Under the lock the store is read again: another process may have
  // changed it, and a write keeps every other value as it is now.
  if (PlatLockRegistry() != 0) return kRegFailed;
  PlatRegResult result =
      SetLocked(root, key, name, type, {static_cast<const char *>(data), size});
  PlatUnlockRegistry();
  return result;
}

PlatRegResult PlatRegRead(PlatRegRoot root, const char *key, const char *name,
                          void *buffer, uint32_t capacity, uint32_t *size,
                          uint32_t *type) {
  RegStore store;
  if (!LoadHive(root, &store)) return kRegFailed;
  RegKey *opened = OpenRegKey(store, key);
  if (opened == nullptr) return kRegNoKey;
  const RegValue *value = FindRegValue(*opened, name);
  if (value == nullptr) return kRegNoValue;
  *size = static_cast<uint32_t>(value->data.size());
  *type = value->type;
  if (value->data.size() > capacity) return kRegTooBig;
  memcpy(buffer, value->data.data(), value->data.size());
  return kRegOk;
}
