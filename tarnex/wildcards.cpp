// Picture words with wildcards.
#include "wildcards.h"

#include <algorithm>
#include <cstring>

#include "cmdline.h"
#include "files.h"
#include "platform.h"

bool IsPicturePattern(const char *word) {
  return strpbrk(word, "*?") != nullptr && FileExists(word) == 0 && !PlatIsFolder(word);
}

std::vector<std::string> ExpandPicturePattern(const char *pattern) {
  // The folder part: up to the last separator, or a drive's "C:".
  size_t folder_length = 0;
  for (size_t i = 0; pattern[i] != '\0'; i++) {
    if (IsFolderSeparator(pattern[i]) || (kHasDrivePrefix && i == 1 && pattern[i] == ':')) {
      folder_length = i + 1;
    }
  }
  std::string folder(pattern, folder_length);
  std::vector<std::string> names;
  PlatDirEntry entry;
  PlatDirSearch *search = PlatFindFirst(pattern, &entry);
  if (search == nullptr) return names;
  do {
    if (!entry.is_folder) names.push_back(folder + entry.name);
  } while (PlatFindNext(search, &entry));
  PlatFindClose(search);
  // As a directory listing shows them: letters without case, ties by bytes.
  std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
    int order = CompareNoCase(a.c_str(), b.c_str());
    return order != 0 ? order < 0 : a < b;
  });
  return names;
}
