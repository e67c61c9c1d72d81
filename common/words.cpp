// In-place word splitting, key=value lookup over lines, and joining words.
#include "words.h"

#include <cstring>

#include "cmdline.h"
#include "messages.h"
#include "text.h"

const char *LookupValue(const char *key, int count, char **lines) {
  size_t length = strlen(key);
  for (int i = 0; i < count; i++) {
    const char *line = SkipBlanks(lines[i]);
    if (*line == '#') continue;
    // A match over the key's length means the line holds that many bytes,
    // so the byte after them can be read.
    if (SameNoCaseN(line, key, length) && line[length] == '=') {
      return SkipBlanks(line + length + 1);
    }
  }
  return nullptr;
}

int SplitWordsAt(char separator, char *line, int max, char **words) {
  int count = 0;
  char *p = line;
  while (count < max) {
    while (*p == ' ') p++;
    if (*p == '\0') break;
    char end = separator;
    if (*p == '"') {
      end = '"';
      p++;
    }
    words[count++] = p;
    // A NUL separator simply lets the word run to the end of the line.
    while (*p != '\0' && *p != end) p++;
    if (*p != '\0') *p++ = '\0';
  }
  words[count] = nullptr;
  return count;
}

int SplitWords(char *line, int max, char **words) {
  return SplitWordsAt(' ', line, max, words);
}

char *JoinArgs(int count, char **elements) {
  size_t size = 1;
  for (int i = 0; i < count; i++) size += strlen(elements[i]) + 1;
  char *joined = static_cast<char *>(XMalloc(size));
  char *out = joined;
  for (int i = 0; i < count; i++) {
    *out++ = ' ';
    size_t length = strlen(elements[i]);
    memcpy(out, elements[i], length);
    out += length;
  }
  *out = '\0';
  return joined;
}
