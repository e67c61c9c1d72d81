// The XMP packet's one field that Tarnex reads and changes: tiff:Orientation,
// whatever carries the packet (a JPEG's APP1 segment, a PNG's iTXt chunk).
#pragma once

#include <string>
#include <string_view>

// The tiff:Orientation of an XMP packet, as an attribute or an element: 1 to
// 8, kNoOrientation or kUnknownOrientation (orientation.h).
int XmpOrientation(std::string_view packet);

// Sets the packet's tiff:Orientation to 1 when XmpOrientation finds one of 1
// to 8; the packet keeps its length.
void SetXmpOrientationNormal(std::string &packet);
