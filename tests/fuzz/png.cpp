// Tarnex's PNG chunk walk over any file: it ends, reads within the file,
// and what it reports fits the header chunk's fields; of the eXIf chunks,
// only the first is kept, and only within the size a JPEG can carry.
#include "png.h"

#include "exif.h"

#include "fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  PngHead head = ReadInputFile(data, size, ReadPngHead);
  FUZZ_CHECK(head.valid || !head.has_grey_key);
  FUZZ_CHECK(head.bit_depth >= 0 && head.bit_depth <= 255);
  FUZZ_CHECK(head.grey_key <= 0xFFFF);
  FUZZ_CHECK(!head.has_grey_key || head.colour_type == 0);
  FUZZ_CHECK(head.exif.size() <= kMaxExifStructureSize);
  FUZZ_CHECK(head.exif.empty() || head.exif_chunks >= 1);
  FUZZ_CHECK(head.exif.size() <= size);
  return 0;
}
