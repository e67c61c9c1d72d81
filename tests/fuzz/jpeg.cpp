// Tarnex's JPEG marker walk over any file: it ends, reads within the file,
// and what it reports of a whole file fits the frame header's fields.
#include "jpeg.h"

#include "fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  JpegLayout layout = ReadInputFile(data, size, ReadJpegLayout);
  if (layout.whole) {
    // 16-bit sides, and 8 bits for each of at most 255 components.
    FUZZ_CHECK(layout.width >= 0 && layout.width <= 0xFFFF);
    FUZZ_CHECK(layout.height >= 0 && layout.height <= 0xFFFF);
    FUZZ_CHECK(layout.bits >= 0 && layout.bits <= 8 * 255 && layout.bits % 8 == 0);
    FUZZ_CHECK(layout.coefficient_bytes >= 0);
  }
  return 0;
}
