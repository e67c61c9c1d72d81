// Directory search.
#define PLAT_WIN32_IMPLEMENTATION
#include "platform.h"

#include <windows.h>

#include <cstring>

// Lists directory entries through a heap-held find handle: PlatFindFirst already delivers the
// first entry, PlatFindNext the later ones, and PlatFindClose must end the search.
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
  // No match and a failure both give null, leaving nothing to close.
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  TakeEntry(found, entry);
  return new PlatDirSearch{handle};
}

bool PlatFindNext(PlatDirSearch *search, PlatDirEntry *entry) {
  WIN32_FIND_DATAA found;
  // The end and an error look alike here; entry keeps its old contents and search stays open.
  if (!FindNextFileA(search->handle, &found)) return false;
  TakeEntry(found, entry);
  return true;
}

void PlatFindClose(PlatDirSearch *search) {
  FindClose(search->handle);
  delete search;
}

