// Runs the built programs as a user would, in an environment of the test's
// choosing, and reads back what they said.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tempfolder.h"

struct RunResult {
  int status;         // exit status, or 128 + signal number
  std::string err;    // standard error: where the message boxes go
  std::string out;
  // The program's own peak resident size in KB and its CPU time (user and
  // system) in seconds; -1 for the Windows Tarnex, whose figures under Wine
  // would be Wine's.
  long peak_kb;
  double cpu_seconds;
};

// What run wrote, its first 4 KB of each, for the message of a failing
// assertion on its status: EXPECT_EQ(run.status, 0) << Output(run).
std::string Output(const RunResult &run);

// Starts program with args after its own path; TARNEX_EXE and KELVARDIN_EXE
// may stand for the Windows Tarnex.exe and Kelvardin.exe (wine.h). The environment is exactly
// env, plus PATH from the test's own environment unless env sets it, and
// ASAN_OPTIONS=detect_leaks=1 unless env sets ASAN_OPTIONS.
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

// True when the tests may run a program as another user: they run as root,
// and a user without an account can start programs here.
bool CanRunAsOtherUser();

// Gives path, and everything below a folder, to user.
void GiveTo(const std::string &path, const SpareUser &user);

// RunProgram as user, with that uid and gid and no supplementary groups,
// through setpriv (util-linux). Only when CanRunAsOtherUser().
RunResult RunProgramAs(const SpareUser &user, const std::string &program,
                       const std::vector<std::string> &args,
                       const std::map<std::string, std::string> &env,
                       const std::string &working_folder = "");

// RunProgram, but always the Linux program, never the Windows Tarnex.
RunResult RunLinuxProgram(const std::string &program,
                          const std::vector<std::string> &args,
                          const std::map<std::string, std::string> &env,
                          const std::string &working_folder = "");

// How the command lines that RunProgram makes name program: its path as
// given, or for the Windows Tarnex (wine.h) its Windows path.
std::string CommandName(const std::string &program);

// A copy of the Tarnex under test in folder, made with the files it needs
// beside it (Help/, and FreeImage.dll on Windows). Returns its path.
std::string CopyOfTarnex(const std::string &folder);

// The file that runs for program: program, or the Windows Tarnex.exe or
// Kelvardin.exe.
std::string ProgramFile(const std::string &program);

// A Linux path as the programs under test name it (on Windows: "Z:\...").
std::string NativePath(const std::string &path);

// Makes folders below top, one in the other, until the last one's path as
// the program under test names it (NativePath) is at least length
// characters long: deeper than Windows' MAX_PATH of 260 for a length of
// 400. Returns the last folder's Linux path.
std::string MakeDeepFolder(const std::string &top, size_t length);

// A text file that the program under test wrote, with the CR LF line ends
// of a Windows program read as LF.
std::string ReadTextFile(const std::string &path);

// Leaves a Unix socket named path, as a server that ended without removing
// it does: a file that no program can open. Its path may be longer than a
// socket address holds. False when it could not be made.
bool MakeSocketFile(const std::string &path);
