// The swappable system-call table with the real calls.
#define PLAT_WIN32_IMPLEMENTATION
#include "platform.h"
#include "filecalls.h"
#include "internal.h"

#include <windows.h>

#include <cstdio>
#include <ctime>

namespace {

// Builds one table of system calls that PlatCalls hands out by reference, so a replaced entry
// redirects later calls made through it, such as PlatReplaceFile's.
time_t CurrentTime() { return time(nullptr); }

void MessageBoxOnly(const char *text, const char *caption, PlatBoxKind kind) {
  MessageBoxA(nullptr, text, caption,
              kind == kWarningBox ? MB_OK | MB_ICONWARNING : MB_OK);
}

}  // namespace

PlatSystemCalls &PlatCalls() {
  static PlatSystemCalls calls = plat::WithFileCalls({.now = CurrentTime,
                                                      .rename_file = plat_windows::ReplaceExisting,
                                                      .write_file = fwrite,
                                                      .reg_set = plat_windows::RegistrySet,
                                                      .show_box = MessageBoxOnly});
  return calls;
}
