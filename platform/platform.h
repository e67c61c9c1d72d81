// The narrow interface between the library and the operating system.
//
// Everything in common/, tarnex/ and kelvardin/ reaches the system only
// through these calls. platform/windows/ implements them with the Win32 API
// and the Microsoft runtime; platform/unix/ gives Linux stand-ins that behave
// the same way in Linux terms (message boxes as text on standard output
// and error, a file-backed registry). Both sides have one file per service, with the same
// names: process, files, search, programs, registry, and calls (the
// swappable table below).
//
// Results, the same in every call: a call that does something returns int,
// 0 on success and -1 on failure (or an enum whose success is 0 and whose
// other values say which failure: PlatRegResult, PlatCreation). A call that
// gives something back returns it: a pointer, NULL on failure; a length, a
// count, a position or an exit code, -1 on failure. A bool answers a
// question (PlatSameFile, PlatIsReadOnly, is there a next entry) and never
// stands for success.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

// ---------------------------------------------------------------- paths

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
inline constexpr bool kHasDrivePrefix = true;     // "C:" in front of a path
inline constexpr const char *kFolderSeparators = "\\/";
// Whether every session sets the per-user data folder variable: Windows
// gives each profile APPDATA; a Linux run may have none of its stand-ins
// (cron, a service, env -i leave even HOME unset).
inline constexpr bool kDataFolderAlwaysSet = true;
#else
inline constexpr char kPathSeparator = '/';
inline constexpr bool kHasDrivePrefix = false;
inline constexpr const char *kFolderSeparators = "/";
inline constexpr bool kDataFolderAlwaysSet = false;
#endif

// True when c separates folders in a path on this platform.
inline bool IsFolderSeparator(char c) {
  for (const char *p = kFolderSeparators; *p != '\0'; p++) {
    if (c == *p) return true;
  }
  return false;
}

// True when byte is the first byte of a double-byte character in the
// process's ANSI code page (never on Linux).
bool PlatIsLeadByte(unsigned char byte);

// ---------------------------------------------------------------- messages

// A plain box informs (an answered information command); a refusal box is
// a plain box too, which refuses a command line; a warning box comes before
// a fatal exit.
enum PlatBoxKind { kPlainBox, kWarningBox, kRefusalBox };

// Shows a message box without owner window and returns when it is closed
// (through PlatCalls().show_box).
void PlatShowBox(const char *text, const char *caption, PlatBoxKind kind);

// Writes a box as text: the caption, ": ", "warning: " for a warning box, the
// text, and a newline unless the text ends in one. The Linux box; Windows
// test programs that run without a desktop use it too.
void PlatWriteBoxText(FILE *stream, const char *text, const char *caption,
                      PlatBoxKind kind);

// Where a box written as text goes: a plain box to standard output, so that
// "Tarnex -? | less" shows the usage, the others to standard error.
FILE *PlatBoxStream(PlatBoxKind kind);

// ---------------------------------------------------------------- process

// The process's whole command line, program path first.
const char *PlatCommandLine();

// Writes the running executable's full path into buffer. Returns its length,
// size when the path did not fit (cut, as GetModuleFileNameA cuts it), -1
// on failure.
int PlatExecutablePath(char *buffer, int size);

uint32_t PlatProcessId();

// The per-user data folder variable (APPDATA), or NULL when it is missing.
const char *PlatDataFolderBase();

// The temp folder: TEMP, or the platform's fallback. Never NULL.
const char *PlatTempFolder();

// Limits the memory that the process may take from here on to bytes, so
// that an allocation beyond it fails (and the program can say "Out of
// memory") rather than the system running short. On Linux the soft limit of
// the address space (RLIMIT_AS), never above a lower limit that the user
// set; on Windows a job object with a process-memory limit (commit), which
// every process the program starts afterwards would share, and none for a
// limit beyond what the process can address (32 bits). Not undone:
// call it where nothing but the program's own work follows. Nothing
// happens where no limit can be set, nor in a build with AddressSanitizer,
// whose shadow memory takes terabytes of address space.
void PlatLimitMemory(uint64_t bytes);

// False in a build with AddressSanitizer (GCC's __SANITIZE_ADDRESS__,
// Clang's __has_feature), where PlatLimitMemory does nothing.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kPlatCanLimitMemory = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kPlatCanLimitMemory = false;
#else
inline constexpr bool kPlatCanLimitMemory = true;
#endif
#else
inline constexpr bool kPlatCanLimitMemory = true;
#endif

