// Registry values: one value of an existing key, read or written per call.
#pragma once

#include <cstddef>
#include <cstdint>

// The root text "HKLM", exactly, names the local machine's hive; every other
// root text names the current user's.

// The value's data in a fresh 8192-byte buffer that the caller frees, or
// NULL when it cannot be read (missing key or value, larger than 8192
// bytes, refused, memory short).
char *ReadRegString(const char *root, const char *key, const char *name);
// Stores text with its terminator as REG_SZ. 0 when stored, -1 when the key
// cannot be opened for writing (it is never created), -2 when setting the
// value failed.
int WriteRegString(const char *root, const char *key, const char *name,
                   const char *text);

// ReadRegValue's results.
enum {
  kValueRead = 0,         // *text and *type are set
  kValueMissing = -1,     // no such key or no such value
  kValueUnreadable = -2,  // it exists but cannot be read whole as one text
};

// Reads a value as a text of at most max_length bytes (its terminator not
// counted), telling a missing value from one that cannot be read: longer,
// refused, an unreadable store, memory short, or data that goes on behind
// the text's terminator. On kValueRead, *text is a fresh buffer of
// max_length + 1 bytes holding the terminated text, for the caller to free,
// and *type the value's registry type (kRegSz, kRegExpandSz, ... of
// platform.h); otherwise *text is NULL. With max_length 8191 it reads what
// ReadRegString reads.
int ReadRegValue(const char *root, const char *key, const char *name,
                 size_t max_length, char **text, uint32_t *type);
// WriteRegString with the registry type of the caller's choice.
int WriteRegValue(const char *root, const char *key, const char *name,
                  uint32_t type, const char *text);
