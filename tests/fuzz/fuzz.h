// Shared pieces of the fuzz targets.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform.h"

// The fuzzer's bytes as a text: everything up to the first NUL, as a C
// caller would pass it.
inline std::string TextOf(const uint8_t *data, size_t size) {
  std::string bytes(reinterpret_cast<const char *>(data), size);
  return std::string(bytes.c_str());
}

// The bytes cut at each NUL, for targets that take several texts.
inline std::vector<std::string> PartsOf(const uint8_t *data, size_t size) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < size; i++) {
    if (data[i] == 0) {
      parts.emplace_back();
    } else {
      parts.back() += char(data[i]);
    }
  }
  return parts;
}

// A broken property: print it and stop, which the fuzzer reports as a crash
// with the input that showed it.
#define FUZZ_CHECK(condition)                                                       \
  do {                                                                              \
    if (!(condition)) {                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      abort();                                                                      \
    }                                                                               \
  } while (0)

// True when pointer lies inside [begin, begin + size].
inline bool Inside(const char *pointer, const char *begin, size_t size) {
  return pointer >= begin && pointer <= begin + size;
}

// Writes bytes to this process's scratch file, removed at exit, and returns
// its path: the readers take their input from a file.
inline const char *WriteInputFile(std::string_view bytes) {
  static const std::string path = [] {
    const char *folder = getenv("TMPDIR");
    std::string name =
        std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
        "/fuzz-input-" + std::to_string(getpid());
    static std::string removed_at_exit = name;
    atexit([] { remove(removed_at_exit.c_str()); });
    return name;
  }();
  FILE *file = fopen(path.c_str(), "wb");
  FUZZ_CHECK(file != nullptr);
  FUZZ_CHECK(fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
  FUZZ_CHECK(fclose(file) == 0);
  return path.c_str();
}

// The fuzzer's bytes as a file open for reading, for the picture readers that
// walk an open file; the reader's result comes from read, and the file is
// closed again.
template <typename Read>
auto ReadInputFile(const uint8_t *data, size_t size, Read read) {
  const char *path =
      WriteInputFile(std::string_view(reinterpret_cast<const char *>(data), size));
  PlatFile *file = PlatOpenRegularFile(path);
  FUZZ_CHECK(file != nullptr);
  auto result = read(file);
  FUZZ_CHECK(PlatCloseFile(file) == 0);
  return result;
}
