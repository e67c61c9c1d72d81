// Adding a folder to the current user's PATH value, and taking it off.
#include "userpath.h"

#include <cstdlib>
#include <cstring>

#include "messages.h"
#include "platform.h"
#include "registry.h"

namespace {

const char kRoot[] = "HKCU";
const char kKey[] = "Environment";
const char kValue[] = "PATH";
// The longest value Windows takes for an environment variable, 32,767
// characters, counted here in bytes of the program's text: no character
// takes fewer bytes than UTF-16 units, so a value of this length is never
// longer than Windows takes.
constexpr size_t kMaxPathLength = 32767;

// The text wrapped in ";" with the letters a to z upper-cased, so that a
// substring search finds whole elements only, without case.
char *ComparisonCopy(const char *text) {
  return UpperCaseAscii(Surround(text, ";"));
}

}  // namespace

char *Surround(const char *text, const char *wrapper) {
  return Concat3(wrapper, text, wrapper);
}

char *UpperCaseAscii(char *text) {
  for (char *p = text; *p != '\0'; p++) {
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
  }
  return text;
}

namespace {

// Reads the PATH value and its type into *value and *type. A missing value
// is an empty plain string. False when the value cannot be read, or is of
// another type than a string: such a value is not a list of folders and
// must stay as it is, never be taken for an empty one.
bool ReadUserPath(char **value, uint32_t *type) {
  switch (ReadRegValue(kRoot, kKey, kValue, kMaxPathLength, value, type)) {
    case kValueRead:
      break;
    case kValueMissing:
      *value = XStrDup("");
      *type = kRegSz;
      return true;
    default:
      return false;
  }
  // A REG_EXPAND_SZ value keeps its type when written back, so that its
  // %name% references still expand.
  if (*type == kRegSz || *type == kRegExpandSz) return true;
  free(*value);
  return false;
}

// The value as changed, or NULL when it needs no change.
using Change = char *(*)(const char *value, const char *folder);

// Appends the folder unless it is listed: alone to an empty value, and
// without a second ";" to a value that ends in one. This deliberately
// departs from the plain value + ";" + folder, which gave ";folder" or
// "...;;folder": an empty element ends a command prompt's search of PATH
// there, so the folder behind it was never found. Empty elements of the
// user's own elsewhere in the value stay as they are.
char *Appended(const char *value, const char *folder) {
  char *listed = ComparisonCopy(value);
  char *wanted = ComparisonCopy(folder);
  const size_t length = strlen(value);
  const char *separator = length == 0 || value[length - 1] == ';' ? "" : ";";
  char *changed = strstr(listed, wanted) == nullptr
                      ? Concat3(value, separator, folder)
                      : nullptr;
  free(wanted);
  free(listed);
  return changed;
}

// Takes out every place where the folder is listed, found as Appended finds
// it, each with one ";" that joins it to its neighbour: the one before it,
// or for the first element the one after, so that no new empty element is
// left where it stood. Everything else stays byte for byte, a trailing ";"
// and empty elements included. A folder that holds a
// ";" is taken out where its elements stand together in this order, so that
// removing takes back exactly what adding appended.
char *Removed(const char *value, const char *folder) {
  char *wanted = ComparisonCopy(folder);
  const size_t folder_length = strlen(folder);
  char *rest = XStrDup(value);
  bool changed = false;
  for (;;) {
    char *listed = ComparisonCopy(rest);
    const char *found = strstr(listed, wanted);
    bool is_listed = found != nullptr;
    // The comparison copy's leading ";" puts the match's offset on the
    // folder's first byte in the value.
    size_t start = is_listed ? size_t(found - listed) : 0;
    free(listed);
    if (!is_listed) break;
    size_t end = start + folder_length;
    if (start > 0) {
      start--;  // the ";" before it
    } else if (rest[end] != '\0') {
      end++;  // the first element: the ";" after it
    }
    memmove(rest + start, rest + end, strlen(rest + end) + 1);
    changed = true;
  }
  free(wanted);
  if (changed) return rest;
  free(rest);
  return nullptr;
}

// Changes the value, when it needs it, and writes it back with its type;
// locked tells whether this process holds the registry lock, without which
// nothing is written. 0 when the value holds what it should at the end.
int ChangeUserPath(const char *folder, Change change, bool locked) {
  char *value;
  uint32_t type;
  if (!ReadUserPath(&value, &type)) return 1;
  // Memory running out from here on takes the fatal path, before anything
  // has been written.
  char *changed = change(value, folder);
  int status = 0;
  if (changed != nullptr) {
    bool written = locked && strlen(changed) <= kMaxPathLength &&
                   WriteRegValue(kRoot, kKey, kValue, type, changed) == 0;
    status = written ? 0 : 1;
    free(changed);
  }
  free(value);
  return status;
}

// Held from the read to the write, so that runs at the same time never
// lose each other's change; a run that can't get it in time changes
// nothing and ends with status 1.
int ChangeUserPathLocked(const char *folder, Change change) {
  // Read first: a value that needs no change needs no lock, and no wait for
  // one.
  char *value;
  uint32_t type;
  if (!ReadUserPath(&value, &type)) return 1;
  char *changed = change(value, folder);
  free(value);
  if (changed == nullptr) return 0;
  free(changed);
  bool locked = PlatLockRegistry() == 0;
  int status = ChangeUserPath(folder, change, locked);
  if (locked) PlatUnlockRegistry();
  return status;
}

}  // namespace

namespace {

// A folder argument that is empty or holds an empty element (";", ";C:\T",
// "C:\T;", "C:\T;;C:\U") is refused: adding it would add empty elements,
// and taking those off is no uninstaller's business.
bool HasEmptyElement(const char *folder) {
  const size_t length = strlen(folder);
  return length == 0 || folder[0] == ';' || folder[length - 1] == ';' ||
         strstr(folder, ";;") != nullptr;
}

}  // namespace

int ExtendUserPath(const char *folder) {
  if (HasEmptyElement(folder)) return 1;
  return ChangeUserPathLocked(folder, Appended);
}

int RemoveFromUserPath(const char *folder) {
  if (HasEmptyElement(folder)) return 1;
  return ChangeUserPathLocked(folder, Removed);
}
