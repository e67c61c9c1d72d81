// Directory search, through the wide-character calls (widetext.cpp).
#define PLAT_WIN32_IMPLEMENTATION
#include "platform.h"
#include "internal.h"

#include <windows.h>

#include <cstring>
#include <string>

// Lists directory entries through a heap-held find handle: PlatFindFirst already delivers the
// first entry, PlatFindNext the later ones, and PlatFindClose must end the search.
struct PlatDirSearch {
  HANDLE handle;
};

namespace {

// The entry in the code page; false for a name with a character that the
// code page cannot hold, which is passed over: no call could open it under
// a name with "?" in its place.
bool TakeEntry(const WIN32_FIND_DATAW &found, PlatDirEntry *entry) {
  std::string name;
  if (!plat_windows::Narrow(found.cFileName, wcslen(found.cFileName), &name) ||
      name.size() >= sizeof entry->name) {
    return false;
  }
  memcpy(entry->name, name.c_str(), name.size() + 1);
  entry->is_folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return true;
}

// The next entry that the code page can hold.
bool FindNextEntry(HANDLE handle, PlatDirEntry *entry) {
  WIN32_FIND_DATAW found;
  while (FindNextFileW(handle, &found)) {
    if (TakeEntry(found, entry)) return true;
  }
  return false;
}

}  // namespace

PlatDirSearch *PlatFindFirst(const char *pattern_path, PlatDirEntry *entry) {
  WIN32_FIND_DATAW found;
  HANDLE handle = FindFirstFileW(plat_windows::WidePath(pattern_path).c_str(), &found);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  if (!TakeEntry(found, entry) && !FindNextEntry(handle, entry)) {
    FindClose(handle);
    return nullptr;
  }
  return new PlatDirSearch{handle};
}

bool PlatFindNext(PlatDirSearch *search, PlatDirEntry *entry) {
  return FindNextEntry(search->handle, entry);
}

void PlatFindClose(PlatDirSearch *search) {
  FindClose(search->handle);
  delete search;
}
