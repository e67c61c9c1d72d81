// Message boxes, the fatal path and checked allocation.
#include "messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform.h"

namespace {

// Room for 499 characters, the terminator and the truncation marker's end.
constexpr int kMessageLimit = 500;

void FormatMessage(char (&buffer)[kMessageLimit + 1], const char *format,
                   va_list args) {
  int length = vsnprintf(buffer, kMessageLimit, format, args);
  if (length < 0) buffer[0] = '\0';
  if (length >= kMessageLimit) memcpy(buffer + 496, " ...", 5);
}

char *JoinTexts(const char *const *parts, int count) {
  size_t lengths[5];
  size_t total = 1;
  for (int i = 0; i < count; i++) {
    lengths[i] = strlen(parts[i]);
    total += lengths[i];
  }
  char *joined = static_cast<char *>(malloc(total));
  if (joined == nullptr) Fatal("Out of memory");
  char *end = joined;
  for (int i = 0; i < count; i++) {
    memcpy(end, parts[i], lengths[i]);
    end += lengths[i];
  }
  *end = '\0';
  return joined;
}

FatalTrap fatal_trap = nullptr;

}  // namespace

FatalTrap SetFatalTrap(FatalTrap trap) {
  FatalTrap before = fatal_trap;
  fatal_trap = trap;
  return before;
}

void ShowMessage(const char *text) {
  PlatShowBox(text, ProgramTitle(), kPlainBox);
}

void ShowRefusal(const char *text) { PlatShowBox(text, ProgramTitle(), kRefusalBox); }

void FatalMessage(const char *text) {
  if (fatal_trap != nullptr) fatal_trap(text);
  PlatShowBox(text, ProgramTitle(), kWarningBox);
  exit(1);
}

void ShowMessageF(const char *format, ...) {
  char buffer[kMessageLimit + 1];
  va_list args;
  va_start(args, format);
  FormatMessage(buffer, format, args);
  va_end(args);
  ShowMessage(buffer);
}

void Fatal(const char *format, ...) {
  char buffer[kMessageLimit + 1];
  va_list args;
  va_start(args, format);
  FormatMessage(buffer, format, args);
  va_end(args);
  FatalMessage(buffer);
}

void *XMalloc(size_t size) {
  void *block = malloc(size);
  if (block == nullptr) Fatal("Out of memory");
  return block;
}

char *XStrDup(const char *text) {
  size_t size = strlen(text) + 1;
  char *copy = static_cast<char *>(malloc(size));
  if (copy == nullptr) Fatal("out of memory");
  return static_cast<char *>(memcpy(copy, text, size));
}

char *SetString(char **slot, const char *text) {
  // Copy first: text may be the very string that the slot holds.
  char *copy = XStrDup(text);
  free(*slot);
  *slot = copy;
  return copy;
}

// Concat2 and Concat5 are left unchecked by their contract; a null result
// would only move the crash to the caller, so all three joins take the fatal
// path.
char *Concat2(const char *a, const char *b) {
  const char *parts[] = {a, b};
  return JoinTexts(parts, 2);
}

char *Concat3(const char *a, const char *b, const char *c) {
  const char *parts[] = {a, b, c};
  return JoinTexts(parts, 3);
}

char *Concat5(const char *a, const char *b, const char *c, const char *d,
              const char *e) {
  const char *parts[] = {a, b, c, d, e};
  return JoinTexts(parts, 5);
}
