// ReadSetting over any settings file: the input's first byte sets the
// buffer size, the text up to the first NUL is the name, the rest is the
// file. The value lies inside the caller's buffer.
#include <cstring>
#include <vector>

#include "fuzz.h"
#include "readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  int buffer_size = data[0] % 200;  // below 2 too: refused, never overrun
  std::string_view rest(reinterpret_cast<const char *>(data + 1), size - 1);
  size_t nul = rest.find('\0');
  std::string name(rest.substr(0, nul));
  std::string_view contents = nul == rest.npos ? "" : rest.substr(nul + 1);
  const char *path = WriteInputFile(contents);

  // Exactly buffer_size bytes, so that AddressSanitizer sees any overrun.
  std::vector<char> buffer(static_cast<size_t>(buffer_size));
  char *value = ReadSetting(path, name.c_str(), buffer_size, buffer.data());
  if (value != nullptr) {
    FUZZ_CHECK(buffer_size >= 2);
    FUZZ_CHECK(Inside(value, buffer.data(), buffer.size() - 1));
    FUZZ_CHECK(value + strlen(value) < buffer.data() + buffer.size());
  }
  return 0;
}
