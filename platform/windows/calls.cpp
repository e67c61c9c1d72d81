// The swappable system-call table with the real calls.
#define PLAT_WIN32_IMPLEMENTATION
#include "platform.h"
#include "filecalls.h"
#include "internal.h"

#include <windows.h>

#include <cstdio>
#include <ctime>

namespace {

time_t CurrentTime() { return time(nullptr); }

void MessageBoxOnly(const char *text, const char *caption, PlatBoxKind kind) {
  MessageBoxA(nullptr, text, caption,
              kind == kWarningBox ? MB_OK | MB_ICONWARNING : MB_OK);
}

}  // namespace

PlatSystemCalls &PlatCalls() {
  static PlatSystemCalls calls = {CurrentTime,
                                  plat_windows::ReplaceExisting,
                                  fwrite,
                                  plat_windows::RegistrySet,
                                  MessageBoxOnly,
                                  plat::OpenForReading,
                                  plat::IsRegularFile,
                                  plat::ReadSome,
                                  plat::SeekFile,
                                  plat::CreateExclusively,
                                  plat::WriteSome,
                                  plat::SyncFile,
                                  plat::CloseFile};
  return calls;
}
