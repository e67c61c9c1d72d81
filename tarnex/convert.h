// Conversions between FreeImage's picture types, where an encoder or an
// operation of FreeImage does not take a type as it is. A picture whose type
// is taken is never converted.
#pragma once

#include <FreeImage.h>

// A bitmap that the encoder of format takes: bitmap itself when the format
// holds its type, else a new bitmap of the nearest type the encoder takes
// (the caller releases it), or NULL when FreeImage can't make one.
//   JPEG: 24-bit RGB or 8-bit greyscale; transparency is composited onto
//         white, greyscale types become 8-bit greyscale.
//   BMP:  1-, 4-, 8-, 16-, 24- or 32-bit; 16-bit greyscale becomes 8-bit
//         greyscale, 48-bit RGB 24 bits, 64-bit RGBA 32 bits.
//   PNG:  everything but the 16-bit (5-6-5 and 5-5-5) BMP type, which
//         becomes 24 bits.
// Channels of 16 bits become 8 bits by their high byte.
FIBITMAP *ConvertForFormat(FIBITMAP *bitmap, FREE_IMAGE_FORMAT format);

// FreeImage_Rotate without a background colour, for every type: those that
// FreeImage refuses or turns wrong go through a type it handles, and the
// result has the type (and the palette) of bitmap.
FIBITMAP *RotateBitmap(FIBITMAP *bitmap, double angle);

// FreeImage_FlipHorizontal for every type, in place.
void FlipBitmapHorizontally(FIBITMAP *bitmap);
