// Starts a Windows program for the process tests, the way run.cpp starts a
// Linux one: with a command line and environment of the test's choosing.
// Wine gives a program started from Linux its own TEMP and APPDATA whatever
// the Linux environment says, so the test hands both over in a request file:
//
//   line 1            the whole command line, program path first
//   further lines     NAME=VALUE, the variables the test sets
//
// The program gets this launcher's environment without TEMP, TMP and
// APPDATA, plus the test's variables; it inherits the standard handles and
// the working folder, and its exit code becomes the launcher's.
//
//   launcher.exe REQUEST_FILE
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

// Names compared without case, as Windows compares variable names.
struct NoCase {
  bool operator()(const std::string &a, const std::string &b) const {
    return _stricmp(a.c_str(), b.c_str()) < 0;
  }
};
using Environment = std::map<std::string, std::string, NoCase>;

Environment OwnEnvironment() {
  Environment variables;
  char *block = GetEnvironmentStringsA();
  for (const char *entry = block; *entry != '\0'; entry += strlen(entry) + 1) {
    // Entries such as "=C:=C:\" name drive folders; they are kept.
    const char *equals = strchr(entry + 1, '=');
    if (equals == nullptr) continue;
    variables[std::string(entry, equals)] = equals + 1;
  }
  FreeEnvironmentStringsA(block);
  return variables;
}

std::string Block(const Environment &variables) {
  std::string block;
  for (const auto &[name, value] : variables) block += name + "=" + value + '\0';
  block += '\0';
  return block;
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
  for (const char *name : {"TEMP", "TMP", "APPDATA"}) variables.erase(name);
  std::string line;
  while (ReadLine(request, line)) {
    size_t equals = line.find('=');
    if (equals != std::string::npos) {
      variables[line.substr(0, equals)] = line.substr(equals + 1);
    }
  }
  fclose(request);

  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process = {};
  std::string block = Block(variables);
  if (!CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0,
                      block.data(), nullptr, &startup, &process)) {
    fprintf(stderr, "launcher: cannot start %s (error %lu)\n", command_line.c_str(),
            GetLastError());
    return 125;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 125;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}
