// The XMP packet's fields that Tarnex reads and changes: tiff:Orientation,
// and exif:PixelXDimension and exif:PixelYDimension, whatever carries the
// packet (a JPEG's APP1 segment, a PNG's iTXt chunk).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A packet is read in UTF-8, UTF-16 or UTF-32, with or without a byte order
// mark, as XMP allows (XmpAsUtf8 says how its form is told).

// The tiff:Orientation of an XMP packet, as an attribute or an element: 1 to
// 8, kNoOrientation or kUnknownOrientation (orientation.h), unknown too for
// UTF-16 or UTF-32 that can't be read.
int XmpOrientation(std::string_view packet);

// Sets the packet's tiff:Orientation to 1 when XmpOrientation finds one of 1
// to 8, in the packet's own form; the packet keeps its length.
void SetXmpOrientationNormal(std::string &packet);

// Makes the packet true to a picture of width x height that no longer looks
// like the one it described: exif:PixelXDimension and exif:PixelYDimension,
// where a UTF-8 packet has each once with a decimal value, give the new
// sides (the packet's length changes with their digits), and with upright set
// the orientation becomes 1 as above. Every other byte stays.
void KeepXmpTrue(std::string &packet, uint32_t width, uint32_t height, bool upright);

// Shortens a packet longer than size bytes by its padding (the blanks
// before its closing "<?xpacket end", which XMP writers leave for changes
// in place), so that sides given more digits still fit in a JPEG's segment.
// False when it is still longer (a packet in UTF-16 or UTF-32 is never
// shortened).
bool FitXmpPacket(std::string &packet, size_t size);

// The packet made UTF-8 without a byte order mark, which a PNG's iTXt chunk
// must hold. Its form is told by its mark (UTF-32's "00 00 FE FF" and
// "FF FE 00 00", UTF-16's "FE FF" and "FF FE", UTF-8's "EF BB BF") or,
// without one, by the zero bytes of its first character, which is "<"
// (UTF-32 "00 00 00 x" or "x 00 00 00", UTF-16 "00 x" or "x 00"; else
// UTF-8). False, with the packet unchanged, when it is UTF-16 or UTF-32 that
// can't be read (a length of no whole code units, a lone surrogate, a code
// beyond U+10FFFF).
bool XmpAsUtf8(std::string &packet);
