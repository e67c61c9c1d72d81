// The BMP format's bytes: the rules that Tarnex applies to a file's bytes
// itself, however they were read: the files that FreeImage refuses for their form alone, rewritten
// into the equivalent form it reads; the kinds of BMP it can't read at all;
// and whether a file holds the rows its header declares. The format's
// probe, decode and encode are kBmpFormat (formats.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The first bytes of a BMP file (file header, the common part of the info
// header and the four masks behind it or in it) that every test below looks
// at; a BMP has at least the first 54 of them.
inline constexpr size_t kBmpHeadSize = 70;
inline constexpr size_t kBmpMinimumHeadSize = 54;

// The bytes of one row of width pixels at bits per pixel, which ends on 4
// bytes: in an uncompressed BMP's pixels and in FreeImage's bitmaps alike.
inline int64_t RowBytes(int64_t width, int64_t bits_per_pixel) {
  return (width * bits_per_pixel + 31) / 32 * 4;
}

// True when the BMP starting with head needs RewriteBmp before FreeImage
// reads it: an info header of a later Windows version (52, 56, 108 or 124
// bytes, which FreeImage refuses) or of OS/2 2.x (16 or 64 bytes, which it
// reads wrong or refuses), or RLE8 data (which FreeImage refuses when
// its last row ends with an end-of-line before the end-of-bitmap, as most
// writers, FreeImage's own among them, put it).
bool BmpNeedsRewrite(const std::string &head);

// How many bytes from the start of the BMP starting with head FreeImage
// reads at most: up to the pixels for the headers alone, and with them the
// rows the header declares, uncompressed or as the longest RLE data can be
// (every pixel a run of its own, and the ends of lines).
enum class BmpPart { kHeaders, kWhole };
size_t BmpBytesToRead(const std::string &head, BmpPart part);

// Rewrites a BMP file, whole or up to its pixels, for which BmpNeedsRewrite
// holds: the info header becomes the 40-byte one (the fields that a short
// OS/2 2.x header lacks 0), followed by its red, green and blue masks when
// the pixels are bit fields, and the end-of-line that ends the last row of
// RLE8 data becomes the end-of-bitmap. The pixels are not touched, and a
// file of another form is left as it is.
void RewriteBmp(std::string &bytes);

// Names the kind of BMP that Tarnex does not read, starting with head, in a
// file of file_size bytes, for a message ("JPEG-compressed BMPs"): the
// kinds FreeImage can't read, bit-field masks that are not contiguous,
// overlap or are wider than the pixels, and headers whose fields are
// impossible (planes other than 1, a palette beyond the end of the file, a
// density beyond 1000000 pixels per metre, an uncompressed picture's file or
// image size beyond the end of the file; INT64_MAX as file_size leaves those two
// unchecked). Empty when head is no such kind.
std::string UnsupportedBmpKind(const std::string &head, int64_t file_size);

// The palette entries that the pixels of the BMP starting with head may
// index: the header's count, or all that its bits per pixel can index; 0
// for a picture without a palette.
int64_t BmpPaletteEntries(const std::string &head);

// True for the BMPs whose pixels Tarnex decodes itself (DecodeBmpRow), by
// the header's own rules, where FreeImage would read them wrong: 32-bit
// ones, BI_RGB or bit fields, 16-bit BI_ALPHABITFIELDS, and 16-bit
// BI_BITFIELDS with masks other than 5-5-5 and 5-6-5 (which FreeImage reads
// into its 16-bit type).
bool BmpDecodedHere(const std::string &head);

// True when the BMP bytes, for which BmpDecodedHere holds, have alpha: an
// alpha mask (the fourth byte of a BI_RGB picture) that some pixel does not
// have at 0. A picture whose every alpha is 0 is opaque, as the common
// browsers read it: many programs write 32-bit BMPs with that byte unused.
bool BmpHasAlpha(const std::string &bytes);

// The sides (the height without its sign), the bits per pixel and the
// densities in pixels per metre of the BMP starting with head, which has a
// Windows or OS/2 2.x info header.
struct BmpSides {
  int64_t width, height;
  uint32_t bits;
  uint32_t dots_per_metre_x, dots_per_metre_y;
};
BmpSides BmpSidesOf(const std::string &head);

// Decodes row y, counted from the bottom, of the BMP bytes for which
// BmpDecodedHere holds into rgba, 4 bytes (red, green, blue, alpha) for each
// pixel of the width: each channel by its mask, a mask narrower than 8 bits
// widened by repeating its bits, a wider one cut to its top 8; alpha 255
// unless alpha is set. Pixels beyond the end of bytes are 0.
void DecodeBmpRow(const std::string &bytes, int64_t y, bool alpha, uint8_t *rgba);

// FreeImage reads an uncompressed BMP's rows without looking at how many
// bytes it got, so the rows that a cut file, or one whose header lies about
// its size, lacks would come out black. True when the file of file_size
// bytes starting with head holds all the rows its header declares, or when
// they are compressed (the decoder then meets the end of the data itself).
// Pictures over max_pixels are refused, and so is a head too short to tell.
bool BmpHoldsItsRows(const std::string &head, int64_t file_size, int64_t max_pixels);
