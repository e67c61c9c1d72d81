// Process and paths: the command line, the executable, the environment
// folders.
#include "platform.h"
#include "ascii.h"
#include "internal.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

// ---------------------------------------------------------------- paths

bool PlatIsLeadByte(unsigned char) { return false; }

// ---------------------------------------------------------------- process

namespace {

std::string command_line_text;

}  // namespace

namespace plat_unix {

const char *NonEmptyEnv(const char *name) {
  const char *value = getenv(name);
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

std::string ConfigFolder() {
  if (const char *config = NonEmptyEnv("XDG_CONFIG_HOME")) return config;
  if (const char *home = NonEmptyEnv("HOME")) return std::string(home) + "/.config";
  return "";
}

}  // namespace plat_unix

using plat_unix::NonEmptyEnv;

char *PlatJoinArgv(int argc, const char *const *argv) {
  std::string line;
  for (int i = 0; i < argc; i++) {
    const char *arg = argv[i];
    if (i > 0) line += ' ';
    bool quote = arg[0] == '\0' || arg[0] == '"';
    for (const char *p = arg; *p != '\0' && !quote; p++) {
      quote = IsCommandLineBlank(*p);
    }
    if (!quote) {
      line += arg;
      continue;
    }
    line += '"';
    for (const char *p = arg; *p != '\0'; p++) {
      if (*p == '"') line += '"';
      line += *p;
    }
    line += '"';
  }
  return strdup(line.c_str());
}

void PlatSetCommandLine(const char *command_line) {
  command_line_text = command_line;
}

const char *PlatCommandLine() { return command_line_text.c_str(); }

int PlatExecutablePath(char *buffer, int size) {
  if (size <= 0) return -1;
  ssize_t length = readlink("/proc/self/exe", buffer, static_cast<size_t>(size));
  if (length <= 0) return -1;
  if (length >= size) {  // cut, as GetModuleFileNameA does
    buffer[size - 1] = '\0';
    return size;
  }
  buffer[length] = '\0';
  return static_cast<int>(length);
}

uint32_t PlatProcessId() { return static_cast<uint32_t>(getpid()); }

const char *PlatDataFolderBase() {
  if (const char *appdata = NonEmptyEnv("APPDATA")) return appdata;
  static std::string config;
  config = plat_unix::ConfigFolder();
  return config.empty() ? nullptr : config.c_str();
}

const char *PlatTempFolder() {
  if (const char *temp = NonEmptyEnv("TEMP")) return temp;
  if (const char *tmpdir = NonEmptyEnv("TMPDIR")) return tmpdir;
  return "/tmp";
}

// RLIMIT_AS rather than RLIMIT_DATA: it counts every mapping, so nothing
// that a library maps (or reserves) escapes it. Only the soft limit is
// lowered, and only when the user's own is higher: the hard limit stays, so
// that a lower limit of the user's holds as it was.
void PlatLimitMemory(uint64_t bytes) {
  if (!kPlatCanLimitMemory) return;
  rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0) return;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= bytes) return;
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  setrlimit(RLIMIT_AS, &limit);
}
