// Registry values, through the registry's UTF-16 calls. A text value is
// converted from and to the library's code page only where that loses
// nothing (widetext.cpp), and refused otherwise: a character the code page
// lacks would be lost for good once the value is written back.
#define PLAT_WIN32_IMPLEMENTATION
#include "platform.h"
#include "internal.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

using plat_windows::Narrow;
using plat_windows::Widen;

namespace {

HKEY RootKey(PlatRegRoot root) {
  return root == kLocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// The types whose data the A calls convert: the texts.
bool IsTextType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// Opens the key with the access right, the name given in the code page.
LONG OpenKey(PlatRegRoot root, const char *key, REGSAM access, HKEY *opened) {
  std::wstring wide;
  if (!Widen(key, strlen(key) + 1, &wide)) return ERROR_INVALID_PARAMETER;
  return RegOpenKeyExW(RootKey(root), wide.c_str(), 0, access, opened);
}

// Reads the whole value, unless it is too large to fit capacity bytes once
// converted (a text never has fewer bytes in the code page than UTF-16
// units).
LONG QueryValue(HKEY key, const wchar_t *name, uint32_t capacity, DWORD *type,
                std::vector<BYTE> *data) {
  for (;;) {
    DWORD size = 0;
    LONG status = RegQueryValueExW(key, name, nullptr, type, nullptr, &size);
    if (status != ERROR_SUCCESS) return status;
    if ((IsTextType(*type) ? size / 2 : size) > capacity) return ERROR_MORE_DATA;
    data->resize(size);
    status = RegQueryValueExW(key, name, nullptr, type, data->data(), &size);
    if (status != ERROR_MORE_DATA) {  // else it grew meanwhile: again
      data->resize(size);
      return status;
    }
  }
}

}  // namespace

PlatRegResult plat_windows::RegistrySet(PlatRegRoot root, const char *key,
                                        const char *name, uint32_t type,
                                        const void *data, uint32_t size) {
  std::wstring wide_name;
  std::wstring wide_text;
  const BYTE *bytes = static_cast<const BYTE *>(data);
  DWORD byte_count = size;
  if (!Widen(name, strlen(name) + 1, &wide_name)) return kRegFailed;
  if (IsTextType(type)) {
    if (!Widen(static_cast<const char *>(data), size, &wide_text) ||
        wide_text.size() > MAXDWORD / sizeof(wchar_t)) {
      return kRegFailed;
    }
    bytes = reinterpret_cast<const BYTE *>(wide_text.data());
    byte_count = DWORD(wide_text.size() * sizeof(wchar_t));
  }
  HKEY opened;
  if (OpenKey(root, key, KEY_WRITE, &opened) != ERROR_SUCCESS) return kRegNoKey;
  LONG status = RegSetValueExW(opened, wide_name.c_str(), 0, type, bytes, byte_count);
  RegCloseKey(opened);
  return status == ERROR_SUCCESS ? kRegOk : kRegFailed;
}

PlatRegResult PlatRegRead(PlatRegRoot root, const char *key, const char *name,
                          void *buffer, uint32_t capacity, uint32_t *size,
                          uint32_t *type) {
  std::wstring wide_name;
  if (!Widen(name, strlen(name) + 1, &wide_name)) return kRegFailed;
  HKEY opened;
  LONG opening = OpenKey(root, key, KEY_READ, &opened);
  // Only a key that is not there is missing; refused access is a failed
  // read, which callers must not take for an empty value.
  if (opening == ERROR_FILE_NOT_FOUND) return kRegNoKey;
  if (opening != ERROR_SUCCESS) return kRegFailed;
  DWORD found_type = 0;
  std::vector<BYTE> data;
  LONG status = QueryValue(opened, wide_name.c_str(), capacity, &found_type, &data);
  RegCloseKey(opened);
  switch (status) {
    case ERROR_SUCCESS:
      break;
    case ERROR_FILE_NOT_FOUND:
      return kRegNoValue;
    case ERROR_MORE_DATA:
      return kRegTooBig;
    default:
      return kRegFailed;
  }
  std::string text(reinterpret_cast<const char *>(data.data()), data.size());
  if (IsTextType(found_type)) {
    // Odd bytes are no UTF-16 text; a text that the code page cannot hold
    // whole is not read.
    std::wstring wide(data.size() / 2, L'\0');
    memcpy(wide.data(), data.data(), wide.size() * sizeof(wchar_t));
    if (data.size() % 2 != 0 || !Narrow(wide.data(), wide.size(), &text)) {
      return kRegFailed;
    }
  }
  *size = uint32_t(text.size());
  *type = found_type;
  if (text.size() > capacity) return kRegTooBig;
  memcpy(buffer, text.data(), text.size());
  return kRegOk;
}

namespace {

// The named mutex behind the registry lock, made at the first lock. A
// mutex is held again by the thread that holds it, once per wait, so the
// calls nest by themselves.
HANDLE registry_mutex = nullptr;

}  // namespace

bool PlatLockRegistry() {
  if (registry_mutex == nullptr) {
    registry_mutex = CreateMutexW(nullptr, FALSE, plat_windows::kRegistryMutexName);
    if (registry_mutex == nullptr) return false;
  }
  // An abandoned mutex (its holder was killed) is held all the same: the
  // holder is gone, and the registry keeps every value whole, so there is
  // nothing to repair.
  DWORD waited = WaitForSingleObject(registry_mutex, kRegistryLockWaitSeconds * 1000);
  return waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
}

void PlatUnlockRegistry() { ReleaseMutex(registry_mutex); }
