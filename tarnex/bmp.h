// The BMP rules that Tarnex applies to a file's bytes itself, however they
// were read: the files that FreeImage refuses for their form alone, rewritten
// into the equivalent form it reads; the kinds of BMP it can't read at all;
// and whether a file holds the rows its header declares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The first bytes of a BMP file (file header and the common part of the
// info header) that every test below looks at.
inline constexpr size_t kBmpHeadSize = 54;

// The bytes of one row of width pixels at bits per pixel, which ends on 4
// bytes: in an uncompressed BMP's pixels and in FreeImage's bitmaps alike.
inline int64_t RowBytes(int64_t width, int64_t bits_per_pixel) {
  return (width * bits_per_pixel + 31) / 32 * 4;
}

// True when the BMP starting with head needs RewriteBmp before FreeImage
// reads it: an info header of a later Windows version (52, 56, 108 or 124
// bytes, which FreeImage refuses), or RLE8 data (which FreeImage refuses when
// its last row ends with an end-of-line before the end-of-bitmap, as most
// writers, FreeImage's own among them, put it).
bool BmpNeedsRewrite(const std::string &head);

// How many bytes from the start of the BMP starting with head FreeImage
// reads at most: up to the pixels for the header alone (pixels false), and
// with them the rows the header declares, uncompressed or as the longest RLE
// data can be (every pixel a run of its own, and the ends of lines).
size_t BmpBytesToRead(const std::string &head, bool pixels);

// Rewrites a BMP file, whole or up to its pixels, for which BmpNeedsRewrite
// holds: the info header
// becomes the 40-byte one, followed by its red, green and blue masks when
// the pixels are bit fields, and the end-of-line that ends the last row of
// RLE8 data becomes the end-of-bitmap. The pixels are not touched, and a
// file of another form is left as it is.
void RewriteBmp(std::string &bytes);

// Names the kind of BMP that FreeImage can't read, starting with head, for
// a message ("JPEG-compressed BMPs"); empty when head is no such kind.
std::string UnsupportedBmpKind(const std::string &head);

// FreeImage reads an uncompressed BMP's rows without looking at how many
// bytes it got, so the rows that a cut file, or one whose header lies about
// its size, lacks would come out black. True when the file of file_size
// bytes starting with head holds all the rows its header declares, or when
// they are compressed (the decoder then meets the end of the data itself).
// Pictures over max_pixels are refused, and so is a head too short to tell.
bool BmpHoldsItsRows(const std::string &head, int64_t file_size, int64_t max_pixels);
