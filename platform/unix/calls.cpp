// The swappable system-call table with the real calls.
#include "platform.h"
#include "filecalls.h"
#include "internal.h"

#include <cstdio>
#include <ctime>

namespace {

// Builds the one table through which the platform layer reaches the clock, renaming, registry
// writes, boxes and file calls.
time_t CurrentTime() { return time(nullptr); }

void BoxAsText(const char *text, const char *caption, PlatBoxKind kind) {
  PlatWriteBoxText(PlatBoxStream(kind), text, caption, kind);
}

}  // namespace

PlatSystemCalls &PlatCalls() {
  // Built on the first call and returned by reference, so a changed entry stays changed for later
  // callers. WithFileCalls adds the file entries to those named here.
  static PlatSystemCalls calls = plat::WithFileCalls({.now = CurrentTime,
                                                      .rename_file = rename,
                                                      .write_file = fwrite,
                                                      .reg_set = plat_unix::StoreSet,
                                                      .show_box = BoxAsText,
                                                      .set_mode = plat_unix::SetMode,
                                                      .set_owner = plat_unix::SetOwner});
  return calls;
}
