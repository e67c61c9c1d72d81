// Command line splitting, options and run folders.
#include "cmdline.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ascii.h"
#include "messages.h"
#include "platform.h"

namespace {

void RemoveElement(int *count, char **elements, int index) {
  for (int i = index; i < *count - 1; i++) elements[i] = elements[i + 1];
  elements[*count - 1] = nullptr;
  --*count;
}

char *CheckedCopy(const char *text, size_t length) {
  char *copy = static_cast<char *>(malloc(length + 1));
  if (copy == nullptr) Fatal("out of memory");
  memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

}  // namespace

int SplitCommandLine(const char *text, int max, char **elements) {
  size_t length = strlen(text);
  char *scan = CheckedCopy(text, length);
  char *word = static_cast<char *>(malloc(length + 1));
  if (word == nullptr) Fatal("out of memory");
  int count = 0;
  const char *p = scan;
  while (max > 0) {
    while (IsCommandLineBlank(*p)) p++;
    if (*p == '\0') break;
    size_t n = 0;
    if (*p == '"') {
      for (p++; *p != '\0'; p++) {
        if (*p == '"') {
          if (p[1] != '"') {
            p++;
            break;
          }
          p++;  // a doubled quote stands for one
        }
        word[n++] = *p;
      }
    } else {
      while (*p != '\0' && !IsCommandLineBlank(*p)) word[n++] = *p++;
    }
    elements[count++] = CheckedCopy(word, n);
    if (count == max) break;
  }
  free(scan);
  free(word);
  elements[count] = nullptr;
  return count;
}

int TakeFlag(int *count, char **elements, const char *flag) {
  size_t length = strlen(flag);
  for (int i = 0; i < *count; i++) {
    if (strlen(elements[i]) == length && SameNoCaseN(elements[i], flag, length)) {
      RemoveElement(count, elements, i);
      return 1;
    }
  }
  return 0;
}

const char *TakeOption(int *count, char **elements, const char *prefix,
                       const char *default_text) {
  size_t length = strlen(prefix);
  for (int i = 0; i < *count; i++) {
    char *element = elements[i];
    if (strlen(element) >= length && SameNoCaseN(element, prefix, length)) {
      RemoveElement(count, elements, i);
      return element + length;
    }
  }
  return default_text;
}

// Ignoring case folds the ASCII letters only (FoldAscii): that is what
// tolower and _strnicmp do in the "C" locale, which the programs never leave,
// and it keeps another locale from folding further bytes.
int SameNoCaseN(const char *a, const char *b, size_t n) {
  for (size_t i = 0; i < n; i++) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return 0;
    if (a[i] == '\0') return 1;  // both ended together
  }
  return 1;
}

int CompareNoCase(const char *a, const char *b) {
  for (; *a != '\0' && *b != '\0'; a++, b++) {
    signed char left = static_cast<signed char>(FoldAscii(*a));
    signed char right = static_cast<signed char>(FoldAscii(*b));
    if (left < right) return -1;
    if (left > right) return 1;
  }
  if (*a == '\0') return 0 - static_cast<signed char>(*b);
  return static_cast<signed char>(*a);
}

namespace {

bool NeedsSeparator(const char *folder) {
  size_t length = strlen(folder);
  return length > 0 && folder[length - 1] != kPathSeparator;
}

size_t JoinedLength(const char *folder, const char *name) {
  return strlen(folder) + (NeedsSeparator(folder) ? 1 : 0) + strlen(name);
}

// Writes folder, separator and name into destination, which has room.
void WriteJoined(char *destination, const char *folder, const char *name) {
  size_t length = strlen(folder);
  memcpy(destination, folder, length);
  if (NeedsSeparator(folder)) destination[length++] = kPathSeparator;
  strcpy(destination + length, name);
}

}  // namespace

// Exhausted memory takes the fatal path with "Out of memory", as the other
// checked allocations do; there is no caller that could handle a null path.
char *JoinPath(const char *folder, const char *name) {
  char *joined = static_cast<char *>(XMalloc(JoinedLength(folder, name) + 1));
  WriteJoined(joined, folder, name);
  return joined;
}

int JoinPathInto(int size, char *destination, const char *folder,
                 const char *name) {
  if (size <= 0 || JoinedLength(folder, name) >= static_cast<size_t>(size)) return 0;
  WriteJoined(destination, folder, name);
  return 1;
}

char *FolderOfPath(const char *path) {
  // Split into the drive, the root separators, and the components with the
  // first separator of the run in front of each; lead bytes of double-byte
  // characters carry their second byte with them.
  std::string drive;
  const char *p = path;
  if (kHasDrivePrefix && p[0] != '\0' && !PlatIsLeadByte(p[0]) && p[1] == ':') {
    drive.assign(p, 2);
    p += 2;
  }
  std::string root;
  if (IsFolderSeparator(*p)) {
    root += *p;
    if (drive.empty() && p[1] == p[0]) root += p[1];  // a network path
    while (IsFolderSeparator(*p)) p++;
  }
  bool any_separator = !root.empty();
  std::vector<std::string> parts;  // each with its separator in front
  std::string part;
  while (*p != '\0') {
    if (IsFolderSeparator(*p)) {
      any_separator = true;
      if (!part.empty()) parts.push_back(part);
      part.assign(1, *p);
      while (IsFolderSeparator(*p)) p++;
      continue;
    }
    if (PlatIsLeadByte(static_cast<unsigned char>(*p)) && p[1] != '\0') {
      part += *p++;
    }
    part += *p++;
  }
  bool trailing_separator = part.size() == 1 && IsFolderSeparator(part[0]);
  if (!part.empty() && !trailing_separator) parts.push_back(part);
  if (!parts.empty()) parts.pop_back();  // the last component goes
  std::string result = drive + root;
  for (const std::string &kept : parts) result += kept;
  if (!any_separator || result.empty()) return XStrDup(".");
  return XStrDup(result.c_str());
}

namespace {

// Longer than any executable path either system reports.
constexpr int kLongestPath = 1 << 16;

}  // namespace

// The executable's path is read at full length, in a buffer that grows until
// the path fits. A path that cannot be read gives NULL, never ".": the
// current folder is not the program's, and a file planted there must not be
// taken for one beside the program.
char *ProgramFolder(void) {
  for (int size = 512; size <= kLongestPath; size *= 2) {
    std::vector<char> path(static_cast<size_t>(size));
    int length = PlatExecutablePath(path.data(), size);
    if (length < 0) return nullptr;
    if (length < size) return FolderOfPath(path.data());
  }
  return nullptr;
}

char *DataFolder(const char *company, const char *product) {
  const char *base = PlatDataFolderBase();
  if (base == nullptr) Fatal("The APPDATA environment variable is missing.");
  char *company_folder = JoinPath(base, company);
  char *folder = JoinPath(company_folder, product);
  free(company_folder);
  return folder;
}

uint32_t ProcessId(void) { return PlatProcessId(); }
