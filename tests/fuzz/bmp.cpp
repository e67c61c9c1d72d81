// Tarnex's BMP rules over any file's bytes: the head tests, the rewrite and
// the row check read nothing beyond the bytes they are given; a rewrite only
// ever shortens a file, and leaves one that needs none as it was.
#include "bmp.h"

#include <algorithm>

#include "fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string bytes(reinterpret_cast<const char *>(data), size);
  std::string head = bytes.substr(0, kBmpHeadSize);
  bool needs_rewrite = BmpNeedsRewrite(head);
  FUZZ_CHECK(BmpBytesToRead(head, false) <= BmpBytesToRead(head, true));
  UnsupportedBmpKind(head);
  BmpHoldsItsRows(head, static_cast<int64_t>(size), 1LL << 28);

  // Whole, and cut where Tarnex cuts it for the header alone.
  for (size_t cut : {size, BmpBytesToRead(head, false)}) {
    std::string rewritten = bytes.substr(0, cut);
    RewriteBmp(rewritten);
    FUZZ_CHECK(rewritten.size() <= std::min(size, cut));
    if (!needs_rewrite) FUZZ_CHECK(rewritten == bytes.substr(0, cut));
  }
  return 0;
}
