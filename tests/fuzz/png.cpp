// Tarnex's PNG chunk walk over any file: it ends, reads within the file,
// and what it reports fits the header chunk's fields.
#include "png.h"

#include "fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  PngHead head = ReadInputFile(data, size, ReadPngHead);
  FUZZ_CHECK(head.valid || !head.has_grey_key);
  FUZZ_CHECK(head.bit_depth >= 0 && head.bit_depth <= 255);
  FUZZ_CHECK(head.grey_key <= 0xFFFF);
  FUZZ_CHECK(!head.has_grey_key || head.colour_type == 0);
  return 0;
}
