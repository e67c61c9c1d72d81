// Runs the built programs as a user would, in an environment of the test's
// choosing, and reads back what they said.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct RunResult {
  int status;         // exit status, or 128 + signal number
  std::string err;    // standard error: where the message boxes go
  std::string out;
  long peak_kb;       // peak resident size of the program, in KB
};

// Starts program with args after its own path. The environment is exactly
// env, plus PATH from the test's own environment unless env sets it, and
// ASAN_OPTIONS=detect_leaks=0 unless env sets ASAN_OPTIONS.
RunResult RunProgram(const std::string &program,
                     const std::vector<std::string> &args,
                     const std::map<std::string, std::string> &env,
                     const std::string &working_folder = "");

// A user and group id that no account or group has, for the cases that
// must run without root's rights: CI runs the tests as root.
struct SpareUser {
  unsigned uid;
  unsigned gid;
};
const SpareUser &Spare();

// True when the tests may run a program as another user (they run as root).
bool CanRunAsOtherUser();

// Gives path, and everything below a folder, to user.
void GiveTo(const std::string &path, const SpareUser &user);

// RunProgram as user, with that uid and gid and no supplementary groups,
// through setpriv (util-linux). Only when CanRunAsOtherUser().
RunResult RunProgramAs(const SpareUser &user, const std::string &program,
                       const std::vector<std::string> &args,
                       const std::map<std::string, std::string> &env,
                       const std::string &working_folder = "");

// A fresh folder below the system temp folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder &) = delete;
  TempFolder &operator=(const TempFolder &) = delete;
  const std::filesystem::path &path() const { return path_; }
  std::string operator/(const std::string &name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

std::string ReadFileBytes(const std::string &path);
void WriteFileBytes(const std::string &path, const std::string &bytes);
