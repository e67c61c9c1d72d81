// The limits that every picture Tarnex loads or makes is held to, and the
// checks that end the program when one would be passed.
#pragma once

#include <cstdint>

// The sides of a picture, or the least sides it must keep.
struct PictureSides {
  int64_t width, height;
};

// No picture, loaded or made, may have more pixels than this: 2^28, a
// 16384 x 16384 square, more than any camera takes. A small file may declare
// far more, which FreeImage would allocate and fill.
inline constexpr long long kMaxPicturePixels = 1LL << 28;

// Nor may any bitmap that FreeImage makes for it need more bytes than this,
// its bits per pixel counted (16-bit and floating-point types too): 1 GiB,
// a picture at the pixel limit at 32 bits per pixel. A JPEG that decodes
// through a whole-picture buffer (a progressive one) counts that too, and a
// BMP that is read rewritten from memory the bytes held there.
inline constexpr long long kMaxPictureBytes = 1LL << 30;

// Nor may any picture, loaded, resized or made by a resize, have a side
// longer than this: decoders and operations work row by row, and
// FreeImage_Rescale's work tables grow with each side.
inline constexpr long long kMaxPictureSide = 1LL << 20;

// A JPEG's decoder works through every scan of it, and a small file can
// hold many scans over a large picture, each of which costs time: no JPEG
// may have more scans than this (a progressive camera photo has about 10)...
inline constexpr long long kMaxJpegScans = 100;
// ...nor more samples for the decoder to work through over all its scans
// (each scan's components, at full size) than this: 32 passes over a
// picture at the pixel limit, more than twice what a 4:4:4 colour picture
// of libjpeg's progressive kind needs.
inline constexpr long long kMaxJpegScanSamples = 32 * kMaxPicturePixels;

// A PNG's decoder reads and inflates every text chunk, each up to libpng's
// own limit: no PNG may hold more bytes of text chunks than this, far more
// than any picture's captions and XMP packets.
inline constexpr long long kMaxPngTextBytes = 16LL << 20;

// A decoded JPEG's save carries over its APPn and COM segments, which its
// load holds until then: no JPEG may have more bytes of them before its
// first scan than this, far more than a phone's extended XMP (a depth map
// of a few hundred KB) and a camera's EXIF block.
inline constexpr long long kMaxJpegSegmentBytes = 16LL << 20;
// libjpeg keeps the APPn and COM segments that it saves in a list that it
// walks to its end for each one, anywhere in the file (between a
// progressive JPEG's scans too), as TurboJPEG does for -lossless: a small
// file of many tiny segments costs time that grows with the square of their
// number. No JPEG may have more of them than this, anywhere in it: nearly
// four times the segments of the most bytes that the byte limit holds (256
// of 64 KiB), a few milliseconds of that list's work.
inline constexpr long long kMaxJpegSegments = 1000;

// Sets the process limit of bytes (none for 0), and makes a failed
// operator new (a std::string's, a std::vector's; on Linux FreeImage's too,
// which shares the C++ runtime) end the run with "Out of memory" rather than
// abort it. Called once the command line is read, before any picture is
// loaded: the information commands ("-help" starts a browser) and every
// process started before it stay outside the limit.
void LimitProcessMemory(long long bytes);

// The bytes of a width x height bitmap: rows of bits_per_pixel, each ending
// on 4 bytes.
int64_t BitmapBytes(int64_t width, int64_t height, int64_t bits_per_pixel);

// Ends the program when a width x height picture would exceed the pixel
// limit. what names the picture: "Input file x.jpg", "Resized picture", ...
void CheckPixelLimit(int64_t width, int64_t height, const char *what);

// Ends the program when a width x height bitmap of bits per pixel, with
// extra bytes that its making needs beside it, would exceed the byte limit.
// The sides are within the pixel limit, so nothing overflows.
void CheckByteLimit(int64_t width, int64_t height, int64_t bits, int64_t extra,
                    const char *what);

// Ends the program when a JPEG's scans pass one of the scan limits.
void CheckScanLimit(int64_t scans, int64_t samples, const char *what);

// Ends the program when a PNG's text chunks pass the text limit: their data
// (text_bytes), or what the decoder holds of them once their compressed
// text is inflated (held_text_bytes, counted up to just past the limit).
void CheckTextLimit(int64_t text_bytes, int64_t held_text_bytes, const char *what);

// Ends the program when a JPEG's segments before its first scan pass the
// segment limit.
void CheckSegmentLimit(int64_t segment_bytes, const char *what);

// Ends the program when a JPEG has more APPn and COM segments, anywhere in
// it, than the segment count limit.
void CheckSegmentCountLimit(int64_t segments, const char *what);

// Ends the program when a side of a width x height picture is longer than
// the side limit.
void CheckSideLimit(int64_t width, int64_t height, const char *what);

// FreeImage makes no picture both for arguments it refuses and for want of
// memory, and says nothing. Called when it made none: ends the program with
// "Out of memory", as every other allocation does, when the bytes that the
// operation needs at once can't be had now.
void CheckMemoryFor(int64_t bytes);
