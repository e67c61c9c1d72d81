// What Tarnex reads of a PNG's chunks itself, before its pixels: the
// transparency of a greyscale picture, which FreeImage drops or misplaces at
// some bit depths and under a gamma.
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
};

// Walks the chunks of the PNG in file from its start up to its first IDAT
// (where every chunk that describes the pixels stands), skipping their data.
// Reads nothing beyond the file; a file that is no PNG gives valid false.
PngHead ReadPngHead(PlatFile *file);
