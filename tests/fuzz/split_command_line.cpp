// SplitCommandLine over any text: the count stays within the maximum, the
// vector ends in NULL, and the elements survive the Linux entry's join.
#include <cstring>
#include <vector>

#include "cmdline.h"
#include "fuzz.h"
#include "platform.h"

namespace {

void FreeElements(int count, std::vector<char *> &elements) {
  for (int i = 0; i < count; i++) free(elements[size_t(i)]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  int max = data[0] % 40;
  std::string text = TextOf(data + 1, size - 1);
  std::vector<char *> elements(size_t(max) + 1);
  int count = SplitCommandLine(text.c_str(), max, elements.data());
  FUZZ_CHECK(count >= 0 && count <= max);
  FUZZ_CHECK(elements[size_t(count)] == nullptr);
  for (int i = 0; i < count; i++) {
    FUZZ_CHECK(strlen(elements[size_t(i)]) <= text.size());
  }

  // main() on Linux joins argv with PlatJoinArgv; splitting that line must
  // give back exactly the same elements.
  char *joined = PlatJoinArgv(count, elements.data());
  std::vector<char *> again(size_t(max) + 1);
  int again_count = SplitCommandLine(joined, max, again.data());
  FUZZ_CHECK(again_count == count);
  for (int i = 0; i < count; i++) {
    FUZZ_CHECK(strcmp(again[size_t(i)], elements[size_t(i)]) == 0);
  }
  free(joined);
  FreeElements(again_count, again);
  FreeElements(count, elements);
  return 0;
}
