// Picture files read and written through files the program holds open: the
// input is opened by name once, and what is checked is what FreeImage
// decodes; a save is encoded into a temporary file that replaces the target
// only when every write, flush and rename succeeded.
#pragma once

#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <string>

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

// FreeImage reads an uncompressed BMP's rows without looking at how many
// bytes it got, so the rows that a cut file, or one whose header lies about
// its size, lacks would come out black. True when the file holds all the
// rows its header declares, or when they are compressed (the decoder then
// meets the end of the data itself). Pictures over max_pixels are refused.
bool BmpHoldsItsRows(PlatFile *file, int64_t max_pixels);

// Up to limit bytes from the start of file.
std::string ReadFileStart(PlatFile *file, size_t limit);

// FreeImage_LoadFromHandle over file, from its start.
FIBITMAP *DecodePicture(PlatFile *file, FREE_IMAGE_FORMAT format, int flags);

// Encodes bitmap into a new temporary file in the folder of the file that
// path finally names (through symbolic links), fsyncs it, gives it that
// file's permissions and renames it over it. False, with every file as it
// was and no temporary file left, when any step fails or the target is
// read-only.
bool EncodePictureOver(FIBITMAP *bitmap, FREE_IMAGE_FORMAT format,
                       const char *path, int flags);
