// Files: text-mode reading, the debug log, creating, replacing, comparing.
#include "platform.h"
#include "internal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

}  // namespace

bool plat_unix::IsFolder(const char *path) {
  struct stat info;
  return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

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
