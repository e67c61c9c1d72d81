#include "wine.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "platform.h"

namespace {

std::string Variable(const char *name, const char *fallback) {
  const char *value = getenv(name);
  if (value != nullptr && value[0] != '\0') return value;
  if (fallback != nullptr) return fallback;
  throw std::runtime_error(std::string(name) + " is not set");
}

}  // namespace

bool TestingWindows() {
  const char *exe = getenv("TARNEX_WINDOWS_EXE");
  return exe != nullptr && exe[0] != '\0';
}

std::string WindowsTarnexExe() { return Variable("TARNEX_WINDOWS_EXE", nullptr); }

std::string WindowsPath(const std::string &path) {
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
  std::vector<const char *> words{nullptr};
  std::string program = WindowsPath(exe);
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
  std::ofstream(request_path, std::ios::binary) << request;
  return {Variable("WINE", "wine"), Variable("WINDOWS_LAUNCHER", nullptr),
          WindowsPath(request_path)};
}
