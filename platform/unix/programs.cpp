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

// Starts program, looked for on PATH when search_path is set and the name
// holds no slash; otherwise taken as a path (a bare name is then the file in
// the current folder).
pid_t Spawn(const char *program, const char *const *argv, bool search_path) {
  pid_t pid;
  auto *spawn = search_path ? posix_spawnp : posix_spawn;
  if (spawn(&pid, program, nullptr, nullptr, const_cast<char *const *>(argv),
            environ) != 0) {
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

int PlatOpenDocument(const char *path) {
  const char *argv[] = {"xdg-open", path, nullptr};
  return Spawn("xdg-open", argv, true) >= 0 ? 0 : -1;
}

int PlatRunAndWait(const char *file, const char *, const char *const *words,
                   int) {
  struct stat info;
  bool exists = stat(file, &info) == 0;
  if (exists && !IsProgram(file)) {  // a document: its default application
    const char *argv[] = {"xdg-open", file, nullptr};
    pid_t pid = Spawn("xdg-open", argv, true);
    return pid < 0 ? -1 : WaitForExit(pid);
  }
  if (!exists && strchr(file, '/') != nullptr) return -1;
  size_t count = 0;
  while (words != nullptr && words[count] != nullptr) count++;
  const char **argv = new const char *[count + 2];
  argv[0] = file;
  for (size_t i = 0; i < count; i++) argv[i + 1] = words[i];
  argv[count + 1] = nullptr;
  // As on Windows, a bare name is first looked for in the current folder:
  // a program found there is started from there, and only a name that is
  // not there is looked for on PATH.
  pid_t pid = Spawn(file, argv, !exists);
  delete[] argv;
  return pid < 0 ? -1 : WaitForExit(pid);
}
