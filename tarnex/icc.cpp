// The header of an ICC colour profile.
#include "icc.h"

bool IccProfileDescribes(std::string_view profile, bool grey) {
  // The data colour space, bytes 16 to 19 of the 128-byte header.
  constexpr size_t kHeaderSize = 128, kColourSpace = 16;
  if (profile.size() < kHeaderSize) return false;
  return profile.substr(kColourSpace, 4) == (grey ? "GRAY" : "RGB ");
}
