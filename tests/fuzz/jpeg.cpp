// Tarnex's JPEG marker walk over any file: it ends, reads within the file,
// and what it reports of a whole file fits the frame header's fields. The
// metadata rewrite of a lossless change over the same bytes: it ends, keeps
// the start and what follows the markers, and changes nothing once done.
// The segments that the walk carries come back as whole segments.
#include "jpeg.h"

#include "fuzz.h"
#include "segments.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  JpegLayout layout = ReadInputFile(data, size, ReadJpegLayout);
  if (layout.whole) {
    // 16-bit sides, and 8 bits for each of at most 255 components.
    FUZZ_CHECK(layout.width >= 0 && layout.width <= 0xFFFF);
    FUZZ_CHECK(layout.height >= 0 && layout.height <= 0xFFFF);
    FUZZ_CHECK(layout.bits >= 0 && layout.bits <= 8 * 255 && layout.bits % 8 == 0);
    FUZZ_CHECK(layout.coefficient_bytes >= 0);
    FUZZ_CHECK(layout.all_coefficient_bytes >= layout.coefficient_bytes);
    FUZZ_CHECK(static_cast<int64_t>(layout.segments.size()) <= layout.segment_bytes);
    FUZZ_CHECK(layout.sampling.horizontal >= 0 && layout.sampling.horizontal <= 4);
    FUZZ_CHECK(layout.sampling.vertical >= 0 && layout.sampling.vertical <= 4);
  }
  Segment segment;
  size_t at = 0;
  while (ReadSegment(layout.segments, at, segment)) {
  }
  FUZZ_CHECK(at == layout.segments.size());
  std::string_view bytes(reinterpret_cast<const char *>(data), size);
  bool upright = size > 0 && (data[size - 1] & 1) != 0;
  bool drop = size > 0 && (data[size - 1] & 2) != 0;
  std::string kept = KeepJpegMetadataTrue(bytes, 300, 70000, upright, drop, !drop);
  // Only an XMP packet's sides may take more digits: at most 4 and 2 more
  // (300, 70000) in a segment of at least 4 + 29 + 1 bytes.
  FUZZ_CHECK(kept.size() <= size + 6 * (size / 34 + 1));
  FUZZ_CHECK(kept.substr(0, 2) == bytes.substr(0, 2));
  FUZZ_CHECK(KeepJpegMetadataTrue(kept, 300, 70000, upright, drop, !drop) == kept);
  return 0;
}
