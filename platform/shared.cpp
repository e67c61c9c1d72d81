// The part of the platform layer that every platform shares: the calls that
// go through the swappable system-call table, and boxes written as text.
#include <cstring>

#include "platform.h"

void PlatShowBox(const char *text, const char *caption, PlatBoxKind kind) {
  PlatCalls().show_box(text, caption, kind);
}

PlatRegResult PlatRegWrite(PlatRegRoot root, const char *key, const char *name,
                           uint32_t type, const void *data, uint32_t size) {
  return PlatCalls().reg_set(root, key, name, type, data, size);
}

void PlatWriteBoxText(FILE *stream, const char *text, const char *caption,
                      PlatBoxKind kind) {
  size_t length = strlen(text);
  bool needs_newline = length == 0 || text[length - 1] != '\n';
  fprintf(stream, "%s: %s%s%s", caption, kind == kWarningBox ? "warning: " : "",
          text, needs_newline ? "\n" : "");
  fflush(stream);
}
