// Tarnex.com, the console companion of Tarnex.exe, a GUI program that
// cmd.exe and PowerShell do not wait for. Both find a name typed at the
// prompt as ".com" before ".exe" (PATHEXT), and wait for a console program:
// this one starts Tarnex.exe from its own folder with the same command
// line, waits for it and ends with its exit status, so that "Tarnex ..."
// waits and sets %ERRORLEVEL% and $LASTEXITCODE. A console program named
// .com is a PE file like any other; only its name differs.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// The command line past the program's own name, which ends, as the
// runtime's rules have it, at the first blank outside double quotes.
const wchar_t *Arguments(const wchar_t *line) {
  bool quoted = false;
  for (; *line != L'\0'; line++) {
    if (*line == L'"') {
      quoted = !quoted;
    } else if (!quoted && (*line == L' ' || *line == L'\t')) {
      break;
    }
  }
  return line;
}

// Tarnex.exe in the folder of this program; empty when that can't be told.
std::wstring TarnexBeside() {
  std::wstring path(32768, L'\0');
  DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (length == 0 || length >= path.size()) return L"";
  path.resize(length);
  size_t separator = path.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return L"";
  return path.substr(0, separator + 1) + L"Tarnex.exe";
}

}  // namespace

int main() {
  std::wstring program = TarnexBeside();
  if (program.empty()) {
    fputs("Tarnex.com: couldn't find its own folder\n", stderr);
    return 1;
  }
  std::wstring command = L"\"" + program + L"\"" + Arguments(GetCommandLineW());
  // Tarnex.exe gets this console's standard handles, where a build that
  // writes its messages there (the tests') writes them.
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    fprintf(stderr, "Tarnex.com: couldn't start Tarnex.exe (error %lu)\n",
            static_cast<unsigned long>(GetLastError()));
    return 1;
  }
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  if (!GetExitCodeProcess(process.hProcess, &code)) code = 1;
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}
