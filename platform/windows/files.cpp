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
#include <cwchar>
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

bool plat::IsFolderName(const char *path) {
  DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

PlatFileError plat::SystemFileError(const char *path) {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH: return PlatFileError::kNotFound;
    case ERROR_ACCESS_DENIED:
      // A folder opened as a file, or renamed over, is refused so.
      return path != nullptr && IsFolderName(path) ? PlatFileError::kFolder
                                                   : PlatFileError::kNoPermission;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE: return PlatFileError::kInUse;
    case ERROR_WRITE_PROTECT: return PlatFileError::kReadOnly;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return PlatFileError::kDiskFull;
    default: return PlatFileError::kUnknown;
  }
}

void plat::ClearSystemError() { SetLastError(ERROR_SUCCESS); }

int PlatReplaceFile(const char *from, const char *to) {
  plat::ClearSystemError();
  if (PlatCalls().rename_file(from, to) != 0) {
    plat::NoteFileError(plat::SystemFileError(to));
    return -1;
  }
  return 0;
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
  bool read_only = attributes != INVALID_FILE_ATTRIBUTES &&
                   (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                   (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (read_only) plat::NoteFileError(PlatFileError::kReadOnly);
  return read_only;
}

// ---------------------------------------------------------------- file locks

// The lock is a named mutex of the file's identity (its volume's serial
// number and its file index), in the session's namespace as the registry
// lock: no lock file is left beside the user's pictures, and no handle is
// held on the file while it is waited for or held, so that readers are
// never held up and the save can rename a new file over it (a byte-range
// lock would refuse readers their range, and an open handle of a waiting
// run could refuse the holder its rename). A mutex whose holder ended is
// abandoned, and taken. The save renames a new file over the old one, so a
// waiter that gets the mutex checks that path still names the file it
// locked, and locks the new one where not.
struct PlatFileLock {
  HANDLE mutex;
};

namespace {

bool IdentityOf(const char *path, std::wstring *name) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!FileIdentity(path, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return false;
  }
  wchar_t text[80];
  swprintf(text, sizeof text / sizeof text[0], L"Local\\Quillmarsh.File.%08lx.%08lx%08lx",
           static_cast<unsigned long>(info.dwVolumeSerialNumber),
           static_cast<unsigned long>(info.nFileIndexHigh),
           static_cast<unsigned long>(info.nFileIndexLow));
  *name = text;
  return true;
}

}  // namespace

int PlatLockFile(const char *path, PlatFileLock **lock) {
  *lock = nullptr;
  DWORD deadline = GetTickCount() + kRegistryLockWaitSeconds * 1000;
  std::wstring name;
  while (IdentityOf(path, &name)) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    if (mutex == nullptr) return 0;
    DWORD left = deadline - GetTickCount();
    if (static_cast<LONG>(left) < 0) left = 0;
    DWORD waited = WaitForSingleObject(mutex, left);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
      CloseHandle(mutex);
      return -1;
    }
    std::wstring now;
    if (IdentityOf(path, &now) && now == name) {
      *lock = new PlatFileLock{mutex};
      return 0;
    }
    ReleaseMutex(mutex);  // replaced while we waited: the new file's turn
    CloseHandle(mutex);
  }
  return 0;
}

void PlatUnlockFile(PlatFileLock *lock) {
  if (lock == nullptr) return;
  ReleaseMutex(lock->mutex);
  CloseHandle(lock->mutex);
  delete lock;
}
