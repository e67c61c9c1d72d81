// Registry values.
#define PLAT_WIN32_IMPLEMENTATION
#include "platform.h"
#include "internal.h"

#include <windows.h>

namespace {

HKEY RootKey(PlatRegRoot root) {
  return root == kLocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

}  // namespace

PlatRegResult plat_windows::RegistrySet(PlatRegRoot root, const char *key,
                                        const char *name, uint32_t type,
                                        const void *data, uint32_t size) {
  HKEY opened;
  if (RegOpenKeyExA(RootKey(root), key, 0, KEY_WRITE, &opened) != ERROR_SUCCESS) {
    return kRegNoKey;
  }
  LONG status = RegSetValueExA(opened, name, 0, type,
                               static_cast<const BYTE *>(data), size);
  RegCloseKey(opened);
  return status == ERROR_SUCCESS ? kRegOk : kRegFailed;
}

PlatRegResult PlatRegRead(PlatRegRoot root, const char *key, const char *name,
                          void *buffer, uint32_t capacity, uint32_t *size,
                          uint32_t *type) {
  HKEY opened;
  LONG opening = RegOpenKeyExA(RootKey(root), key, 0, KEY_READ, &opened);
  // Only a key that is not there is missing; refused access is a failed
  // read, which callers must not take for an empty value.
  if (opening == ERROR_FILE_NOT_FOUND) return kRegNoKey;
  if (opening != ERROR_SUCCESS) return kRegFailed;
  DWORD found_type = 0;
  DWORD found_size = capacity;
  LONG status = RegQueryValueExA(opened, name, nullptr, &found_type,
                                 static_cast<BYTE *>(buffer), &found_size);
  RegCloseKey(opened);
  switch (status) {
    case ERROR_SUCCESS:
      *size = found_size;
      *type = found_type;
      return kRegOk;
    case ERROR_FILE_NOT_FOUND:
      return kRegNoValue;
    case ERROR_MORE_DATA:
      return kRegTooBig;
    default:
      return kRegFailed;
  }
}

