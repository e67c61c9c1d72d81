// LookupValue over any lines: the first line of the input is the key, the
// others are the lines; the result is checked against a plain reading of
// the rule (skip blanks, pass comments, key ignoring case, then "=").
#include <strings.h>

#include <cstring>
#include <vector>

#include "fuzz.h"
#include "words.h"

namespace {

const char *SkipSpacesAndTabs(const char *p) {
  while (*p == ' ' || *p == '\t') p++;
  return p;
}

const char *Expected(const char *key, const std::vector<char *> &lines) {
  size_t n = strlen(key);
  for (char *line : lines) {
    const char *p = SkipSpacesAndTabs(line);
    if (*p == '#') continue;
    if (strlen(p) > n && p[n] == '=' && strncasecmp(p, key, n) == 0) {
      return SkipSpacesAndTabs(p + n + 1);
    }
  }
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text = TextOf(data, size);
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != text.npos; start = end + 1) {
    parts.push_back(text.substr(start, end - start));
  }
  parts.push_back(text.substr(start));
  std::vector<char *> lines;
  for (size_t i = 1; i < parts.size(); i++) lines.push_back(parts[i].data());
  const char *key = parts[0].c_str();
  const char *found = LookupValue(key, int(lines.size()), lines.data());
  FUZZ_CHECK(found == Expected(key, lines));
  return 0;
}
