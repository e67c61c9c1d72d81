/*
 * Puts a known PATH value where the program under test reads it, gives back what is stored there
 * in a form to compare, and runs a second process that holds a lock. TestingWindows() chooses each
 * time between the store file and flock on Linux, and reg.exe and lock_holder.exe under Wine. Both
 * LockHolder constructors only build a command; Start runs it and blocks until its first line or
 * its end, so a test asks Holding() before relying on the lock.
 */
#include "kelvardin.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "wine.h"

extern char **environ;

namespace {

// Wine's own reg.exe, in the test prefix.
const std::string kReg = "C:\\windows\\system32\\reg.exe";
const std::string kEnvironmentKey = "HKCU\\Environment";

}  // namespace

// C:\bin becomes "PATH"="C:\\bin" and a line feed.
std::string PathLine(const std::string &value) {
  std::string line = "\"PATH\"=\"";
  for (char c : value) {
    if (c == '\\' || c == '"') line += '\\';
    line += c;
  }
  return line + "\"\n";
}

void UserPath::Seed(const std::string &value) {
  if (!TestingWindows()) {
    home.Seed(SeededAs(value));
    return;
  }
  // /f overwrites an existing value without a prompt, so seeding twice works.
  RunResult run = RunProgram(
      kReg, {"add", kEnvironmentKey, "/v", "PATH", "/t", "REG_SZ", "/d", value, "/f"}, {});
  if (run.status != 0) throw std::runtime_error("reg add failed: " + run.err);
}

std::string UserPath::Stored() const {
  if (!TestingWindows()) return ReadFileBytes(home.file.string());
  RunResult run = RunProgram(kReg, {"query", kEnvironmentKey, "/v", "PATH"}, {});
  // "    PATH    REG_SZ    C:\bin", the data left out when empty.
  const std::string name = "    PATH    ";
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.starts_with(name)) continue;
    size_t type_end = line.find(' ', name.size());
    // With REG_SZ the type starts at 12 and ends at 18, so the data starts at 22, past four
    // blanks. If nothing follows the type, find gives npos and the minimum makes data_start the
    // line's size: the data is empty, and substr stays in range.
    size_t data_start = std::min(type_end, line.size() - 4) + 4;
    return line.substr(name.size(), type_end - name.size()) + "|" + line.substr(data_start);
  }
  return "none";
}

std::string UserPath::SeededAs(const std::string &value) const {
  return TestingWindows() ? "REG_SZ|" + value : kHeader + PathLine(value);
}

LockHolder::LockHolder(const Home &home, int let_go_after_seconds) {
  std::string seconds = std::to_string(let_go_after_seconds);
  std::vector<std::string> command;
  if (TestingWindows()) {
    command = WineCommand({WindowsTestHelper("lock_holder.exe")});
    if (let_go_after_seconds > 0) command.push_back(seconds);
  } else {
    // --close: the lock stays with flock itself, not with the shell it
    // starts, so that killing flock frees it.
    std::string hold = let_go_after_seconds > 0 ? "sleep " + seconds : "exec cat >/dev/null";
    // flock runs the shell only after taking the lock, so "held" is never said too early.
    command = {"/usr/bin/flock", "--close", (home.folder / "registry.lock").string(),
               "/bin/sh", "-c", "echo held; " + hold};
  }
  Start(std::move(command));
}

LockHolder::LockHolder(const std::string &picture, int let_go_after_seconds, bool unshared) {
  std::string seconds = std::to_string(let_go_after_seconds);
  std::vector<std::string> command;
  if (TestingWindows()) {
    command = WineCommand({WindowsTestHelper("lock_holder.exe"),
                           unshared ? "--unshared" : "--picture", WindowsPath(picture)});
    if (let_go_after_seconds > 0) command.push_back(seconds);
  } else {
    std::string hold = let_go_after_seconds > 0 ? "sleep " + seconds : "exec cat >/dev/null";
    command = {"/usr/bin/flock", "--close", picture, "/bin/sh", "-c", "echo held; " + hold};
  }
  Start(std::move(command));
}

void LockHolder::Start(std::vector<std::string> command) {
  int in[2];
  int out[2];
  // Close-on-exec keeps in[1] out of the holder; with its own copy of the writing end, cat would
  // never see the end of its input.
  if (pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    throw std::runtime_error("no pipe");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<char *> argv;
  for (auto &word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  // In the test's own environment: Wine finds its prefix there.
  int failed = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  // Must come before the reading below: while this copy is open, a holder that ends silently would
  // give no end of file.
  close(out[1]);
  to_holder_ = in[1];
  if (failed != 0) {
    pid_ = -1;
    close(out[0]);
    return;
  }
  // Its first line says that it holds the lock; an end before it, that it
  // does not.
  std::string said;
  char c;
  while (said.size() < 100 && read(out[0], &c, 1) == 1 && c != '\n') said += c;
  close(out[0]);
  holding_ = said == "held" || said == "held\r";
}

LockHolder::~LockHolder() {
  // Before waitpid, since cat ends only when its input closes; a timed holder sleeps on, and is
  // waited for.
  close(to_holder_);
  if (pid_ > 0) waitpid(pid_, nullptr, 0);
}

void LockHolder::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  // Keeps the destructor from waiting again for a process already reaped.
  pid_ = -1;
}
