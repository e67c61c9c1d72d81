// The process tests against the Windows Tarnex.exe or Kelvardin.exe under
// Wine. The same test binary runs them: when the environment names a Windows
// program, RunProgram starts it in place of the Linux one (and any program
// whose name ends in ".exe" or ".com", such as a copy of it or Tarnex.com) through Wine and the
// Windows launcher (tests/windows/launcher.cpp), which gives the program the
// test's command line and environment. Variables:
//
//   TARNEX_WINDOWS_EXE     Tarnex.exe, built with its boxes on standard error
//   KELVARDIN_WINDOWS_EXE  Kelvardin.exe, built the same way
//   WINDOWS_LAUNCHER       launcher.exe of the same build; the other helpers
//                          of the tests (tests/windows/) lie beside it
//   WINE                   the wine program (default: "wine", looked up on
//                          PATH)
//
// Linux paths reach the Windows program through Wine's drive Z:, which maps
// the Linux root folder.
#pragma once

#include <map>
#include <string>
#include <vector>

// True when the tests run against a Windows program: Tarnex.exe or
// Kelvardin.exe.
bool TestingWindows();

// A Linux path as the Windows program sees it: "/tmp/a/b" is "Z:\tmp\a\b".
std::string WindowsPath(const std::string &path);

// The process to start for a run of the Windows program exe: wine, the
// launcher and a request file written into request_folder. The command line
// begins with the Windows path of exe, the words joined as the Linux entry
// joins argv; the environment holds the test's variables with Linux paths
// made Windows paths. PATH is left out: Windows keeps its own. A program
// whose Windows path is 260 characters or more, which Wine's CreateProcess
// cannot start, is started by wine directly, the variables set by env(1).
std::vector<std::string> WindowsCommand(
    const std::string &exe, const std::vector<std::string> &args,
    const std::map<std::string, std::string> &env,
    const std::string &request_folder);

// True when exe is a 32-bit Windows program (its PE header names i386).
bool Is32BitWindowsProgram(const std::string &exe);

// The paths of the Windows Tarnex.exe and Kelvardin.exe under test, as Linux
// names them.
std::string WindowsTarnexExe();
std::string WindowsKelvardinExe();

// The Linux path of a helper program of the Windows build under test, such
// as "lock_holder.exe".
std::string WindowsTestHelper(const std::string &name);

// The wine program and the words after it, to start a Windows program
// directly, without the launcher.
std::vector<std::string> WineCommand(const std::vector<std::string> &words);
