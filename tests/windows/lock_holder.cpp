// Holds Kelvardin's registry lock, the named mutex of the Windows platform,
// for the lock cases of the process tests (tests/programs/kelvardin.h):
// takes it, writes the line "held" to standard output, and keeps it until
// its standard input ends (or, given a number, for that many seconds),
// then lets go. Killed while holding it, it leaves the mutex abandoned.
// Status 0 after letting go, 2 when the mutex could not be had in 30
// seconds.
//
//   lock_holder.exe [SECONDS]
//   lock_holder.exe --picture PATH [SECONDS]   Tarnex's lock on a picture
//   lock_holder.exe --unshared PATH [SECONDS]  the file open, shared with none
// platform.h declares WinMain in its own words; <windows.h> has its own.
#define PLAT_WIN32_IMPLEMENTATION
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "internal.h"

namespace {

// Holds until the time is over, or without seconds, until standard input
// ends.
void Hold(const char *seconds) {
  printf("held\n");
  fflush(stdout);
  if (seconds != nullptr) {
    Sleep(static_cast<DWORD>(strtoul(seconds, nullptr, 10) * 1000));
  } else {
    while (getchar() != EOF) {
    }
  }
}

}  // namespace

int main(int argc, char **argv) {
  // With --picture PATH, Tarnex's lock on that picture (PlatLockFile).
  if (argc >= 3 && strcmp(argv[1], "--picture") == 0 && argc <= 4) {
    PlatFileLock *lock = nullptr;
    if (PlatLockFile(argv[2], &lock) != 0 || lock == nullptr) return 2;
    Hold(argc == 4 ? argv[3] : nullptr);
    PlatUnlockFile(lock);
    return 0;
  }
  // With --unshared PATH, the file held open with no sharing at all, as a
  // program that keeps its file to itself holds it: others' opens fail
  // with a sharing violation.
  if (argc >= 3 && strcmp(argv[1], "--unshared") == 0 && argc <= 4) {
    std::wstring path;
    if (!plat_windows::Widen(argv[2], strlen(argv[2]), &path)) return 2;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 2;
    Hold(argc == 4 ? argv[3] : nullptr);
    CloseHandle(file);
    return 0;
  }
  if (argc > 2) {
    fprintf(stderr,
            "usage: lock_holder [SECONDS] | lock_holder --picture|--unshared PATH [SECONDS]\n");
    return 2;
  }
  HANDLE mutex = CreateMutexW(nullptr, FALSE, plat_windows::kRegistryMutexName);
  if (mutex == nullptr) return 2;
  DWORD waited = WaitForSingleObject(mutex, 30000);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) return 2;
  Hold(argc == 2 ? argv[1] : nullptr);
  ReleaseMutex(mutex);
  return 0;
}
