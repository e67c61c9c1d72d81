// LoadLines over any section file: the text up to the input's first NUL is
// the section name, the rest is the file. Every line is a piece of at most
// 254 bytes without its line end, none blank, and the array ends in NULL.
#include <cstring>

#include "fuzz.h"
#include "readers.h"
#include "stringlist.h"
#include "text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view input(reinterpret_cast<const char *>(data), size);
  size_t nul = input.find('\0');
  std::string section(input.substr(0, nul));
  std::string_view contents = nul == input.npos ? "" : input.substr(nul + 1);
  const char *path = WriteInputFile(contents);

  char **lines = nullptr;
  int count = LoadLines(path, section.c_str(), &lines);
  FUZZ_CHECK(count >= 0 && lines != nullptr);
  FUZZ_CHECK(lines[count] == nullptr);
  for (int i = 0; i < count; i++) {
    FUZZ_CHECK(strlen(lines[i]) <= 254);
    FUZZ_CHECK(strchr(lines[i], '\n') == nullptr);
    FUZZ_CHECK(!IsBlank(lines[i]));
  }
  FreeStringList(lines);
  return 0;
}
