// The EXIF block: a TIFF structure of directories and entries, whatever
// carries it (a JPEG's APP1 segment behind "Exif\0\0", a PNG's eXIf chunk
// as it is). It is read as it stands: every offset and count is checked
// against the structure, and no directory is visited twice. Cameras' maker
// notes hold offsets of their own into it, so nothing is moved: the fields
// are changed where they stand, and the structure keeps its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// "Exif\0\0", the identifier before the TIFF structure in a JPEG's APP1
// segment (and in FreeImage's copy of that segment, its ExifRaw tag).
inline constexpr size_t kExifSignatureSize = 6;
inline constexpr std::string_view kExifSignature("Exif\0\0", kExifSignatureSize);

// The most bytes of a TIFF structure that a JPEG's APP1 segment holds
// behind the identifier: a larger one (a PNG's eXIf chunk may be) can't be
// carried to a JPEG.
inline constexpr size_t kMaxExifStructureSize = 65533 - kExifSignatureSize;

// The TIFF structure behind the identifier of block; empty (no structure)
// when block does not begin with it.
std::string_view ExifStructureOf(std::string_view block);

// IFD0's Orientation: 1 to 8, kNoOrientation or kUnknownOrientation
// (orientation.h), unknown too for a malformed structure. It is read as
// viewers read it, from a count-1 entry of type SHORT, LONG, SLONG, SSHORT
// or SBYTE; any other type or count is unknown.
int ExifOrientation(std::string_view structure);

// IFD0's DateTime ("2026:12:21 10:11:12"), up to its first NUL; empty when
// the structure has none or is malformed.
std::string ExifDateTime(std::string_view structure);

// Makes the structure true to a picture of width x height that no longer
// looks like the one it described: PixelXDimension and PixelYDimension (in
// the Exif IFD; count-1 entries of type SHORT, LONG or SLONG, each written
// in its own type, where a SHORT too small for a side becomes a LONG) give
// the new sides, and the thumbnail (IFD1) is removed, its
// directory and JPEG data overwritten with zeros so that nothing of the old
// picture stays: each where nothing else in the structure refers to its
// bytes (no directory, IFD0's, the Exif, GPS, Interop and maker-note ones,
// and no value of theirs), and only unlinked where something does or may.
// With upright set, a valid Orientation becomes 1 (normal), in its
// entry's type. Parts that are off but whose bounds are known go first,
// and IFD0, the Exif IFD and GPS stay: IFD0's link to an IFD1 beyond the
// structure or over another directory (a loop) is cut, and an entry is
// taken out of its directory, the entries after it moved up, when it is an
// Exif IFD pointer that leads to no directory (or of another type, or
// twice) or a pixel dimension of another type or count (or twice). A block
// with such parts gives no orientation (ExifOrientation) nor date. Every
// other byte stays. Returns false, with the structure unchanged, when it
// is malformed otherwise.
bool UpdateExif(std::span<char> structure, uint32_t width, uint32_t height, bool upright);

// Gives PixelXDimension and PixelYDimension the sides width and height as
// UpdateExif does, and changes nothing else. Returns false, with the
// structure unchanged, when it is malformed.
bool SetExifSides(std::span<char> structure, uint32_t width, uint32_t height);
