// Holds Kelvardin's registry lock, the named mutex of the Windows platform,
// for the lock cases of the process tests (tests/programs/kelvardin.h):
// takes it, writes the line "held" to standard output, and keeps it until
// its standard input ends (or, given a number, for that many seconds),
// then lets go. Killed while holding it, it leaves the mutex abandoned.
// Status 0 after letting go, 2 when the mutex could not be had in 30
// seconds.
//
//   lock_holder.exe [SECONDS]
// platform.h declares WinMain in its own words; <windows.h> has its own.
#define PLAT_WIN32_IMPLEMENTATION
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "internal.h"

int main(int argc, char **argv) {
  if (argc > 2) {
    fprintf(stderr, "usage: lock_holder [SECONDS]\n");
    return 2;
  }
  HANDLE mutex = CreateMutexW(nullptr, FALSE, plat_windows::kRegistryMutexName);
  if (mutex == nullptr) return 2;
  DWORD waited = WaitForSingleObject(mutex, 30000);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) return 2;
  printf("held\n");
  fflush(stdout);
  if (argc == 2) {
    Sleep(static_cast<DWORD>(strtoul(argv[1], nullptr, 10) * 1000));
  } else {
    while (getchar() != EOF) {
    }
  }
  ReleaseMutex(mutex);
  return 0;
}