// ---------------------------------------------------------------- files

// Opens a file in text mode. Reading turns CR LF into LF and stops at a
// Ctrl-Z byte, as the Windows runtime does; writing stores "\n" as it is on
// Linux. Mode is an fopen mode without "b".
FILE *PlatOpenText(const char *path, const char *mode);

// Opens the debug log for appending, creating it private to the user and
// never following a symbolic link. NULL when it cannot be opened.
FILE *PlatOpenLog(const char *path);

// Creates one folder. Returns 0 on success.
int PlatMakeFolder(const char *path);

// Renames from over to, replacing to atomically, and makes the rename
// durable (the folder is flushed on Linux; written through on Windows).
// Returns 0 on success.
int PlatReplaceFile(const char *from, const char *to);

// Removes a file. Returns 0 on success.
int PlatRemoveFile(const char *path);

// True when both paths name the same existing file.
bool PlatSameFile(const char *a, const char *b);

// True when path names an existing folder.
bool PlatIsFolder(const char *path);

// Why a file call failed, or a file was refused, as far as the system tells
// (errno on Linux, GetLastError on Windows).
enum class PlatFileError {
  kUnknown,       // no cause known
  kNotFound,      // the file, or a folder of its path, does not exist
  kFolder,        // the name is a folder's
  kNoPermission,  // the user may not read it, or write in its folder
  kReadOnly,      // a read-only file, or one on a read-only file system
  kInUse,         // another program holds it (Windows' sharing violation)
  kDiskFull,      // no room on its disk (or in the user's quota)
};

// The cause of the last failure among PlatOpenRegularFile,
// PlatCreateTemporaryFile, PlatWriteFile, PlatSyncFile, PlatCloseFile and
// PlatReplaceFile, or of a true PlatIsReadOnly; kUnknown before any, and
// again once PlatCreateTemporaryFile succeeds (what fails after it is that
// file's writing).
PlatFileError PlatLastFileError();

// The cause in a few words ("not found", "a folder", ...); NULL for
// kUnknown.
const char *PlatFileErrorText(PlatFileError error);

// ---------------------------------------------------------------- file I/O
//
// Files read and written through a descriptor (a handle on Windows) that
// the caller holds, so that a file is opened by name once and what is
// checked is what is used.

struct PlatFile;

// Opens an existing regular file for reading, following symbolic links.
// NULL when it cannot be opened or is no regular file (a FIFO, a device, a
// folder); never waits for the other end of a FIFO.
PlatFile *PlatOpenRegularFile(const char *path);

// Creates a new file for writing in the folder of target, under a short name
// of its own that no file had (whatever the length of target's name): the
// caller's name, marked as the platform marks a temporary file, a dash,
// eight random hexadecimal digits and ".tmp" (".tarnex-1f0c93ab.tmp" on
// Linux, "~tarnex-1f0c93ab.tmp" on Windows for name "tarnex"). Private to
// the user (mode 0600) and never through a symbolic link. NULL on failure;
// else *path receives its name, to be released with free.
PlatFile *PlatCreateTemporaryFile(const char *target, const char *name, char **path);

// Replaces target with a file made whole first: a new temporary file in
// target's folder (PlatCreateTemporaryFile with name), filled by fill (given
// the file, its path and context; true when everything was written and set),
// flushed to the disk, closed and renamed over target (PlatReplaceFile).
// Returns 0 when every step succeeded; else -1, with target as it was and
// the temporary file removed. The one replace of a picture's save and of the
// Linux registry store's write.
int PlatReplaceWith(const char *target, const char *name,
                    bool (*fill)(PlatFile *file, const char *path, void *context), void *context);

// Reads up to size bytes. Returns the count, 0 at the end, -1 on failure.
int64_t PlatReadFile(PlatFile *file, void *buffer, size_t size);

// Writes all size bytes. Returns 0 on success.
int PlatWriteFile(PlatFile *file, const void *data, size_t size);

// Moves the position as fseek does (SEEK_SET, SEEK_CUR, SEEK_END). Returns
// the new position, -1 on failure.
int64_t PlatSeekFile(PlatFile *file, int64_t offset, int whence);

// Gives file, through its descriptor, the permission bits of like, and its
// owner and group as far as the process may give them: only root gives a
// file to another owner, and a user gives it only a group they are in (what
// may not be given stays the saver's); when like does not exist, the bits
// any new file gets. Returns 0 on success, -1 when a change that may be
// made did not take. A file system that keeps no permissions (FAT, exFAT:
// every file has the mount's) has nothing to copy, and never fails. Windows
// has nothing to give: a new file takes the folder's inherited access
// rights, and this always succeeds.
int PlatCopyPermissions(PlatFile *file, const char *like);

