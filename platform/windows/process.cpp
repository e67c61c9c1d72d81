// Process and paths: the command line, the executable, the environment
// folders.
#define PLAT_WIN32_IMPLEMENTATION
#include "platform.h"

#include <windows.h>

#include <cstdlib>

// ---------------------------------------------------------------- paths

bool PlatIsLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte) != 0; }

// ---------------------------------------------------------------- process

const char *PlatCommandLine() { return GetCommandLineA(); }

int PlatExecutablePath(char *buffer, int size) {
  if (size <= 0) return 0;
  return static_cast<int>(
      GetModuleFileNameA(nullptr, buffer, static_cast<DWORD>(size)));
}

uint32_t PlatProcessId() { return GetCurrentProcessId(); }

namespace {

// The runtime's getenv ignores the case of the name, as Windows does.
const char *NonEmptyEnv(const char *name) {
  const char *value = getenv(name);
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

}  // namespace

const char *PlatDataFolderBase() { return NonEmptyEnv("AppData"); }

const char *PlatTempFolder() {
  const char *temp = NonEmptyEnv("TEMP");
  return temp != nullptr ? temp : "C:\\temp";
}

