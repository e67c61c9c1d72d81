#include "run.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "wine.h"

extern char **environ;

namespace fs = std::filesystem;

namespace {

const std::string kTime = "/usr/bin/time";  // GNU time (package time)

bool IsWindowsProgram(const std::string &program) {
  return TestingWindows() && (program == TARNEX_EXE || program == KELVARDIN_EXE ||
                              program.ends_with(".exe") || program.ends_with(".com"));
}

// Starts command[0] with command as its argument vector, in env (completed
// as RunProgram says), and waits for it. windows: command[0] is the program
// whose ProgramFile runs through Wine, with the rest as its arguments.
RunResult RunOnce(const std::vector<std::string> &command,
                  const std::map<std::string, std::string> &env,
                  const std::string &working_folder, bool windows) {
  // Opened here before the program starts, so that one run as another
  // user needs no rights to this folder.
  TempFolder capture;
  std::string err_path = capture / "stderr";
  std::string out_path = capture / "stdout";

  std::vector<std::string> env_strings;
  if (env.find("PATH") == env.end()) {
    const char *path = getenv("PATH");
    env_strings.push_back(std::string("PATH=") + (path ? path : "/usr/bin:/bin"));
  }
  // In a sanitizer build LeakSanitizer checks every run at its exit: the
  // programs keep their start-up strings where they can be reached until
  // then, and release everything else.
  if (env.find("ASAN_OPTIONS") == env.end()) {
    env_strings.push_back("ASAN_OPTIONS=detect_leaks=1");
  }
  for (const auto &[name, value] : env) env_strings.push_back(name + "=" + value);

  // The Windows Tarnex runs through Wine, in the test's own environment;
  // the launcher gives it the command line and variables of the test.
  std::vector<std::string> words = command;
  if (windows) {
    std::vector<std::string> args(command.begin() + 1, command.end());
    words = WindowsCommand(ProgramFile(command[0]), args, env,
                           capture.path().string());
  }
  // A Linux program runs under GNU time, which forks, executes it and writes
  // its own peak resident size and CPU time to usage_path. The rusage of a
  // child started from here would not be the program's: posix_spawn shares
  // this process's memory until the exec, whose peak the kernel carries
  // over into the child's ru_maxrss, and a forked child starts at this
  // process's size; either is hundreds of MB under the sanitizers. GNU
  // time's own fork starts at its own 2 MB, and it passes the standard
  // streams, the exit status and 128 + the number of a killing signal
  // through as the program gave them.
  std::string usage_path = capture / "usage";
  if (!windows) {
    words.insert(words.begin(), {kTime, "-q", "-f", "%M %U %S", "-o", usage_path, "--"});
  }
  std::vector<char *> argv;
  for (auto &word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<char *> envp;
  for (auto &entry : env_strings) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!working_folder.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str());
  }
  pid_t pid;
  int failed = windows ? posix_spawnp(&pid, argv[0], &actions, nullptr,
                                      argv.data(), environ)
                       : posix_spawn(&pid, argv[0], &actions, nullptr,
                                     argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error("cannot start " + words[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  RunResult result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.err = ReadFileBytes(err_path);
  result.out = ReadFileBytes(out_path);
  result.peak_kb = -1;
  result.cpu_seconds = -1;
  if (!windows) {
    if (result.err.starts_with(kTime + ": cannot run ")) {
      throw std::runtime_error("cannot start " + command[0]);
    }
    double user = 0, system = 0;
    if (sscanf(ReadFileBytes(usage_path).c_str(), "%ld %lf %lf", &result.peak_kb, &user,
               &system) != 3) {
      throw std::runtime_error(kTime + " gave no figures for " + command[0]);
    }
    result.cpu_seconds = user + system;
  }
  return result;
}

// Under Wine, with many Tarnex.exe runs at once, a run now and then ends
// with status 1 and says nothing at all, which Tarnex itself never does
// (every status 1 of its own comes with a box), or with Wine's own word on
// standard output that it could not start the program ("Application could
// not be started, ..." then "ShellExecuteEx failed: Internal error."). Such
// a run is made again, twice at the most, and noted in the test's log; any
// other run counts as it is. Other programs, such as Kelvardin, end with a
// silent status 1 of their own, and count as they are.
bool NotStartedUnderWine(const RunResult &result) {
  return result.status == 1 && result.err.empty() &&
         (result.out.empty() || result.out.find("ShellExecuteEx failed") != std::string::npos);
}

// Wine's own Linux process for a Windows program, as it exits after the
// program's exit status is recorded, now and then trips the C library's
// check of its loaded objects (glibc 2.36's _dl_fini, while another of Wine's
// threads changes that list). The line is Wine's, not the
// program's; it is taken out of standard error and noted in the test's log.
void DropWineExitRace(RunResult &result) {
  const std::string line =
      "Inconsistency detected by ld.so: dl-fini.c: 87: _dl_fini: "
      "Assertion `ns != LM_ID_BASE || i == nloaded' failed!\n";
  size_t at = result.err.find(line);
  if (at == std::string::npos) return;
  result.err.erase(at, line.size());
  fprintf(stderr, "note: Wine's process tripped ld.so's check at its exit; line dropped\n");
}

RunResult Run(const std::vector<std::string> &command,
              const std::map<std::string, std::string> &env,
              const std::string &working_folder, bool windows) {
  RunResult result = RunOnce(command, env, working_folder, windows);
  if (windows) DropWineExitRace(result);
  bool tarnex = windows && fs::path(ProgramFile(command[0])).filename() == "Tarnex.exe";
  for (int again = 0; again < 2 && tarnex && NotStartedUnderWine(result); again++) {
    fprintf(stderr, "note: %s ended with status 1 under Wine, not started (%s); run again\n",
            command[0].c_str(), result.out.empty() ? "it said nothing" : "Wine said so");
    result = RunOnce(command, env, working_folder, windows);
    DropWineExitRace(result);
  }
  return result;
}

// prefix, then program and its arguments: an argument vector.
std::vector<std::string> Command(std::vector<std::string> prefix,
                                 const std::string &program,
                                 const std::vector<std::string> &args) {
  prefix.push_back(program);
  prefix.insert(prefix.end(), args.begin(), args.end());
  return prefix;
}

}  // namespace

std::string Output(const RunResult &run) {
  // Enough to read; a run that wrote pictures to standard output is cut.
  constexpr size_t kShown = 4096;
  std::string text;
  for (const auto &[name, said] : {std::pair{"standard output", &run.out},
                                   std::pair{"standard error", &run.err}}) {
    if (!text.empty()) text += '\n';
    text.append(name).append(": \"").append(*said, 0, kShown).append("\"");
    if (said->size() > kShown) text.append(" (" + std::to_string(said->size()) + " bytes)");
  }
  return text;
}

RunResult RunProgram(const std::string &program,
                     const std::vector<std::string> &args,
                     const std::map<std::string, std::string> &env,
                     const std::string &working_folder) {
  return Run(Command({}, program, args), env, working_folder, IsWindowsProgram(program));
}

RunResult RunLinuxProgram(const std::string &program,
                          const std::vector<std::string> &args,
                          const std::map<std::string, std::string> &env,
                          const std::string &working_folder) {
  return Run(Command({}, program, args), env, working_folder, false);
}

const SpareUser &Spare() {
  static const SpareUser user = [] {
    unsigned id = 61000;
    while (getpwuid(id) != nullptr || getgrgid(id) != nullptr) id++;
    return SpareUser{id, id};
  }();
  return user;
}

namespace {

std::vector<std::string> SetprivTo(const SpareUser &user) {
  return {"/usr/bin/setpriv", "--reuid=" + std::to_string(user.uid),
          "--regid=" + std::to_string(user.gid), "--clear-groups", "--"};
}

}  // namespace

bool CanRunAsOtherUser() {
  // Root, on a system where a user without an account can start a program
  // at all: not where the root folder itself is closed to others (a chroot
  // made in a private temporary folder).
  static const bool can = geteuid() == 0 &&
                          Run(Command(SetprivTo(Spare()), "/bin/true", {}), {}, "",
                              false).status == 0;
  return can;
}

void GiveTo(const std::string &path, const SpareUser &user) {
  if (lchown(path.c_str(), user.uid, user.gid) != 0) {
    throw std::runtime_error("cannot give away " + path);
  }
  if (!fs::is_directory(fs::symlink_status(path))) return;
  for (const auto &entry : fs::recursive_directory_iterator(path)) {
    if (lchown(entry.path().c_str(), user.uid, user.gid) != 0) {
      throw std::runtime_error("cannot give away " + entry.path().string());
    }
  }
}

RunResult RunProgramAs(const SpareUser &user, const std::string &program,
                       const std::vector<std::string> &args,
                       const std::map<std::string, std::string> &env,
                       const std::string &working_folder) {
  // setpriv changes the ids and then executes the program itself, in the
  // same process: status and peak size are the program's.
  return Run(Command(SetprivTo(user), program, args), env, working_folder, false);
}

std::string CommandName(const std::string &program) {
  return IsWindowsProgram(program) ? WindowsPath(ProgramFile(program)) : program;
}

std::string ProgramFile(const std::string &program) {
  if (!TestingWindows()) return program;
  if (program == TARNEX_EXE) return WindowsTarnexExe();
  if (program == KELVARDIN_EXE) return WindowsKelvardinExe();
  return program;
}

std::string NativePath(const std::string &path) {
  return TestingWindows() ? WindowsPath(path) : path;
}

std::string MakeDeepFolder(const std::string &top, size_t length) {
  const std::string level = "folder-" + std::string(43, 'd');  // 50 characters
  std::string folder = top;
  while (NativePath(folder).size() < length) folder += "/" + level;
  fs::create_directories(folder);
  return folder;
}

std::string ReadTextFile(const std::string &path) {
  std::string text = ReadFileBytes(path);
  if (!TestingWindows()) return text;
  std::string lines;
  for (size_t i = 0; i < text.size(); i++) {
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lines += text[i];
  }
  return lines;
}

std::string CopyOfTarnex(const std::string &folder) {
  fs::path program = ProgramFile(TARNEX_EXE);
  fs::path beside = program.parent_path();
  fs::create_directories(folder);
  fs::copy_file(program, fs::path(folder) / program.filename());
  fs::copy(beside / "Help", fs::path(folder) / "Help", fs::copy_options::recursive);
  if (fs::exists(beside / "FreeImage.dll")) {
    fs::copy_file(beside / "FreeImage.dll", fs::path(folder) / "FreeImage.dll");
  }
  return (fs::path(folder) / program.filename()).string();
}

bool MakeSocketFile(const std::string &path) {
  fs::path name = fs::path(path).filename();
  int folder = open(fs::path(path).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  // Through the open folder: the address holds 108 bytes at most.
  std::string at = "/proc/self/fd/" + std::to_string(folder) + "/" + name.string();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  bool made = listener >= 0 && at.size() < sizeof address.sun_path;
  if (made) {
    at.copy(address.sun_path, at.size());
    made = bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
  }
  if (listener >= 0) close(listener);
  close(folder);
  return made;
}
