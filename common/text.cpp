// Small operations on single texts. Everything works byte by byte; the
// blank characters are chosen per operation.
#include "text.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "messages.h"
#include "platform.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsSign(char c) { return c == '-' || c == '+'; }

const char *SkipSpaces(const char *p) {
  while (*p == ' ') p++;
  return p;
}

const char *SkipDigits(const char *p, size_t *count) {
  const char *start = p;
  while (IsDigit(*p)) p++;
  *count += static_cast<size_t>(p - start);
  return p;
}

}  // namespace

char *CopyBounded(char *destination, const char *source, int n) {
  int i = 0;
  for (; i < n && source[i] != '\0'; i++) destination[i] = source[i];
  destination[i] = '\0';
  return destination;
}

char *TrimNewline(char *text) {
  size_t length = strlen(text);
  if (length > 0 && text[length - 1] == '\n') text[length - 1] = '\0';
  return text;
}

char *FlattenLineBreaks(char *text) {
  size_t length = strlen(text);
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n')) {
    text[--length] = '\0';
  }
  for (char *p = text; *p != '\0'; p++) {
    if (*p == '\r' || *p == '\n') *p = ' ';
  }
  return text;
}

int IsBlank(const char *text) { return *SkipBlanks(text) == '\0'; }

char *TrimTrailingSpaces(char *text) {
  size_t length = strlen(text);
  while (length > 0 && text[length - 1] == ' ') text[--length] = '\0';
  return text;
}

const char *SkipBlanks(const char *text) {
  while (*text == ' ' || *text == '\t') text++;
  return text;
}

char *ReplaceAll(const char *text, const char *search, const char *replacement) {
  if (text == nullptr) return nullptr;
  if (replacement == nullptr) replacement = "";
  size_t text_length = strlen(text);
  size_t search_length = search == nullptr ? 0 : strlen(search);
  size_t replacement_length = strlen(replacement);

  // An empty search would occur at every position: it finds nothing here,
  // so the result is a copy of the text.
  size_t count = 0;
  if (search_length > 0) {
    for (const char *p = strstr(text, search); p != nullptr;
         p = strstr(p + search_length, search)) {
      count++;
    }
  }
  // A longer replacement grows the text; refuse sizes that do not fit.
  size_t size = text_length + 1;
  if (replacement_length > search_length) {
    size_t growth = replacement_length - search_length;
    if (count > (SIZE_MAX - size) / growth) return nullptr;
    size += count * growth;
  } else {
    size -= count * (search_length - replacement_length);
  }
  char *result = static_cast<char *>(malloc(size));
  if (result == nullptr) return nullptr;

  char *out = result;
  const char *rest = text;
  for (size_t i = 0; i < count; i++) {
    const char *found = strstr(rest, search);
    memcpy(out, rest, static_cast<size_t>(found - rest));
    out += found - rest;
    memcpy(out, replacement, replacement_length);
    out += replacement_length;
    rest = found + search_length;
  }
  memcpy(out, rest, strlen(rest) + 1);
  return result;
}

char *ChangeExtension(const char *path, const char *extension) {
  size_t path_length = strlen(path);
  size_t extension_length = strlen(extension);
  char *copy = static_cast<char *>(XMalloc(path_length + extension_length + 1));
  memcpy(copy, path, path_length + 1);
  // The last component starts at the platform's own separator only (the
  // backslash on Windows, where a forward slash is an ordinary character).
  char *component = strrchr(copy, kPathSeparator);
  if (component == nullptr) component = copy;
  char *dot = strrchr(component, '.');
  memcpy(dot != nullptr ? dot : copy + path_length, extension,
         extension_length + 1);
  return copy;
}

char *Substring(const char *text, int start, int n) {
  // Negative positions and lengths count as 0. The copy is sized to what is
  // taken, not to n, so a large n costs nothing.
  size_t from = start > 0 ? static_cast<size_t>(start) : 0;
  size_t most = n > 0 ? static_cast<size_t>(n) : 0;
  size_t length = strlen(text);
  size_t taken = 0;
  if (from < length) taken = length - from < most ? length - from : most;
  char *result = static_cast<char *>(XMalloc(taken + 1));
  if (taken > 0) memcpy(result, text + from, taken);
  result[taken] = '\0';
  return result;
}

char *Unquote(const char *text) {
  if (*text == '"') text++;
  char *copy = XStrDup(text);
  size_t length = strlen(copy);
  if (length > 0 && copy[length - 1] == '"') copy[length - 1] = '\0';
  return copy;
}

char *Quote(const char *text) { return Concat3("\"", text, "\""); }

int StartsWithNumber(const char *text) {
  const char *p = SkipSpaces(text);
  if (IsSign(*p)) p++;
  return IsDigit(*p);
}

int IsNumber(const char *text) {
  size_t digits = 0;
  const char *p = SkipSpaces(text);
  if (IsSign(*p)) p++;
  p = SkipDigits(p, &digits);
  if (*p == '.') p = SkipDigits(p + 1, &digits);
  if (*p == 'e' || *p == 'E') p++;
  if (IsSign(*p)) p++;
  size_t exponent_digits = 0;
  p = SkipDigits(p, &exponent_digits);
  p = SkipSpaces(p);
  return *p == '\0' && digits > 0;
}
