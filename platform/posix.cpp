// Linux stand-ins for the Win32 calls of platform.h.
#include "platform.h"
#include "regstore.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

extern char **environ;

// ---------------------------------------------------------------- paths

bool PlatIsLeadByte(unsigned char) { return false; }

// ---------------------------------------------------------------- process

namespace {

std::string command_line_text;

bool IsCommandLineBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

const char *NonEmptyEnv(const char *name) {
  const char *value = getenv(name);
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

}  // namespace

char *PlatJoinArgv(int argc, const char *const *argv) {
  std::string line;
  for (int i = 0; i < argc; i++) {
    const char *arg = argv[i];
    if (i > 0) line += ' ';
    bool quote = arg[0] == '\0' || arg[0] == '"';
    for (const char *p = arg; *p != '\0' && !quote; p++) {
      quote = IsCommandLineBlank(*p);
    }
    if (!quote) {
      line += arg;
      continue;
    }
    line += '"';
    for (const char *p = arg; *p != '\0'; p++) {
      if (*p == '"') line += '"';
      line += *p;
    }
    line += '"';
  }
  return strdup(line.c_str());
}

void PlatSetCommandLine(const char *command_line) {
  command_line_text = command_line;
}

const char *PlatCommandLine() { return command_line_text.c_str(); }

int PlatExecutablePath(char *buffer, int size) {
  if (size <= 0) return 0;
  ssize_t length = readlink("/proc/self/exe", buffer, static_cast<size_t>(size));
  if (length <= 0) return 0;
  if (length >= size) {  // cut, as GetModuleFileNameA does
    buffer[size - 1] = '\0';
    return size;
  }
  buffer[length] = '\0';
  return static_cast<int>(length);
}

uint32_t PlatProcessId() { return static_cast<uint32_t>(getpid()); }

namespace {

// The user's configuration folder: XDG_CONFIG_HOME, else $HOME/.config;
// empty when neither is set.
std::string ConfigFolder() {
  if (const char *config = NonEmptyEnv("XDG_CONFIG_HOME")) return config;
  if (const char *home = NonEmptyEnv("HOME")) return std::string(home) + "/.config";
  return "";
}

}  // namespace

const char *PlatDataFolderBase() {
  if (const char *appdata = NonEmptyEnv("APPDATA")) return appdata;
  static std::string config;
  config = ConfigFolder();
  return config.empty() ? nullptr : config.c_str();
}

const char *PlatTempFolder() {
  if (const char *temp = NonEmptyEnv("TEMP")) return temp;
  if (const char *tmpdir = NonEmptyEnv("TMPDIR")) return tmpdir;
  return "/tmp";
}

// ---------------------------------------------------------------- files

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

int TextClose(void *cookie) {
  auto *reader = static_cast<TextReader *>(cookie);
  int result = fclose(reader->raw);
  delete reader;
  return result;
}

bool IsFolder(const char *path) {
  struct stat info;
  return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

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
// refuse anything but a regular file of our own (a FIFO would block the
// program, another user's file would receive our command lines).
FILE *PlatOpenLog(const char *path) {
  int fd = open(path,
                O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                0600);
  if (fd < 0) return nullptr;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
    close(fd);
    return nullptr;
  }
  FILE *file = fdopen(fd, "a");
  if (file == nullptr) close(fd);
  return file;
}

int PlatMakeFolder(const char *path) { return mkdir(path, 0777); }

int PlatCreateNewFile(const char *path) {
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  close(fd);
  return 0;
}

void PlatCopyPermissions(const char *like, const char *to) {
  struct stat info;
  if (stat(like, &info) == 0) chmod(to, info.st_mode & 07777);
}

int PlatRemoveFile(const char *path) { return unlink(path); }

bool PlatSameFile(const char *a, const char *b) {
  struct stat first;
  struct stat second;
  return stat(a, &first) == 0 && stat(b, &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// ---------------------------------------------------------------- search

struct PlatDirSearch {
  DIR *dir;
  std::string folder;
  std::string pattern;
};

namespace {

int FoldAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// "*" matches any run, "?" one character, letters without case.
bool WildcardMatch(const char *pattern, const char *name) {
  const char *star = nullptr;
  const char *resume = nullptr;
  while (*name != '\0') {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == '?' ||
               (*pattern != '\0' &&
                FoldAscii(static_cast<unsigned char>(*pattern)) ==
                    FoldAscii(static_cast<unsigned char>(*name)))) {
      pattern++;
      name++;
    } else if (star != nullptr) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') pattern++;
  return *pattern == '\0';
}

bool NameMatches(const std::string &pattern, const char *name) {
  return pattern == "*.*" || WildcardMatch(pattern.c_str(), name);
}

bool NextMatch(PlatDirSearch *search, PlatDirEntry *entry) {
  while (struct dirent *found = readdir(search->dir)) {
    size_t length = strlen(found->d_name);
    if (length >= sizeof entry->name) continue;
    if (!NameMatches(search->pattern, found->d_name)) continue;
    memcpy(entry->name, found->d_name, length + 1);
    std::string full = search->folder + "/" + found->d_name;
    entry->is_folder = IsFolder(full.c_str());
    return true;
  }
  return false;
}

}  // namespace

PlatDirSearch *PlatFindFirst(const char *pattern_path, PlatDirEntry *entry) {
  std::string path = pattern_path;
  size_t slash = path.rfind('/');
  std::string folder;
  std::string pattern;
  if (slash == std::string::npos) {
    folder = ".";
    pattern = path;
  } else {
    folder = slash == 0 ? "/" : path.substr(0, slash);
    pattern = path.substr(slash + 1);
  }
  DIR *dir = opendir(folder.c_str());
  if (dir == nullptr) return nullptr;
  auto *search = new PlatDirSearch{dir, folder, pattern};
  if (!NextMatch(search, entry)) {
    PlatFindClose(search);
    return nullptr;
  }
  return search;
}

bool PlatFindNext(PlatDirSearch *search, PlatDirEntry *entry) {
  return NextMatch(search, entry);
}

void PlatFindClose(PlatDirSearch *search) {
  closedir(search->dir);
  delete search;
}

// ---------------------------------------------------------------- programs

namespace {

pid_t Spawn(const char *program, const char *const *argv) {
  pid_t pid;
  if (posix_spawnp(&pid, program, nullptr, nullptr,
                   const_cast<char *const *>(argv), environ) != 0) {
    return -1;
  }
  return pid;
}

int WaitForExit(pid_t pid) {
  int status;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool IsProgram(const char *path) {
  struct stat info;
  return stat(path, &info) == 0 && S_ISREG(info.st_mode) &&
         access(path, X_OK) == 0;
}

}  // namespace

void PlatOpenDocument(const char *path) {
  const char *argv[] = {"xdg-open", path, nullptr};
  Spawn("xdg-open", argv);
}

int PlatRunAndWait(const char *file, const char *, const char *const *words,
                   int) {
  struct stat info;
  bool exists = stat(file, &info) == 0;
  if (exists && !IsProgram(file)) {  // a document: its default application
    const char *argv[] = {"xdg-open", file, nullptr};
    pid_t pid = Spawn("xdg-open", argv);
    return pid < 0 ? -1 : WaitForExit(pid);
  }
  if (!exists && strchr(file, '/') != nullptr) return -1;
  size_t count = 0;
  while (words != nullptr && words[count] != nullptr) count++;
  const char **argv = new const char *[count + 2];
  argv[0] = file;
  for (size_t i = 0; i < count; i++) argv[i + 1] = words[i];
  argv[count + 1] = nullptr;
  pid_t pid = Spawn(file, argv);
  delete[] argv;
  return pid < 0 ? -1 : WaitForExit(pid);
}

// ---------------------------------------------------------------- registry

// One REGEDIT4 file per hive (regstore.h), read whole for every call and
// replaced whole for every write.

namespace {

// Quillmarsh/registry below XDG_CONFIG_HOME, else below $HOME/.config;
// empty when neither is set.
std::string RegistryFolder() {
  std::string base = ConfigFolder();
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
  return IsFolder(folder.c_str());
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

PlatRegResult StoreSet(PlatRegRoot root, const char *key, const char *name,
                       uint32_t type, const void *data, uint32_t size) {
  RegStore store;
  // A store that cannot be read has no key that could be opened.
  if (!LoadHive(root, &store)) return kRegNoKey;
  RegKey *opened = OpenRegKey(store, key);
  if (opened == nullptr) return kRegNoKey;
  std::string_view bytes(static_cast<const char *>(data), size);
  if (!SetRegValue(*opened, name, type, bytes)) return kRegFailed;
  return SaveHive(store) ? kRegOk : kRegFailed;
}

}  // namespace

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

// ---------------------------------------------------------------- faults

namespace {

time_t CurrentTime() { return time(nullptr); }

void BoxOnStandardError(const char *text, const char *caption,
                        PlatBoxKind kind) {
  PlatWriteBoxText(stderr, text, caption, kind);
}

}  // namespace

PlatSystemCalls &PlatCalls() {
  static PlatSystemCalls calls = {CurrentTime, rename, fwrite, StoreSet,
                                  BoxOnStandardError};
  return calls;
}
