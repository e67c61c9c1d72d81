// Starting programs and documents, never through a shell.
#include "platform.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char **environ;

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
