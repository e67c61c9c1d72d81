// Tarnex's BMP rules over any file's bytes: the head tests, the rewrite, the
// row check and the decoding by masks read nothing beyond the bytes they are
// given; a rewrite lengthens a file by no more than a short OS/2 2.x header
// grows, and leaves one that needs none as it was.
#include "bmp.h"

#include <algorithm>
#include <vector>

#include "fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string bytes(reinterpret_cast<const char *>(data), size);
  std::string head = bytes.substr(0, kBmpHeadSize);
  bool needs_rewrite = BmpNeedsRewrite(head);
  FUZZ_CHECK(BmpBytesToRead(head, BmpPart::kHeaders) <= BmpBytesToRead(head, BmpPart::kWhole));
  UnsupportedBmpKind(head, static_cast<int64_t>(size));
  BmpPaletteEntries(head);
  bool holds = BmpHoldsItsRows(head, static_cast<int64_t>(size), 1LL << 28);
  // Decoded as Tarnex decodes it, for pictures small enough to go through
  // quickly; the bytes may hold fewer rows than declared.
  BmpSides sides = BmpSidesOf(head);
  if (holds && BmpDecodedHere(head) && sides.width > 0 && sides.width <= 1 << 16 &&
      sides.width * sides.height <= 1 << 16) {
    bool alpha = BmpHasAlpha(bytes);
    std::vector<uint8_t> row(static_cast<size_t>(sides.width) * 4);
    for (int64_t y = -1; y <= sides.height; y++) DecodeBmpRow(bytes, y, alpha, row.data());
  }

  // Whole, and cut where Tarnex cuts it for the header alone.
  for (size_t cut : {size, BmpBytesToRead(head, BmpPart::kHeaders)}) {
    std::string rewritten = bytes.substr(0, cut);
    RewriteBmp(rewritten);
    FUZZ_CHECK(rewritten.size() <= std::min(size, cut) + 24);
    if (!needs_rewrite) FUZZ_CHECK(rewritten == bytes.substr(0, cut));
  }
  return 0;
}
