// BMP files that FreeImage refuses for their form alone, rewritten into the
// equivalent form it reads; and the kinds of BMP it can't read at all. Works
// on a file's bytes, however they were read.
#pragma once

#include <cstddef>
#include <string>

// The first bytes of a BMP file (file header and the common part of the
// info header) that the two tests below look at.
inline constexpr size_t kBmpHeadSize = 54;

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