// Flushes what was written to the disk. Returns 0 on success.
int PlatSyncFile(PlatFile *file);

// Closes and releases the file, whatever the result. Returns 0 on success.
int PlatCloseFile(PlatFile *file);

// Closes the file that a std::unique_ptr holds, on every way out.
struct PlatFileCloser {
  void operator()(PlatFile *file) const { PlatCloseFile(file); }
};

// The path that path finally names once every symbolic link in its last
// component is followed, to be released with free: path itself when it is
// no link. A link to a missing file gives that missing file's path. NULL
// for a loop of links or one that cannot be read.
char *PlatFinalPath(const char *path);

// True when path names an existing file that may not be written: read-only
// (Windows' attribute; on Linux no write bit at all, which holds for root
// too) or not writable by this user.
bool PlatIsReadOnly(const char *path);

// Directory search with Windows wildcard rules ("*", "?", "*.*" matches
// every name, letters compared without case). pattern_path is a folder
// joined with a pattern.
struct PlatDirEntry {
  char name[520];
  bool is_folder;
};
struct PlatDirSearch;
// NULL when nothing matches or the folder does not exist; else the search,
// with entry holding the first match.
PlatDirSearch *PlatFindFirst(const char *pattern_path, PlatDirEntry *entry);
// Fills entry with the next match; false at the end.
bool PlatFindNext(PlatDirSearch *search, PlatDirEntry *entry);
void PlatFindClose(PlatDirSearch *search);

// ---------------------------------------------------------------- programs

// Opens a document with its default application in a window shown as
// usual, not waited for. Returns 0 on success, -1 when no application could
// be started for it.
int PlatOpenDocument(const char *path);

inline constexpr int kShowHidden = 0;   // SW_HIDE
inline constexpr int kShowNormal = 1;   // SW_SHOWNORMAL

// Starts a program or opens a document, waits for it to end and returns its
// exit code; -1 when nothing could be started, the exit code cannot be read,
// or it died from a signal. parameters is the parameter text as given (the
// Windows shell takes it whole); words is the same text split by the
// library's command-line rules, NULL-terminated (Linux starts the program
// with them, never through a shell).
int PlatRunAndWait(const char *file, const char *parameters,
                   const char *const *words, int show);

// ---------------------------------------------------------------- registry

enum PlatRegRoot { kCurrentUser, kLocalMachine };

inline constexpr uint32_t kRegSz = 1;         // REG_SZ
inline constexpr uint32_t kRegExpandSz = 2;   // REG_EXPAND_SZ
inline constexpr uint32_t kRegBinary = 3;     // REG_BINARY
inline constexpr uint32_t kRegDword = 4;      // REG_DWORD

enum PlatRegResult {
  kRegOk = 0,
  kRegNoKey,      // the key does not exist or cannot be opened
  kRegNoValue,    // the key has no value of that name
  kRegTooBig,     // the data is larger than the buffer
  kRegFailed,     // any other failure (refused, unreadable store, ...)
};

// Reads one value of an existing key. capacity is the buffer's size; on
// success *size and *type receive the data's size and type. kRegNoKey and
// kRegNoValue mean only that the key or value does not exist; a key or value
// that exists but may not be read is kRegFailed, so that no caller takes it
// for a missing one.
PlatRegResult PlatRegRead(PlatRegRoot root, const char *key, const char *name,
                          void *buffer, uint32_t capacity, uint32_t *size,
                          uint32_t *type);

// Sets one value of an existing key, creating the value if needed.
// kRegNoKey when the key cannot be opened for writing, kRegFailed when
// setting the value failed.
PlatRegResult PlatRegWrite(PlatRegRoot root, const char *key, const char *name,
                           uint32_t type, const void *data, uint32_t size);

// Takes the user's registry lock, waiting while another process holds it,
// but no longer than kRegistryLockWaitSeconds, so that a stuck holder
// hangs no unattended install: held from a read to the write that depends
// on it, so that processes at the same time never lose each other's
// changes. Calls nest within a process; each successful call is matched by
// one PlatUnlockRegistry. A process that ends releases it. Returns 0 once
// it is held, -1 when the lock cannot be taken in that time (or, on Linux,
// when the lock file is no regular file: a FIFO or a device there is never
// opened for waiting).
inline constexpr int kRegistryLockWaitSeconds = 5;
int PlatLockRegistry();
void PlatUnlockRegistry();

