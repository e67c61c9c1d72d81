// Adding a folder to the current user's PATH value.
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

// Adds the folder unless it is listed; locked tells whether this process
// holds the registry lock, without which nothing is written.
int AddIfMissing(const char *folder, bool locked) {
  char *old_value;
  uint32_t type;
  switch (ReadRegValue(kRoot, kKey, kValue, kMaxPathLength, &old_value, &type)) {
    case kValueRead:
      break;
    case kValueMissing:  // a new value is a plain string
      old_value = XStrDup("");
      type = kRegSz;
      break;
    default:  // never taken for an empty value: rewriting it would lose it
      return 1;
  }
  // A REG_EXPAND_SZ value keeps its type, so that its %name% references
  // still expand. A value of any other type is not a list of folders and
  // stays as it is.
  if (type != kRegSz && type != kRegExpandSz) {
    free(old_value);
    return 1;
  }
  // Memory running out from here on takes the fatal path, before anything
  // has been written.
  char *listed = ComparisonCopy(old_value);
  char *wanted = ComparisonCopy(folder);
  int status = 0;
  if (strstr(listed, wanted) == nullptr) {
    char *new_value = Concat3(old_value, ";", folder);
    bool written = locked && strlen(new_value) <= kMaxPathLength &&
                   WriteRegValue(kRoot, kKey, kValue, type, new_value) == 0;
    status = written ? 0 : 1;
    free(new_value);
  }
  free(wanted);
  free(listed);
  free(old_value);
  return status;
}

}  // namespace

int ExtendUserPath(const char *folder) {
  // Held from the read to the write, so that runs at the same time never
  // lose each other's folder. Without it the value is still read: a folder
  // that is listed already needs no write.
  bool locked = PlatLockRegistry();
  int status = AddIfMissing(folder, locked);
  if (locked) PlatUnlockRegistry();
  return status;
}
