// Each side's real file calls, platform/unix and platform/windows alike:
// those behind PlatCalls()'s file entries (calls.cpp) and what the portable
// part (shared.cpp) builds its temporary files from; not part of
// platform.h.
#pragma once

#include <string>

#include "platform.h"

namespace plat {

// The real calls behind PlatCalls()'s file entries (see there).
// CreateExclusively: the file is private to the user (mode 0600 on Linux;
// no sharing while it is open on Windows).
PlatFile *OpenForReading(const char *path);
bool IsRegularFile(PlatFile *file);
int64_t ReadSome(PlatFile *file, void *buffer, size_t size);
int64_t SeekFile(PlatFile *file, int64_t offset, int whence);
PlatCreation CreateExclusively(const char *path, PlatFile **file);
int64_t WriteSome(PlatFile *file, const void *data, size_t size);
int SyncFile(PlatFile *file);
int CloseFile(PlatFile *file);

// The cause that the system's last error (errno, GetLastError) gives for a
// failed file call on path (NULL when it names no file of its own).
PlatFileError SystemFileError(const char *path);
// Clears the system's last error, so that a failure that sets none (a
// tests' swapped call) gives no stale cause.
void ClearSystemError();
// Keeps error as the cause that PlatLastFileError gives.
void NoteFileError(PlatFileError error);
// True when path names a folder.
bool IsFolderName(const char *path);

// Returns calls with its file entries (open_file to close_file) set to the
// real calls above; each side's calls.cpp gives the other entries.
PlatSystemCalls WithFileCalls(PlatSystemCalls calls);

// The folder part of path as a prefix for a name in that folder: with its
// separator, and on Linux "./" for a bare name.
std::string FolderPrefix(const char *path);

// How a temporary file's name begins on this side: "." (a hidden file) on
// Linux, "~" on Windows.
extern const char kTemporaryMark[];

}  // namespace plat
