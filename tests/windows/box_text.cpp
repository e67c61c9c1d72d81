// Linked into Windows test programs that run without anyone to answer a
// message box: their boxes are written in the Linux form instead (plain
// boxes to standard output, the others to standard error), so the tests read them as they read the
// Linux programs'. Nothing else changes; the real box is checked by scripts/test-windows.sh.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform.h"

namespace {

void BoxAsText(const char *text, const char *caption, PlatBoxKind kind) {
  PlatWriteBoxText(PlatBoxStream(kind), text, caption, kind);
}

// Binary mode: a box ends in "\n" as on Linux, not in the "\r\n" that the
// runtime's text mode would write.
const bool boxes_on_stderr = [] {
  _setmode(_fileno(stderr), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  PlatCalls().show_box = BoxAsText;
  return true;
}();

}  // namespace
