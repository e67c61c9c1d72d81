// The Win32 side of platform.h: the real system calls and the Microsoft
// runtime.
#define PLAT_WIN32_IMPLEMENTATION
#include "platform.h"

#include <windows.h>
#include <shellapi.h>
#include <direct.h>

#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------- paths

bool PlatIsLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte) != 0; }

// ---------------------------------------------------------------- process

const char *PlatCommandLine() { return GetCommandLineA(); }

int PlatExecutablePath(char *buffer, int size) {
  if (size <= 0) return 0;
  return static_cast<int>(
      GetModuleFileNameA(nullptr, buffer, static_cast<DWORD>(size)));
}

uint32_t PlatProcessId() { return GetCurrentProcessId(); }

namespace {

// The runtime's getenv ignores the case of the name, as Windows does.
const char *NonEmptyEnv(const char *name) {
  const char *value = getenv(name);
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

}  // namespace

const char *PlatDataFolderBase() { return NonEmptyEnv("AppData"); }

const char *PlatTempFolder() {
  const char *temp = NonEmptyEnv("TEMP");
  return temp != nullptr ? temp : "C:\\temp";
}

// ---------------------------------------------------------------- files

// Without "b" the runtime opens files in text mode: CR LF reads as LF, a
// Ctrl-Z byte ends the data, and "\n" is written as CR LF.
FILE *PlatOpenText(const char *path, const char *mode) {
  return fopen(path, mode);
}

// Opened for appending ("a+"). The per-user temp folder's inherited access
// rights keep the log private, and planting a symbolic link there takes a
// privilege that ordinary users lack.
FILE *PlatOpenLog(const char *path) { return fopen(path, "a+"); }

int PlatMakeFolder(const char *path) { return _mkdir(path); }

int PlatCreateNewFile(const char *path) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  CloseHandle(file);
  return 0;
}

// Windows files carry no permission bits: a new file takes the folder's
// inherited access rights, and a read-only target refuses the replace, so
// there is nothing to copy.
void PlatCopyPermissions(const char *, const char *) {}

int PlatRemoveFile(const char *path) { return DeleteFileA(path) ? 0 : -1; }

namespace {

// The volume and file index that identify an existing file or folder.
bool FileIdentity(const char *path, BY_HANDLE_FILE_INFORMATION *info) {
  HANDLE file = CreateFileA(path, 0,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool found = GetFileInformationByHandle(file, info) != 0;
  CloseHandle(file);
  return found;
}

}  // namespace

bool PlatSameFile(const char *a, const char *b) {
  BY_HANDLE_FILE_INFORMATION first;
  BY_HANDLE_FILE_INFORMATION second;
  return FileIdentity(a, &first) && FileIdentity(b, &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

// ---------------------------------------------------------------- search

struct PlatDirSearch {
  HANDLE handle;
};

namespace {

void TakeEntry(const WIN32_FIND_DATAA &found, PlatDirEntry *entry) {
  static_assert(sizeof entry->name >= sizeof found.cFileName);
  memcpy(entry->name, found.cFileName, sizeof found.cFileName);
  entry->name[sizeof found.cFileName - 1] = '\0';
  entry->is_folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

PlatDirSearch *PlatFindFirst(const char *pattern_path, PlatDirEntry *entry) {
  WIN32_FIND_DATAA found;
  HANDLE handle = FindFirstFileA(pattern_path, &found);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  TakeEntry(found, entry);
  return new PlatDirSearch{handle};
}

bool PlatFindNext(PlatDirSearch *search, PlatDirEntry *entry) {
  WIN32_FIND_DATAA found;
  if (!FindNextFileA(search->handle, &found)) return false;
  TakeEntry(found, entry);
  return true;
}

void PlatFindClose(PlatDirSearch *search) {
  FindClose(search->handle);
  delete search;
}

// ---------------------------------------------------------------- programs

void PlatOpenDocument(const char *path) {
  ShellExecuteA(nullptr, "", path, "", "C:\\", SW_HIDE);
}

int PlatRunAndWait(const char *file, const char *parameters,
                   const char *const *, int show) {
  SHELLEXECUTEINFOA request = {};
  request.cbSize = sizeof request;
  // SEE_MASK_FLAG_NO_UI: a file that cannot be started is reported by the
  // result, not by a shell error box that would stop the program until a
  // user answers it.
  request.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  request.lpFile = file;
  request.lpParameters = parameters;
  request.nShow = show;
  ShellExecuteExA(&request);
  if (request.hProcess == nullptr) return -1;  // nothing new was started
  WaitForSingleObject(request.hProcess, INFINITE);
  DWORD code;
  int result = GetExitCodeProcess(request.hProcess, &code)
                   ? static_cast<int>(code)
                   : -1;
  CloseHandle(request.hProcess);
  return result;
}

// ---------------------------------------------------------------- registry

namespace {

HKEY RootKey(PlatRegRoot root) {
  return root == kLocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

PlatRegResult RegistrySet(PlatRegRoot root, const char *key, const char *name,
                          uint32_t type, const void *data, uint32_t size) {
  HKEY opened;
  if (RegOpenKeyExA(RootKey(root), key, 0, KEY_WRITE, &opened) != ERROR_SUCCESS) {
    return kRegNoKey;
  }
  LONG status = RegSetValueExA(opened, name, 0, type,
                               static_cast<const BYTE *>(data), size);
  RegCloseKey(opened);
  return status == ERROR_SUCCESS ? kRegOk : kRegFailed;
}

}  // namespace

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

// ---------------------------------------------------------------- faults

namespace {

time_t CurrentTime() { return time(nullptr); }

int ReplaceExisting(const char *from, const char *to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) ? 0 : -1;
}

void MessageBoxOnly(const char *text, const char *caption, PlatBoxKind kind) {
  MessageBoxA(nullptr, text, caption,
              kind == kWarningBox ? MB_OK | MB_ICONWARNING : MB_OK);
}

}  // namespace

PlatSystemCalls &PlatCalls() {
  static PlatSystemCalls calls = {CurrentTime, ReplaceExisting, fwrite,
                                  RegistrySet, MessageBoxOnly};
  return calls;
}
