// The EXIF block reader and its in-place changes over any TIFF structure,
// and the XMP orientation over any packet. The first byte chooses the sides
// and whether the picture was turned upright.
#include "exif.h"

#include <span>

#include "fuzz.h"
#include "orientation.h"
#include "xmp.h"

namespace {

bool IsOrientation(int value) { return value >= kUnknownOrientation && value <= 8; }

void CheckExif(const std::string &block, uint8_t choice) {
  int orientation = ExifOrientation(block);
  FUZZ_CHECK(IsOrientation(orientation));
  std::string date_time = ExifDateTime(block);
  FUZZ_CHECK(date_time.size() < block.size() || date_time.empty());
  FUZZ_CHECK(date_time.find('\0') == std::string::npos);
  bool upright = (choice & 1) != 0;
  // Sides beyond a SHORT too, which the entries must take as LONGs.
  uint32_t width = (choice & 2) != 0 ? 70000 : 300;
  uint32_t height = (choice & 4) != 0 ? 1 : 400;
  std::string updated = block;
  if (!UpdateExif(std::span<char>(updated), width, height, upright)) {
    FUZZ_CHECK(updated == block);
    FUZZ_CHECK(orientation == kUnknownOrientation);
    return;
  }
  FUZZ_CHECK(updated.size() == block.size());
  int after = ExifOrientation(updated);
  // A block whose broken parts were dropped gives the orientation it
  // holds, which was not read (unknown) before, and was not set.
  if (orientation != kUnknownOrientation || ExifOrientation(updated) == kUnknownOrientation) {
    FUZZ_CHECK(after == (upright && orientation >= 1 ? 1 : orientation));
  } else {
    FUZZ_CHECK(IsOrientation(after));
  }
  // The changed block is sound, and changing it again changes nothing.
  std::string again = updated;
  FUZZ_CHECK(UpdateExif(std::span<char>(again), width, height, upright));
  FUZZ_CHECK(again == updated);
}

void CheckXmp(const std::string &packet) {
  int orientation = XmpOrientation(packet);
  FUZZ_CHECK(IsOrientation(orientation));
  std::string normal = packet;
  SetXmpOrientationNormal(normal);
  FUZZ_CHECK(normal.size() == packet.size());
  if (orientation >= 1) {
    FUZZ_CHECK(XmpOrientation(normal) == 1);
  } else {
    FUZZ_CHECK(normal == packet);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  std::string rest(reinterpret_cast<const char *>(data + 1), size - 1);
  CheckExif(rest, data[0]);
  CheckXmp(rest);
  return 0;
}
