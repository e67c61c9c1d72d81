// The PNG format's bytes: what Tarnex reads of a PNG's chunks itself,
// before its pixels: the transparency of a greyscale picture, which
// FreeImage drops or misplaces at some bit depths and under a gamma, and the
// text chunks that the decoder would inflate. The format's probe, decode and
// encode are kPngFormat (formats.h).
#pragma once

#include <cstdint>

struct PlatFile;

struct PngHead {
  // The signature and the header chunk were read.
  bool valid;
  int bit_depth;
  int colour_type;
  // A greyscale picture with a tRNS chunk: the grey level (in the picture's
  // bit depth) of every transparent pixel.
  bool has_grey_key;
  uint32_t grey_key;
  // A gAMA chunk, which FreeImage applies to the pixels as it loads them.
  bool has_gamma;
  // The data of all its text chunks (tEXt, zTXt, iTXt), which the decoder
  // reads and inflates, wherever they stand.
  int64_t text_bytes;
  // What the decoder holds of them: their data, with the compressed text
  // as it inflates, counted only up to just past kMaxPngTextBytes (so that
  // a few bytes that inflate to gigabytes cost no more than the limit).
  int64_t held_text_bytes;
};

// Walks the chunks of the PNG in file from its start to its IEND, skipping
// their data: the chunks that describe the pixels up to its first IDAT
// (where every one of them stands), the text chunks all through, inflating
// their compressed text to count it. Reads nothing beyond the file, and
// stops, not counting it, at a text chunk that runs past its end (a file
// cut short, which the decoder refuses); a file that is no PNG gives valid
// false.
PngHead ReadPngHead(PlatFile *file);
