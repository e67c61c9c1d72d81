// Registry values over the platform's registry calls.
#include "registry.h"

#include <cstdlib>
#include <cstring>

#include "platform.h"

namespace {

constexpr uint32_t kReadCapacity = 8192;

PlatRegRoot RootOf(const char *root) {
  return strcmp(root, "HKLM") == 0 ? kLocalMachine : kCurrentUser;
}

bool IsStringType(uint32_t type) { return type == kRegSz || type == kRegExpandSz; }

// Reads the value into a fresh buffer of capacity bytes. The registry does
// not enforce a string's terminator, so the data always gets a NUL behind
// it when there is room; a string that fills the whole buffer without
// ending in a NUL cannot be terminated and is refused as too big.
PlatRegResult ReadValue(const char *root, const char *key, const char *name,
                        uint32_t capacity, char **buffer, uint32_t *size,
                        uint32_t *type) {
  *buffer = static_cast<char *>(malloc(capacity));
  if (*buffer == nullptr) return kRegFailed;
  PlatRegResult result =
      PlatRegRead(RootOf(root), key, name, *buffer, capacity, size, type);
  if (result == kRegOk && *size < capacity) {
    (*buffer)[*size] = '\0';
  } else if (result == kRegOk && IsStringType(*type) &&
             (*buffer)[capacity - 1] != '\0') {
    result = kRegTooBig;
  }
  if (result != kRegOk) {
    free(*buffer);
    *buffer = nullptr;
  }
  return result;
}

// True when nothing but NULs follows the text's first NUL in the data.
bool IsOneText(const char *data, uint32_t size) {
  size_t length = strnlen(data, size);
  for (size_t i = length; i < size; i++) {
    if (data[i] != '\0') return false;
  }
  return true;
}

}  // namespace

char *ReadRegString(const char *root, const char *key, const char *name) {
  char *buffer;
  uint32_t size;
  uint32_t type;
  ReadValue(root, key, name, kReadCapacity, &buffer, &size, &type);
  return buffer;
}

int ReadRegValue(const char *root, const char *key, const char *name,
                 size_t max_length, char **text, uint32_t *type) {
  *text = nullptr;
  // The buffer's size with the terminator must fit 32 bits.
  if (max_length >= UINT32_MAX) return kValueUnreadable;
  uint32_t size;
  switch (ReadValue(root, key, name, static_cast<uint32_t>(max_length + 1), text,
                    &size, type)) {
    case kRegOk:
      if (IsOneText(*text, size)) return kValueRead;
      free(*text);
      *text = nullptr;
      return kValueUnreadable;
    case kRegNoKey:
    case kRegNoValue:
      return kValueMissing;
    default:
      return kValueUnreadable;
  }
}

int WriteRegValue(const char *root, const char *key, const char *name,
                  uint32_t type, const char *text) {
  size_t length = strlen(text);
  // The size with its NUL must fit 32 bits (on 32-bit Windows length + 1
  // itself could wrap).
  if (length >= UINT32_MAX) return -2;
  size_t size = length + 1;
  switch (PlatRegWrite(RootOf(root), key, name, type, text,
                       static_cast<uint32_t>(size))) {
    case kRegOk:
      return 0;
    case kRegNoKey:
      return -1;
    default:
      return -2;
  }
}

int WriteRegString(const char *root, const char *key, const char *name,
                   const char *text) {
  return WriteRegValue(root, key, name, kRegSz, text);
}
