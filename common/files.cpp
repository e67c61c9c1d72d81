// Files, folders and programs.
#include "files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cmdline.h"
#include "messages.h"
#include "platform.h"

int FileExists(const char *path) {
  FILE *file = PlatOpenText(path, "r");
  if (file == nullptr) return 0;
  fclose(file);
  return 1;
}

int CopyTextFile(const char *source, const char *target) {
  FILE *in = PlatOpenText(source, "r");
  if (in == nullptr) Fatal("Can't open %s", source);
  // Opening the target for writing would empty the source: a copy onto
  // itself leaves the file as it is.
  if (PlatSameFile(source, target)) {
    fclose(in);
    return 1;
  }
  FILE *out = PlatOpenText(target, "w");
  if (out == nullptr) Fatal("Can't create %s", target);
  char buffer[512];
  bool written = true;
  while (written) {
    size_t got = fread(buffer, 1, sizeof buffer, in);
    if (got == 0) break;
    written = PlatCalls().write_file(buffer, 1, got, out) == got;
  }
  // The runtime may hold the last bytes until the close; a close that fails
  // is a failed write too.
  written = fclose(out) == 0 && written;
  fclose(in);
  if (!written) Fatal("Can't write %s", target);
  return 1;
}

namespace {

// The names of the entries of folder that match pattern ("" or NULL: every
// name) and are folders or files as wanted; never "." or "..".
StringList ListEntries(const char *folder, const char *pattern, bool folders) {
  StringList names = NewStringList(0);
  char *search_path =
      JoinPath(folder, pattern == nullptr || pattern[0] == '\0' ? "*.*" : pattern);
  PlatDirEntry entry;
  PlatDirSearch *search = PlatFindFirst(search_path, &entry);
  free(search_path);
  if (search == nullptr) return names;
  do {
    if (strcmp(entry.name, ".") == 0 || strcmp(entry.name, "..") == 0) continue;
    if (entry.is_folder == folders) AppendStringListItem(&names, entry.name);
  } while (PlatFindNext(search, &entry));
  PlatFindClose(search);
  return names;
}

}  // namespace

StringList ListFiles(const char *folder, const char *pattern) {
  return ListEntries(folder, pattern, false);
}

StringList ListFolders(const char *folder, const char *pattern) {
  return ListEntries(folder, pattern, true);
}

int RunAndWait(const char *file, const char *parameters, int show) {
  if (parameters == nullptr) return PlatRunAndWait(file, nullptr, nullptr, show);
  // Every word takes at least one character and a blank, so this is room
  // for all of them and the terminator.
  int most = static_cast<int>(strlen(parameters) / 2 + 1);
  char **words = static_cast<char **>(XMalloc((most + 1) * sizeof(char *)));
  SplitCommandLine(parameters, most, words);
  int result = PlatRunAndWait(file, parameters, words, show);
  FreeStrings(words);
  free(words);
  return result;
}

namespace {

constexpr size_t kNoParent = static_cast<size_t>(-1);

// True when the first length characters of path name nothing to create: empty,
// ".", "..", or a lone separator, after any drive prefix.
bool NothingToCreate(const char *path, size_t length) {
  if (kHasDrivePrefix && length >= 2 && path[1] == ':') {
    path += 2;
    length -= 2;
  }
  if (length == 0) return true;
  if (length == 1) return path[0] == '.' || IsFolderSeparator(path[0]);
  return length == 2 && path[0] == '.' && path[1] == '.';
}

size_t LastOf(const char *path, size_t length, char c) {
  for (size_t i = length; i > 0; i--) {
    if (path[i - 1] == c) return i - 1;
  }
  return kNoParent;
}

// The length of the parent of the first length characters of path: the part
// before the last "/", or, where backslashes separate too and there is no
// "/", before the last backslash. kNoParent when there is no separator.
size_t ParentLength(const char *path, size_t length) {
  size_t cut = LastOf(path, length, '/');
  if (cut == kNoParent && IsFolderSeparator('\\')) cut = LastOf(path, length, '\\');
  return cut;
}

}  // namespace

int MakeFolders(const char *path) {
  if (path == nullptr) return 0;
  size_t length = strlen(path);
  if (NothingToCreate(path, length)) return 0;
  // Walk up the chain of parents in a working copy, ending each one with a
  // NUL, then create them from the top down by putting the separators back.
  // Iterative, so a path of many levels cannot exhaust the stack.
  char *work = static_cast<char *>(XMalloc(length + 1));
  memcpy(work, path, length + 1);
  for (size_t end = length;;) {
    size_t parent = ParentLength(work, end);
    if (parent == kNoParent || NothingToCreate(work, parent)) break;
    work[parent] = '\0';
    end = parent;
  }
  for (;;) {
    PlatMakeFolder(work);  // one that exists or cannot be made is passed over
    size_t end = strlen(work);
    if (end == length) break;
    work[end] = path[end];
  }
  free(work);
  return 1;
}

char *EnsureDataFile(const char *source_folder, const char *company,
                     const char *product, const char *file_name) {
  char *folder = DataFolder(company, product);
  char *data_path = JoinPath(folder, file_name);
  if (!FileExists(data_path)) {
    MakeFolders(folder);  // the company folder first, then the product folder
    char *source = JoinPath(source_folder, file_name);
    CopyTextFile(source, data_path);
    free(source);
  }
  free(folder);
  return data_path;
}
