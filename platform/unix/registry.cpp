// The registry stand-in: one REGEDIT4 text file per hive.
#include "platform.h"
#include "internal.h"
#include "regstore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

// One REGEDIT4 file per hive (regstore.h), read whole for every call and
// replaced whole for every write.

namespace {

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
// be read or parsed, or is too large: such a store is neither read nor ever
// overwritten.
bool LoadHive(PlatRegRoot hive, RegStore *store) {
  std::string folder = RegistryFolder();
  if (folder.empty()) return false;
  FILE *file = fopen(HiveFile(folder, hive).c_str(), "rbe");
  if (file == nullptr) {
    if (errno != ENOENT) return false;
    *store = FreshRegStore(hive);
    return true;
  }
  std::string text;
  char chunk[4096];
  while (size_t got = fread(chunk, 1, sizeof chunk, file)) {
    text.append(chunk, got);
    if (text.size() > kMaxStoreBytes) break;
  }
  bool read_whole = ferror(file) == 0 && text.size() <= kMaxStoreBytes;
  fclose(file);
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

// Writes the whole store to a private temporary file beside the hive file,
// flushed to the disk, and renames it over the hive file, so that the file
// is always either the old store or the new one, whole.
bool SaveHive(const RegStore &store) {
  std::string folder = RegistryFolder();
  if (folder.empty() || !MakeFolderPath(folder)) return false;
  std::string target = HiveFile(folder, store.hive);
  std::string temp = target + ".XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  FILE *file = fchmod(fd, 0600) == 0 ? fdopen(fd, "wb") : nullptr;
  if (file == nullptr) {
    close(fd);
    unlink(temp.c_str());
    return false;
  }
  std::string text = SerializeRegStore(store);
  bool saved = PlatCalls().write_file(text.data(), 1, text.size(), file) ==
                   text.size() &&
               fflush(file) == 0 && fsync(fileno(file)) == 0;
  saved = fclose(file) == 0 && saved;
  saved = saved && PlatCalls().rename_file(temp.c_str(), target.c_str()) == 0;
  if (!saved) {
    unlink(temp.c_str());
    return false;
  }
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {  // makes the rename itself durable
    fsync(dir);
    close(dir);
  }
  return true;
}

}  // namespace

PlatRegResult plat_unix::StoreSet(PlatRegRoot root, const char *key,
                                  const char *name, uint32_t type,
                                  const void *data, uint32_t size) {
  RegStore store;
  // A store that cannot be read has no key that could be opened.
  if (!LoadHive(root, &store)) return kRegNoKey;
  RegKey *opened = OpenRegKey(store, key);
  if (opened == nullptr) return kRegNoKey;
  std::string_view bytes(static_cast<const char *>(data), size);
  if (!SetRegValue(*opened, name, type, bytes)) return kRegFailed;
  return SaveHive(store) ? kRegOk : kRegFailed;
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
