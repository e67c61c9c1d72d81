// The XMP packet's fields that Tarnex reads and changes: tiff:Orientation,
// and exif:PixelXDimension and exif:PixelYDimension, whatever carries the
// packet (a JPEG's APP1 segment, a PNG's iTXt chunk).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The tiff:Orientation of an XMP packet, as an attribute or an element: 1 to
// 8, kNoOrientation or kUnknownOrientation (orientation.h).
int XmpOrientation(std::string_view packet);

// Sets the packet's tiff:Orientation to 1 when XmpOrientation finds one of 1
// to 8; the packet keeps its length.
void SetXmpOrientationNormal(std::string &packet);

// Makes the packet true to a picture of width x height that no longer looks
// like the one it described: exif:PixelXDimension and exif:PixelYDimension,
// where the packet has each once with a decimal value, give the new sides
// (the packet's length changes with their digits), and with upright set
// the orientation becomes 1 as above. Every other byte stays.
void KeepXmpTrue(std::string &packet, uint32_t width, uint32_t height, bool upright);

// Shortens a packet longer than size bytes by its padding (the blanks
// before its closing "<?xpacket end", which XMP writers leave for changes
// in place), so that sides given more digits still fit in a JPEG's segment.
// False when it is still longer.
bool FitXmpPacket(std::string &packet, size_t size);

// A packet in UTF-16 (as XMP allows in a JPEG; its first character tells
// the byte order) made UTF-8, which a PNG's iTXt chunk must hold. A packet
// in UTF-8 stays as it is. False, with the packet unchanged, when it is
// UTF-16 that can't be read (a lone surrogate, an odd length).
bool XmpAsUtf8(std::string &packet);
