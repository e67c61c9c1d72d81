// The JPEG markers that Tarnex reads itself, before FreeImage decodes a
// file: the walk from marker to marker, to the end-of-image marker.
#pragma once

#include <cstdint>

struct PlatFile;

// What a JPEG's markers tell before it is decoded.
struct JpegLayout {
  // The scans end in the end-of-image marker: a file cut short does not,
  // whatever the decoder would report about it first.
  bool whole;
  // The frame's sides and bits per pixel (8 per component).
  int64_t width, height, bits;
  // The decoder's buffer for the whole picture's coefficients, which a
  // progressive or multi-scan JPEG needs beside the bitmap; 0 when it
  // decodes row by row.
  int64_t coefficient_bytes;
};

// Reads the markers of the JPEG in file from its start. FreeImage's header
// probe is no way to learn this: for a progressive JPEG it decodes every
// scan into that buffer.
JpegLayout ReadJpegLayout(PlatFile *file);
