// Files: text-mode reading, the debug log, creating, replacing, comparing.
// Every path goes through WidePath (widetext.cpp) to the wide-character
// calls, so that it may be longer than MAX_PATH.
#define PLAT_WIN32_IMPLEMENTATION
#include "platform.h"
#include "filecalls.h"
#include "internal.h"

#include <windows.h>
#include <direct.h>

#include <cstdlib>
#include <cstring>
#include <string>

using plat_windows::WidePath;

namespace {

FILE *OpenStream(const char *path, const char *mode) {
  std::wstring wide_mode;
  if (!plat_windows::Widen(mode, strlen(mode), &wide_mode)) return nullptr;
  return _wfopen(WidePath(path).c_str(), wide_mode.c_str());
}

}  // namespace

// Without "b" the runtime opens files in text mode: CR LF reads as LF, a
// Ctrl-Z byte ends the data, and "\n" is written as CR LF.
FILE *PlatOpenText(const char *path, const char *mode) { return OpenStream(path, mode); }

// Opened for appending ("a+"). The per-user temp folder's inherited access
// rights keep the log private, and planting a symbolic link there takes a
// privilege that ordinary users lack.
FILE *PlatOpenLog(const char *path) { return OpenStream(path, "a+"); }

int PlatMakeFolder(const char *path) { return _wmkdir(WidePath(path).c_str()); }

int plat_windows::ReplaceExisting(const char *from, const char *to) {
  return MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? 0
             : -1;
}

int PlatReplaceFile(const char *from, const char *to) {
  return PlatCalls().rename_file(from, to);
}

int PlatRemoveFile(const char *path) { return DeleteFileW(WidePath(path).c_str()) ? 0 : -1; }

namespace {

// The volume and file index that identify an existing file or folder.
bool FileIdentity(const char *path, BY_HANDLE_FILE_INFORMATION *info) {
  HANDLE file = CreateFileW(WidePath(path).c_str(), 0,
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


// ---------------------------------------------------------------- file I/O

struct PlatFile {
  HANDLE handle;
};

PlatFile *plat::OpenForReading(const char *path) {
  // Shared as the runtime's fopen shares a file.
  HANDLE handle = CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return new PlatFile{handle};
}

// A folder does not open without FILE_FLAG_BACKUP_SEMANTICS; a pipe or a
// device (CON, COM1, ...) opens but is no disk file.
bool plat::IsRegularFile(PlatFile *file) { return GetFileType(file->handle) == FILE_TYPE_DISK; }

const char plat::kTemporaryMark[] = "~";

// "" for a bare name.
std::string plat::FolderPrefix(const char *path) {
  const char *end = path;
  for (const char *p = path; *p != '\0'; p++) {
    if (IsFolderSeparator(*p) || *p == ':') end = p + 1;
  }
  return std::string(path, end - path);
}

PlatCreation plat::CreateExclusively(const char *path, PlatFile **file) {
  // CREATE_NEW fails on any existing name; no sharing while it is written.
  HANDLE handle = CreateFileW(WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                              nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return GetLastError() == ERROR_FILE_EXISTS ? PlatCreation::kNameTaken
                                               : PlatCreation::kFailed;
  }
  *file = new PlatFile{handle};
  return PlatCreation::kCreated;
}

int64_t plat::ReadSome(PlatFile *file, void *buffer, size_t size) {
  DWORD got = 0;
  DWORD wanted = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  if (!ReadFile(file->handle, buffer, wanted, &got, nullptr)) return -1;
  return got;
}

int64_t plat::WriteSome(PlatFile *file, const void *data, size_t size) {
  DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  DWORD put = 0;
  if (!WriteFile(file->handle, data, chunk, &put, nullptr)) return -1;
  return put;
}

int64_t plat::SeekFile(PlatFile *file, int64_t offset, int whence) {
  DWORD method = whence == SEEK_SET ? FILE_BEGIN
                 : whence == SEEK_CUR ? FILE_CURRENT
                                      : FILE_END;
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  LARGE_INTEGER position;
  if (!SetFilePointerEx(file->handle, distance, &position, method)) return -1;
  return position.QuadPart;
}

// Windows files carry no permission bits: a new file takes the folder's
// inherited access rights, and a read-only target is refused before.
int PlatCopyPermissions(PlatFile *, const char *) { return 0; }

int plat::SyncFile(PlatFile *file) { return FlushFileBuffers(file->handle) ? 0 : -1; }

int plat::CloseFile(PlatFile *file) {
  int result = CloseHandle(file->handle) ? 0 : -1;
  delete file;
  return result;
}

char *PlatFinalPath(const char *path) {
  // Only a name that is itself a reparse point (a symbolic link) needs
  // resolving; a missing file, or a dangling link, is named as it is.
  std::wstring wide = WidePath(path);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return _strdup(path);
  }
  HANDLE handle = CreateFileW(wide.c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                              nullptr);
  if (handle == INVALID_HANDLE_VALUE) return _strdup(path);
  // The longest path Windows has, 32,767 characters, and the terminator.
  std::wstring final(32768, L'\0');
  DWORD length = GetFinalPathNameByHandleW(handle, final.data(), DWORD(final.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  CloseHandle(handle);
  if (length == 0 || length >= final.size()) return nullptr;
  final.resize(length);
  // "\\?\C:\...": the plain form, which WidePath gives the "\\?\" form
  // again where it is long.
  std::string plain = plat_windows::PlainPath(final);
  return plain.empty() ? nullptr : _strdup(plain.c_str());
}

bool PlatIsFolder(const char *path) {
  DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool PlatIsReadOnly(const char *path) {
  DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
         (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}
