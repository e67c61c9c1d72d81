// Files: text-mode reading, the debug log, creating, replacing, comparing.
#define PLAT_WIN32_IMPLEMENTATION
#include "platform.h"
#include "internal.h"

#include <windows.h>
#include <direct.h>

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

int plat_windows::ReplaceExisting(const char *from, const char *to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) ? 0 : -1;
}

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

