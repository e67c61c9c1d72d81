// Starts a Windows program for the process tests, the way run.cpp starts a
// Linux one: with a command line and environment of the test's choosing.
// Wine gives a program started from Linux its own TEMP and APPDATA whatever
// the Linux environment says, so the test hands both over in a request file
// in UTF-8:
//
//   line 1            the whole command line, program path first
//   further lines     NAME=VALUE, the variables the test sets
//
// The program gets this launcher's environment without TEMP, TMP and
// APPDATA, plus the test's variables; it inherits the standard handles and
// the working folder, and its exit code becomes the launcher's. Texts go to
// the program in UTF-16, so that names beyond ASCII arrive whole whatever
// this launcher's code page is.
//
//   launcher.exe REQUEST_FILE
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <map>
#include <string>

namespace {

// Names compared without case, as Windows compares variable names.
struct NoCase {
  bool operator()(const std::wstring &a, const std::wstring &b) const {
    return _wcsicmp(a.c_str(), b.c_str()) < 0;
  }
};
using Environment = std::map<std::wstring, std::wstring, NoCase>;

Environment OwnEnvironment() {
  Environment variables;
  wchar_t *block = GetEnvironmentStringsW();
  for (const wchar_t *entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
    // Entries such as "=C:=C:\" name drive folders; they are kept.
    const wchar_t *equals = wcschr(entry + 1, L'=');
    if (equals == nullptr) continue;
    variables[std::wstring(entry, equals)] = equals + 1;
  }
  FreeEnvironmentStringsW(block);
  return variables;
}

std::wstring Block(const Environment &variables) {
  std::wstring block;
  for (const auto &[name, value] : variables) block += name + L"=" + value + L'\0';
  block += L'\0';
  return block;
}

std::wstring Wide(const std::string &utf8) {
  int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                 nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                      size);
  return wide;
}

bool ReadLine(FILE *file, std::string &line) {
  line.clear();
  int c;
  while ((c = fgetc(file)) != EOF && c != '\n') line += static_cast<char>(c);
  return c != EOF || !line.empty();
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: launcher REQUEST_FILE\n");
    return 125;
  }
  FILE *request = fopen(argv[1], "rb");
  if (request == nullptr) {
    fprintf(stderr, "launcher: cannot open %s\n", argv[1]);
    return 125;
  }
  std::string command_line;
  ReadLine(request, command_line);
  Environment variables = OwnEnvironment();
  for (const wchar_t *name : {L"TEMP", L"TMP", L"APPDATA"}) variables.erase(name);
  std::string line;
  while (ReadLine(request, line)) {
    size_t equals = line.find('=');
    if (equals != std::string::npos) {
      variables[Wide(line.substr(0, equals))] = Wide(line.substr(equals + 1));
    }
  }
  fclose(request);

  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process = {};
  std::wstring command = Wide(command_line);
  std::wstring block = Block(variables);
  // Wine, with many processes starting at once, now and then fails to start
  // one (ERROR_INTERNAL_ERROR) before it has run at all; such a start is
  // tried again.
  bool started = false;
  DWORD error = 0;
  for (int attempt = 0; attempt < 5 && !started; attempt++) {
    if (attempt > 0) Sleep(200);
    started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                             CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &startup,
                             &process) != 0;
    if (!started) error = GetLastError();
    if (!started && error != ERROR_INTERNAL_ERROR) break;
  }
  if (!started) {
    fprintf(stderr, "launcher: cannot start %s (error %lu)\n", command_line.c_str(), error);
    return 125;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 125;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}
