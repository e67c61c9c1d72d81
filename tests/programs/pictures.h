// Test pictures made with FreeImage, and what the tests read back from them.
#pragma once

#include <FreeImage.h>

#include <cstdint>
#include <string>

// A colour as 0xRRGGBB, so that failed comparisons print readably.
using Rgb = uint32_t;

// The test pattern: every pixel of a picture up to 4096 x 4096 has its own
// colour, made from its column x and its row y counted from the top.
Rgb PatternColour(int x, int y);

// Writes a width x height picture of the pattern in the given format, with
// 24 bits per pixel, or 32 with a half-transparent alpha channel when
// with_alpha is set (FreeImage reads an all-opaque one back as 24 bits).
void WritePatternPicture(const std::string &path, FREE_IMAGE_FORMAT format,
                         int width, int height, bool with_alpha = false);

// Writes a width x height JPEG of the pattern that carries EXIF data (an
// image description) and an ICC colour profile.
void WriteJpegWithMetadata(const std::string &path, int width, int height);

// What bitmap carries of the metadata above, as FreeImage reads it: the
// number of EXIF tags and the colour profile's size and checksum.
std::string MetadataOf(FIBITMAP *bitmap);

// A picture read back from a file, whatever its name says it is.
class LoadedPicture {
 public:
  explicit LoadedPicture(const std::string &path);
  ~LoadedPicture();
  LoadedPicture(const LoadedPicture &) = delete;
  LoadedPicture &operator=(const LoadedPicture &) = delete;

  bool loaded() const { return bitmap_ != nullptr; }
  FREE_IMAGE_FORMAT format() const { return format_; }  // by content
  int width() const;
  int height() const;
  // The pixel at column x, row y counted from the top.
  Rgb At(int x, int y) const;
  std::string Metadata() const { return MetadataOf(bitmap_); }

 private:
  FREE_IMAGE_FORMAT format_;
  FIBITMAP *bitmap_;
};
