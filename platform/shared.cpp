// The part of the platform layer that every platform shares: the calls that
// go through the swappable system-call table, boxes written as text, and
// temporary files over each side's exclusive creation.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "filecalls.h"
#include "platform.h"

// Routes box, file and registry calls through the table that PlatCalls returns, so an entry
// changed there takes effect at the next call. Where a failure is to be explained, the system
// error is cleared before the call, then translated and kept for PlatLastFileError.
// PlatReplaceWith builds on the rest: it creates a temporary file, lets the caller fill it, then
// syncs, closes and renames it over the target, in that order.
void PlatShowBox(const char *text, const char *caption, PlatBoxKind kind) {
  PlatCalls().show_box(text, caption, kind);
}

PlatSystemCalls plat::WithFileCalls(PlatSystemCalls calls) {
  calls.open_file = OpenForReading;
  calls.is_regular_file = IsRegularFile;
  calls.read_some = ReadSome;
  calls.seek_file = SeekFile;
  calls.create_file = CreateExclusively;
  calls.write_some = WriteSome;
  calls.sync_file = SyncFile;
  calls.close_file = CloseFile;
  return calls;
}

namespace {

// One value per thread, so a failure elsewhere cannot overwrite the cause a caller is about to ask
// for. Successful writes, syncs and closes leave it alone, so it has meaning only right after a
// failure.
thread_local PlatFileError last_file_error = PlatFileError::kUnknown;

}  // namespace

void plat::NoteFileError(PlatFileError error) { last_file_error = error; }

PlatFileError PlatLastFileError() { return last_file_error; }

// Null for kUnknown, so a caller needs its own wording for a failure without a known cause.
const char *PlatFileErrorText(PlatFileError error) {
  switch (error) {
    case PlatFileError::kNotFound: return "not found";
    case PlatFileError::kFolder: return "a folder";
    case PlatFileError::kNoPermission: return "no permission";
    case PlatFileError::kReadOnly: return "read-only";
    case PlatFileError::kInUse: return "held by another program";
    case PlatFileError::kDiskFull: return "disk full";
    case PlatFileError::kUnknown: break;
  }
  return nullptr;
}

PlatFile *PlatOpenRegularFile(const char *path) {
  plat::ClearSystemError();
  PlatFile *file = PlatCalls().open_file(path);
  if (file == nullptr) {
    plat::NoteFileError(plat::SystemFileError(path));
    return nullptr;
  }
  if (!PlatCalls().is_regular_file(file)) {
    // Closed before the cause is noted, because a failing close notes one of its own.
    PlatCloseFile(file);
    plat::NoteFileError(plat::IsFolderName(path) ? PlatFileError::kFolder
                                                 : PlatFileError::kUnknown);
    return nullptr;
  }
  return file;
}

int64_t PlatReadFile(PlatFile *file, void *buffer, size_t size) {
  return PlatCalls().read_some(file, buffer, size);
}

int64_t PlatSeekFile(PlatFile *file, int64_t offset, int whence) {
  return PlatCalls().seek_file(file, offset, whence);
}

int PlatWriteFile(PlatFile *file, const void *data, size_t size) {
  const char *bytes = static_cast<const char *>(data);
  // write_some may take only a part: if it takes 4 of 10 bytes, the loop goes on with 6 from
  // offset 4. Zero counts as a failure, since retrying could loop forever. A size of 0 succeeds
  // without a call.
  while (size > 0) {
    plat::ClearSystemError();
    int64_t put = PlatCalls().write_some(file, bytes, size);
    if (put <= 0) {
      plat::NoteFileError(plat::SystemFileError(nullptr));
      return -1;
    }
    bytes += put;
    size -= static_cast<size_t>(put);
  }
  return 0;
}

namespace {

// A call's result, with the cause of its failure noted.
int Noted(int result) {
  if (result != 0) plat::NoteFileError(plat::SystemFileError(nullptr));
  return result;
}

}  // namespace

int PlatSyncFile(PlatFile *file) {
  plat::ClearSystemError();
  return Noted(PlatCalls().sync_file(file));
}

int PlatCloseFile(PlatFile *file) {
  plat::ClearSystemError();
  return Noted(PlatCalls().close_file(file));
}

PlatRegResult PlatRegWrite(PlatRegRoot root, const char *key, const char *name,
                           uint32_t type, const void *data, uint32_t size) {
  return PlatCalls().reg_set(root, key, name, type, data, size);
}

void PlatWriteBoxText(FILE *stream, const char *text, const char *caption,
                      PlatBoxKind kind) {
  size_t length = strlen(text);
  // The length is tested first: for empty text, length - 1 would wrap round and index outside the
  // string.
  bool needs_newline = length == 0 || text[length - 1] != '\n';
  fprintf(stream, "%s: %s%s%s", caption, kind == kWarningBox ? "warning: " : "",
          text, needs_newline ? "\n" : "");
  fflush(stream);
}

FILE *PlatBoxStream(PlatBoxKind kind) { return kind == kPlainBox ? stdout : stderr; }

PlatFile *PlatCreateTemporaryFile(const char *target, const char *name, char **path) {
  // Random names, so that names planted in a shared folder cannot make every
  // try fail.
  constexpr int kTries = 100;
  // In the target's own folder, so that the replacement is a rename within one folder. On Unix,
  // target pics/a.bmp, name x and random value 42 give pics/.x-0000002a.tmp.
  std::string stem = plat::FolderPrefix(target) + plat::kTemporaryMark + name + "-";
  std::random_device random;
  for (int attempt = 0; attempt < kTries; attempt++) {
    char suffix[16];
    snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
    std::string candidate = stem + suffix + ".tmp";
    PlatFile *file = nullptr;
    plat::ClearSystemError();
    PlatCreation creation = PlatCalls().create_file(candidate.c_str(), &file);
    if (creation == PlatCreation::kFailed) plat::NoteFileError(plat::SystemFileError(nullptr));
    if (creation == PlatCreation::kCreated) {
      plat::NoteFileError(PlatFileError::kUnknown);
      *path = static_cast<char *>(malloc(candidate.size() + 1));
      if (*path != nullptr) {
        memcpy(*path, candidate.c_str(), candidate.size() + 1);
        return file;
      }
      // Without its path the caller could neither rename nor remove the file, so it is removed
      // here.
      PlatCloseFile(file);
      PlatRemoveFile(candidate.c_str());
      return nullptr;
    }
    // Only a taken name is worth another try with a new random suffix.
    if (creation == PlatCreation::kFailed) return nullptr;
  }
  return nullptr;
}

int PlatReplaceWith(const char *target, const char *name,
                    bool (*fill)(PlatFile *file, const char *path, void *context), void *context) {
  char *temporary = nullptr;
  PlatFile *file = PlatCreateTemporaryFile(target, name, &temporary);
  if (file == nullptr) return -1;
  bool saved = fill(file, temporary, context) && PlatSyncFile(file) == 0;
  // The close stands before the && so that it runs even after a failed fill or sync; its own
  // failure also prevents the replacement.
  saved = PlatCloseFile(file) == 0 && saved;
  saved = saved && PlatReplaceFile(temporary, target) == 0;
  if (!saved) PlatRemoveFile(temporary);
  free(temporary);
  return saved ? 0 : -1;
}
