// An ICC colour profile, whatever carries it (a JPEG's APP2 segments, a
// PNG's iCCP chunk, FreeImage's copy): the colour space its header names.
#pragma once

#include <string_view>

// Whether the profile, of which at least its 128-byte header is given,
// describes pixels saved in grey (its data colour space "GRAY") or in
// colour ("RGB "). False for any other space (CMYK's, a profile of a
// CMYK JPEG whose pixels were decoded to RGB) and for a header cut short.
bool IccProfileDescribes(std::string_view profile, bool grey);
