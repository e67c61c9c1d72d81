// The swappable system-call table with the real calls.
#include "platform.h"
#include "filecalls.h"
#include "internal.h"

#include <cstdio>
#include <ctime>

namespace {

time_t CurrentTime() { return time(nullptr); }

void BoxOnStandardError(const char *text, const char *caption,
                        PlatBoxKind kind) {
  PlatWriteBoxText(stderr, text, caption, kind);
}

}  // namespace

PlatSystemCalls &PlatCalls() {
  static PlatSystemCalls calls = {CurrentTime,
                                  rename,
                                  fwrite,
                                  plat_unix::StoreSet,
                                  BoxOnStandardError,
                                  plat::OpenForReading,
                                  plat::IsRegularFile,
                                  plat::ReadSome,
                                  plat::SeekFile,
                                  plat::CreateExclusively,
                                  plat::WriteSome,
                                  plat::SyncFile,
                                  plat::CloseFile,
                                  plat_unix::SetMode,
                                  plat_unix::SetOwner};
  return calls;
}
