// peak program [argument...]: runs the program and prints its peak resident
// size and its peak virtual size (address space) in KB, read from the
// kernel's high-water marks (VmHWM, VmPeak in /proc/<pid>/status) as the
// process exits, then its exit status. GNU time tells only the first.
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

// The value in KB of a "Name:   1234 kB" line of status, -1 when missing.
long StatusValue(const std::string &status, const char *name) {
  size_t at = status.find(std::string("\n") + name + ":");
  if (at == std::string::npos) return -1;
  return std::stol(status.substr(at + 2 + std::string(name).size()));
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: peak program [argument...]\n");
    return 2;
  }
  pid_t child = fork();
  if (child == 0) {
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    raise(SIGSTOP);
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);  // stopped before the exec
  ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACEEXIT);
  ptrace(PTRACE_CONT, child, nullptr, nullptr);
  long resident = -1, virtual_size = -1;
  for (;;) {
    if (waitpid(child, &status, 0) < 0) return 2;
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    int signal = 0;
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      std::ifstream file("/proc/" + std::to_string(child) + "/status");
      std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      resident = StatusValue(text, "VmHWM");
      virtual_size = StatusValue(text, "VmPeak");
    } else if (WIFSTOPPED(status) && WSTOPSIG(status) != SIGTRAP) {
      signal = WSTOPSIG(status);  // handed on
    }
    ptrace(PTRACE_CONT, child, nullptr, signal);
  }
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  printf("%ld %ld %d\n", resident, virtual_size, code);
  return 0;
}
