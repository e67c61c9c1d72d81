// Directory search with Windows wildcard rules.
#include "platform.h"
#include "ascii.h"
#include "internal.h"

#include <dirent.h>

#include <cstring>
#include <string>
#include <string_view>

// Lists the entries of one folder whose names fit a wildcard pattern. PlatFindFirst splits the
// path, opens the folder and returns a heap-allocated search along with its first match.
// PlatFindNext resumes at the directory stream's position, the only progress kept. PlatFindClose
// must end each returned search, once.
struct PlatDirSearch {
  DIR *dir;
  std::string folder;
  std::string pattern;
};

namespace {

// "*" matches any run, "?" one character, letters without case.
bool WildcardMatch(const char *pattern, const char *name) {
  const char *star = nullptr;
  const char *resume = nullptr;
  while (*name != '\0') {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == '?' ||
               (*pattern != '\0' &&
                FoldAscii(*pattern) == FoldAscii(*name))) {
      pattern++;
      name++;
    } else if (star != nullptr) {
      // On a mismatch the latest star takes one more character and the rest is retried: with "*ab"
      // and "aab", b fails on the second a, so matching restarts there and succeeds.
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') pattern++;
  return *pattern == '\0';
}

bool NameMatches(const std::string &pattern, const char *name) {
  // "*.*" also accepts names without a dot, such as "README", which WildcardMatch would refuse.
  return pattern == "*.*" || WildcardMatch(pattern.c_str(), name);
}

bool NextMatch(PlatDirSearch *search, PlatDirEntry *entry) {
  while (struct dirent *found = readdir(search->dir)) {
    size_t length = strlen(found->d_name);
    // A name that can't fit with its terminator is skipped, not cut short.
    if (length >= sizeof entry->name) continue;
    if (!NameMatches(search->pattern, found->d_name)) continue;
    memcpy(entry->name, found->d_name, length + 1);
    std::string full = search->folder + "/" + found->d_name;
    entry->is_folder = plat_unix::IsFolder(full.c_str());
    return true;
  }
  return false;
}

}  // namespace

PlatDirSearch *PlatFindFirst(const char *pattern_path, PlatDirEntry *entry) {
  // The folder is what comes before the last slash ("/" for a name in the
  // root), or the current folder when there is no slash.
  std::string_view path = pattern_path;
  size_t slash = path.rfind('/');
  std::string_view folder = ".";
  std::string_view pattern = path;
  if (slash != path.npos) {
    folder = path.substr(0, slash == 0 ? 1 : slash);
    pattern = path.substr(slash + 1);
  }
  std::string folder_path(folder);
  DIR *dir = opendir(folder_path.c_str());
  if (dir == nullptr) return nullptr;
  auto *search = new PlatDirSearch{dir, std::move(folder_path), std::string(pattern)};
  if (!NextMatch(search, entry)) {
    // With no match the caller gets no search to close, so it is released here.
    PlatFindClose(search);
    return nullptr;
  }
  return search;
}

bool PlatFindNext(PlatDirSearch *search, PlatDirEntry *entry) {
  return NextMatch(search, entry);
}

void PlatFindClose(PlatDirSearch *search) {
  closedir(search->dir);
  delete search;
}
