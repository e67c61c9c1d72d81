// ReplaceAll over any texts, each possibly NULL, against a plain
// left-to-right replacement without overlap.
#include <cstring>

#include "fuzz.h"
#include "text.h"

namespace {

std::string Expected(const std::string &text, const std::string &search,
                     const std::string &replacement) {
  if (search.empty()) return text;  // an empty search replaces nothing
  std::string out;
  size_t start = 0;
  for (size_t found; (found = text.find(search, start)) != text.npos;
       start = found + search.size()) {
    out += text.substr(start, found - start) + replacement;
  }
  return out + text.substr(start);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  // The first byte says which of the three texts are NULL; the rest holds
  // them, separated by NULs.
  uint8_t absent = data[0];
  std::vector<std::string> parts = PartsOf(data + 1, size - 1);
  parts.resize(3);
  auto argument = [&](int i) {
    return (absent >> i & 1) != 0 ? nullptr : parts[size_t(i)].c_str();
  };
  char *result = ReplaceAll(argument(0), argument(1), argument(2));
  if (argument(0) == nullptr) {
    FUZZ_CHECK(result == nullptr);
    return 0;
  }
  FUZZ_CHECK(result != nullptr);
  std::string search = argument(1) == nullptr ? "" : parts[1];
  std::string replacement = argument(2) == nullptr ? "" : parts[2];
  FUZZ_CHECK(result == Expected(parts[0], search, replacement));
  free(result);
  return 0;
}
