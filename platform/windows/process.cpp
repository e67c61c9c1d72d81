// Process and paths: the command line, the executable, the environment
// folders.
#define PLAT_WIN32_IMPLEMENTATION
#include "platform.h"
#include "internal.h"

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

// ---------------------------------------------------------------- paths

bool PlatIsLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte) != 0; }

// ---------------------------------------------------------------- process

const char *PlatCommandLine() { return GetCommandLineA(); }

// Read in UTF-16 at full length (a program in a folder deeper than
// MAX_PATH has a longer path), without a "\\?\" prefix, in the code page.
int PlatExecutablePath(char *buffer, int size) {
  if (size <= 0) return 0;
  // The longest path Windows has, 32,767 characters, and the terminator.
  std::wstring wide(32768, L'\0');
  DWORD length = GetModuleFileNameW(nullptr, wide.data(), DWORD(wide.size()));
  if (length == 0 || length >= wide.size()) return 0;
  wide.resize(length);
  std::string path = plat_windows::PlainPath(wide);
  if (path.empty()) return 0;
  // As GetModuleFileNameA: size when it does not fit.
  if (path.size() >= size_t(size)) return size;
  memcpy(buffer, path.c_str(), path.size() + 1);
  return int(path.size());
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

// A job object of its own that limits the commit of each process in it.
// The process stays in it until it ends (the handle is never closed, so
// the job lives as long). A process that is already in a job (a build
// service's, a terminal's) joins this one nested in it from Windows 8 on;
// where that fails (Windows 7, a job that allows no nesting), the run goes
// on without the limit rather than fail: the limit is a second line behind
// the picture limits, not a condition of the work. A 32-bit process can't
// address more than 4 GB: a larger limit is no limit.
void PlatLimitMemory(uint64_t bytes) {
  if (!kPlatCanLimitMemory || bytes > SIZE_MAX) return;
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limit = {};
  limit.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY;
  limit.ProcessMemoryLimit = static_cast<SIZE_T>(bytes);
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limit,
                               sizeof limit) ||
      !AssignProcessToJobObject(job, GetCurrentProcess())) {
    CloseHandle(job);
  }
}
