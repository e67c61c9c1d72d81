/*
 * Builds the command lines that run Windows programs under Wine, from environment variables that
 * name those programs. WindowsCommand is the centre: it joins program and arguments into one line,
 * writes that line and the test's variables to a request file, and returns the words that start
 * the launcher on it. Nothing here starts a process: the caller runs the returned words, and the
 * request file has to stay until the launcher has read it.
 */
#include "wine.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "platform.h"

namespace {

// An empty variable counts as unset, as in TestingWindows. A null fallback makes the variable
// mandatory: without it the call throws.
std::string Variable(const char *name, const char *fallback) {
  const char *value = getenv(name);
  if (value != nullptr && value[0] != '\0') return value;
  if (fallback != nullptr) return fallback;
  throw std::runtime_error(std::string(name) + " is not set");
}

}  // namespace

bool TestingWindows() {
  for (const char *name : {"TARNEX_WINDOWS_EXE", "KELVARDIN_WINDOWS_EXE"}) {
    const char *exe = getenv(name);
    if (exe != nullptr && exe[0] != '\0') return true;
  }
  return false;
}

std::string WindowsTarnexExe() { return Variable("TARNEX_WINDOWS_EXE", nullptr); }

std::string WindowsKelvardinExe() { return Variable("KELVARDIN_WINDOWS_EXE", nullptr); }

std::string WindowsTestHelper(const std::string &name) {
  std::string launcher = Variable("WINDOWS_LAUNCHER", nullptr);
  // For "/b/launcher.exe" this keeps "/b/". Without a slash npos + 1 wraps to 0, so the name
  // stands alone.
  return launcher.substr(0, launcher.find_last_of('/') + 1) + name;
}

std::vector<std::string> WineCommand(const std::vector<std::string> &words) {
  std::vector<std::string> command{Variable("WINE", "wine")};
  command.insert(command.end(), words.begin(), words.end());
  return command;
}

std::string WindowsPath(const std::string &path) {
  // Environment values pass through here too, so a relative path or plain text must come back
  // unchanged.
  if (path.empty() || path[0] != '/') return path;
  std::string windows = "Z:" + path;
  for (char &c : windows) {
    if (c == '/') c = '\\';
  }
  return windows;
}

std::vector<std::string> WindowsCommand(
    const std::string &exe, const std::vector<std::string> &args,
    const std::map<std::string, std::string> &env,
    const std::string &request_folder) {
  std::string program = WindowsPath(exe);
  // Wine's CreateProcess takes no program path of MAX_PATH (260)
  // characters or more, so the launcher cannot start a program in a deeper
  // folder: wine starts it itself from its Linux path, with the test's
  // variables set for it by env(1) (Wine gives it its own TEMP and APPDATA
  // then).
  if (program.size() >= 260) {
    std::vector<std::string> command{"/usr/bin/env"};
    for (const auto &[name, value] : env) {
      if (name != "PATH") command.push_back(name + "=" + WindowsPath(value));
    }
    for (const std::string &word : WineCommand({exe})) command.push_back(word);
    command.insert(command.end(), args.begin(), args.end());
    return command;
  }
  std::vector<const char *> words{nullptr};
  words[0] = program.c_str();
  for (const std::string &arg : args) words.push_back(arg.c_str());
  char *joined = PlatJoinArgv(static_cast<int>(words.size()), words.data());
  std::string request = joined;
  free(joined);
  request += '\n';
  for (const auto &[name, value] : env) {
    if (name != "PATH") request += name + "=" + WindowsPath(value) + "\n";
  }
  std::string request_path = request_folder + "/request";
  // The unnamed stream closes at the end of this statement, so the whole request is on disk before
  // the command is returned.
  std::ofstream(request_path, std::ios::binary) << request;
  return WineCommand({Variable("WINDOWS_LAUNCHER", nullptr), WindowsPath(request_path)});
}

bool Is32BitWindowsProgram(const std::string &exe) {
  std::ifstream file(exe, std::ios::binary);
  unsigned char header[0x40] = {};
  file.read(reinterpret_cast<char *>(header), sizeof header);
  // The PE header's offset at 0x3c; its machine field follows "PE\0\0".
  uint32_t pe = header[0x3c] | header[0x3d] << 8 | header[0x3e] << 16 |
                static_cast<uint32_t>(header[0x3f]) << 24;
  unsigned char machine[2] = {};
  file.seekg(pe + 4);
  file.read(reinterpret_cast<char *>(machine), sizeof machine);
  constexpr unsigned kI386 = 0x14c;
  // A file too short for either read leaves the stream failed, which gives false whatever the
  // bytes hold.
  return file && (machine[0] | machine[1] << 8) == kI386;
}
