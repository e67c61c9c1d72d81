// Conversions between FreeImage's picture types, where an encoder or an
// operation of FreeImage does not take a type as it is. A picture whose type
// is taken is never converted. Each Convert... function makes a new bitmap
// (the caller releases it), or NULL when FreeImage can't make one.
#pragma once

#include <FreeImage.h>

#include <functional>

// Saves bitmap through save: as it is when the encoder takes its type
// (takes), else as a new bitmap of the nearest type it takes (convert),
// with bitmap's metadata and colour profile; a colour profile of another
// colour space than the pixels saved (icc.h) is dropped. A conversion that FreeImage
// could not make lacked the memory for it (its copy of the picture, at 32
// bits per pixel or the picture's own): the program ends when that can't be
// had now, else the save failed. Returns what save returned.
bool SaveConverted(FIBITMAP *bitmap, bool (*takes)(FIBITMAP *),
                   FIBITMAP *(*convert)(FIBITMAP *),
                   const std::function<bool(FIBITMAP *)> &save);

// The nearest type of 8-bit channels: 16-bit greyscale becomes 8-bit
// greyscale (by the high byte), 64-bit RGBA 32 bits, everything else 24
// bits.
FIBITMAP *ConvertToStandard(FIBITMAP *bitmap);

// The picture composited onto white, 24 bits.
FIBITMAP *ConvertOntoWhite(FIBITMAP *bitmap);

// A palette picture as an 8-bit one: its indices, with the same palette;
// or, for a greyscale palette, its levels, black at 0, with the greyscale
// palette (FreeImage's own conversions keep an inverted palette, which the
// JPEG encoder writes inverted).
enum class EightBits { kIndices, kLevels };
FIBITMAP *ConvertToEightBits(FIBITMAP *bitmap, EightBits what);

// A palette picture in true colour: 32 bits when it has transparency.
FIBITMAP *ConvertToTrueColour(FIBITMAP *bitmap);

// A new picture of model's type (palette or 16-bit) showing pixels, whose
// colours a palette takes to its nearest entries.
FIBITMAP *ConvertLike(FIBITMAP *pixels, FIBITMAP *model);

// Sets every pixel of the palette picture target from the same-sized
// pixels: an 8-bit picture of target's indices, or a true-colour one whose
// colours are taken to the nearest entries of target's palette.
void ConvertInto(FIBITMAP *target, FIBITMAP *pixels);

// Gives made what a converted picture keeps of bitmap: its metadata (EXIF and
// the others). Returns made (NULL for NULL).
FIBITMAP *InheritMetadata(FIBITMAP *made, FIBITMAP *bitmap);
// The same, and bitmap's colour profile too (for a save), which describes
// the same colours after a change of depth.
FIBITMAP *InheritMetadataAndProfile(FIBITMAP *made, FIBITMAP *bitmap);

// Greyscale, inverted or not.
bool IsGreyscale(FIBITMAP *bitmap);

// True for the 1-, 4- and 8-bit types, whose pixels are palette indices.
bool HasPalette(FIBITMAP *bitmap);

// True for a 32-bit picture whose alpha is 0 everywhere: the unused fourth
// byte of the 32-bit BMPs that many programs write. Taken as opaque, not as
// a picture that nothing of would show.
bool HasUnusedAlpha(FIBITMAP *bitmap);

// True for the pictures whose colours a resize blends with their alpha:
// 32-bit RGBA (but with an unused alpha), 64-bit RGBA and palettes with
// transparency.
bool HasBlendableAlpha(FIBITMAP *bitmap);

// A picture for which HasBlendableAlpha holds as premultiplied 64-bit RGBA:
// each colour times its alpha, so that blending takes no colour from a
// transparent pixel. 8-bit channels are held exactly (c x a, and a x 255).
FIBITMAP *ConvertToPremultiplied(FIBITMAP *bitmap);

// The premultiplied picture back in straight colour: 64-bit RGBA when
// sixteen (from a 64-bit picture), else 32-bit RGBA. A pixel without alpha
// is black.
FIBITMAP *ConvertFromPremultiplied(FIBITMAP *premultiplied, bool sixteen);