// Takes the lock on the existing file that path names (through symbolic
// links), which the program is going to replace, waiting while another
// process holds it, but no longer than kRegistryLockWaitSeconds: held from
// the file's load to its save, so that two runs on one file at the same
// time keep both their changes. A lock taken on a file that was replaced
// meanwhile moves to the file that path names now. Only runs that take the
// lock wait for it; readers of the file never do, and nothing is left
// beside it. A process that ends releases it. Returns 0 with *lock the held
// lock, or with NULL when there is nothing to lock (no such file, one that
// can't be opened, or no regular file: the load or the save then says
// why); -1 when another process held it for the whole wait.
struct PlatFileLock;
int PlatLockFile(const char *path, PlatFileLock **lock);
// Lets go of a lock of PlatLockFile; NULL is ignored.
void PlatUnlockFile(PlatFileLock *lock);

// ---------------------------------------------------------------- faults

// What creating a new file gave: created, a name that is taken already, or
// any other failure.
enum class PlatCreation { kCreated, kNameTaken, kFailed };

#ifndef _WIN32
// An owner or group that set_owner leaves as it is.
inline constexpr uint32_t kUnchangedId = UINT32_MAX;
#endif

// The system calls that tests may swap for failing ones, without touching
// the code under test. Restore the saved entry when done.
struct PlatSystemCalls {
  time_t (*now)();                                    // current time
  int (*rename_file)(const char *from, const char *to);
  size_t (*write_file)(const void *data, size_t size, size_t count, FILE *file);
  PlatRegResult (*reg_set)(PlatRegRoot root, const char *key, const char *name,
                           uint32_t type, const void *data, uint32_t size);
  void (*show_box)(const char *text, const char *caption, PlatBoxKind kind);
  // The file I/O calls above, each one system call on a file of the
  // caller's. From open_file to close_file each side's own, filled in by
  // plat::WithFileCalls.
  //
  // Opens an existing file for reading, following symbolic links and never
  // waiting for the other end of a FIFO: NULL on failure.
  PlatFile *(*open_file)(const char *path) = nullptr;
  // Whether the open file is a regular file (a disk file on Windows): its
  // fstat. False when it is not or cannot be told.
  bool (*is_regular_file)(PlatFile *file) = nullptr;
  // Reads once, up to size bytes: the count read, 0 at the end, -1 on
  // failure.
  int64_t (*read_some)(PlatFile *file, void *buffer, size_t size) = nullptr;
  // Moves the position (SEEK_SET, SEEK_CUR, SEEK_END): the new position,
  // -1 on failure.
  int64_t (*seek_file)(PlatFile *file, int64_t offset, int whence) = nullptr;
  // Creates path new for reading and writing, private to the user, never
  // through a symbolic link, which counts as a taken name.
  PlatCreation (*create_file)(const char *path, PlatFile **file) = nullptr;
  // Writes once, up to size bytes: the count written, -1 on failure.
  int64_t (*write_some)(PlatFile *file, const void *data, size_t size) = nullptr;
  int (*sync_file)(PlatFile *file) = nullptr;  // 0 on success
  int (*close_file)(PlatFile *file) = nullptr;  // 0 on success; releases file always
#ifndef _WIN32
  // fchmod and fchown, Linux's alone: 0 on success, else -1 and errno.
  int (*set_mode)(PlatFile *file, uint32_t mode);
  int (*set_owner)(PlatFile *file, uint32_t owner, uint32_t group);
#endif
};
PlatSystemCalls &PlatCalls();

// ---------------------------------------------------------------- entry

#ifndef _WIN32
// The Linux command line: argv joined so that the library's splitting gives
// back exactly argv. main() sets it before the program's entry runs.
char *PlatJoinArgv(int argc, const char *const *argv);
void PlatSetCommandLine(const char *command_line);
#endif

// Each program defines WinMain. On Windows the runtime calls it; on Linux
// the main() of unix/main.cpp rebuilds the command line from argv and calls
// it with null handles.
#ifndef PLAT_WIN32_IMPLEMENTATION
struct PlatInstance;
#ifdef _WIN32
#define PLAT_WINAPI __stdcall
#else
#define PLAT_WINAPI
#endif
extern "C" int PLAT_WINAPI WinMain(PlatInstance *instance,
                                   PlatInstance *previous, char *command_line,
                                   int show);
#endif
