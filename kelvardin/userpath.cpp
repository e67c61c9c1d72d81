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

int ExtendUserPath(const char *folder) {
  char *old_value;
  uint32_t type;
  switch (ReadRegValue(kRoot, kKey, kValue, &old_value, &type)) {
    case kValueRead:
      break;
    case kValueMissing:  // a new value is a plain string
      old_value = XStrDup("");
      type = kRegSz;
      break;
    default:  // never taken for an empty value: rewriting it would lose it
      return 0;
  }
  // A REG_EXPAND_SZ value keeps its type, so that its %name% references
  // still expand. A value of any other type is not a list of folders and
  // stays as it is.
  if (type != kRegSz && type != kRegExpandSz) {
    free(old_value);
    return 0;
  }
  // Memory running out from here on takes the fatal path, before anything
  // has been written.
  char *listed = ComparisonCopy(old_value);
  char *wanted = ComparisonCopy(folder);
  if (strstr(listed, wanted) == nullptr) {
    char *new_value = Concat3(old_value, ";", folder);
    WriteRegValue(kRoot, kKey, kValue, type, new_value);
    free(new_value);
  }
  free(wanted);
  free(listed);
  free(old_value);
  return 0;
}
