// SplitWords and SplitWordsAt over any line: the words lie inside the
// caller's line, in order and apart, and the array ends in NULL.
#include <cstring>
#include <vector>

#include "fuzz.h"
#include "words.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  char separator = char(data[0]);
  int max = data[1] % 40;
  std::string text = TextOf(data + 2, size - 2);
  std::vector<char> line(text.begin(), text.end());
  line.push_back('\0');
  std::vector<char *> words(size_t(max) + 1);
  int count = separator == ' ' ? SplitWords(line.data(), max, words.data())
                               : SplitWordsAt(separator, line.data(), max, words.data());
  FUZZ_CHECK(count >= 0 && count <= max);
  FUZZ_CHECK(words[size_t(count)] == nullptr);
  const char *after_previous = line.data();
  for (int i = 0; i < count; i++) {
    const char *word = words[size_t(i)];
    FUZZ_CHECK(
        Inside(word, after_previous, size_t(line.data() + text.size() - after_previous)));
    after_previous = word + strlen(word);
    FUZZ_CHECK(Inside(after_previous, line.data(), text.size()));
    // An unquoted word holds no separator.
    bool quoted = word > line.data() && word[-1] == '"';
    if (!quoted && separator != '\0') {
      FUZZ_CHECK(strchr(word, separator) == nullptr);
    }
  }
  return 0;
}
