// The picture limits and their checks.
#include "picturelimits.h"

#include <cstdlib>
#include <new>

#include "bmp.h"
#include "messages.h"
#include "platform.h"

int64_t BitmapBytes(int64_t width, int64_t height, int64_t bits_per_pixel) {
  return RowBytes(width, bits_per_pixel) * height;
}

void CheckPixelLimit(int64_t width, int64_t height, const char *what) {
  if (width * height > kMaxPicturePixels) {
    Fatal("%s is %lld x %lld pixels, more than the limit of %lld pixels", what,
          static_cast<long long>(width), static_cast<long long>(height),
          kMaxPicturePixels);
  }
}

void CheckByteLimit(int64_t width, int64_t height, int64_t bits, int64_t extra,
                    const char *what) {
  int64_t bytes = BitmapBytes(width, height, bits) + extra;
  if (bytes > kMaxPictureBytes) {
    Fatal("%s needs %lld bytes for %lld x %lld pixels at %lld bits per pixel, "
          "more than the limit of %lld bytes",
          what, static_cast<long long>(bytes), static_cast<long long>(width),
          static_cast<long long>(height), static_cast<long long>(bits),
          kMaxPictureBytes);
  }
}

void CheckScanLimit(int64_t scans, int64_t samples, const char *what) {
  if (scans > kMaxJpegScans) {
    Fatal("%s has %lld scans, more than the limit of %lld scans", what,
          static_cast<long long>(scans), kMaxJpegScans);
  }
  if (samples > kMaxJpegScanSamples) {
    Fatal("%s has %lld samples to decode over its scans, more than the limit of %lld "
          "samples",
          what, static_cast<long long>(samples), kMaxJpegScanSamples);
  }
}

void CheckSegmentLimit(int64_t segment_bytes, const char *what) {
  if (segment_bytes > kMaxJpegSegmentBytes) {
    Fatal("%s has %lld bytes of APPn and COM segments, more than the limit of %lld bytes",
          what, static_cast<long long>(segment_bytes), kMaxJpegSegmentBytes);
  }
}

void CheckSegmentCountLimit(int64_t segments, const char *what) {
  if (segments > kMaxJpegSegments) {
    Fatal("%s has %lld APPn and COM segments, more than the limit of %lld segments", what,
          static_cast<long long>(segments), kMaxJpegSegments);
  }
}

void CheckTextLimit(int64_t text_bytes, int64_t held_text_bytes, const char *what) {
  if (text_bytes > kMaxPngTextBytes) {
    Fatal("%s has %lld bytes of text chunks, more than the limit of %lld bytes", what,
          static_cast<long long>(text_bytes), kMaxPngTextBytes);
  }
  // Inflating stopped at the limit: how far beyond it the text reaches is
  // not known, and is not worth the decoder's time to learn.
  if (held_text_bytes > kMaxPngTextBytes) {
    Fatal("%s has text chunks that inflate to more than the limit of %lld bytes", what,
          kMaxPngTextBytes);
  }
}

// A picture of millions of rows costs time out of proportion to its pixels,
// and FreeImage_Rescale's work tables grow with each side of the source and
// of the result, by tens of bytes per pixel of the side; past this limit
// they would dwarf the pictures themselves.
void CheckSideLimit(int64_t width, int64_t height, const char *what) {
  if (width > kMaxPictureSide || height > kMaxPictureSide) {
    Fatal("%s is %lld x %lld pixels, a side longer than the limit of %lld "
          "pixels",
          what, static_cast<long long>(width), static_cast<long long>(height),
          kMaxPictureSide);
  }
}

void CheckMemoryFor(int64_t bytes) {
  if (bytes <= 0) return;
  void *block = static_cast<uint64_t>(bytes) <= SIZE_MAX
                    ? malloc(static_cast<size_t>(bytes))
                    : nullptr;
  free(block);
  if (block == nullptr) Fatal("Out of memory");
}

void LimitProcessMemory(long long bytes) {
  std::set_new_handler([] { Fatal("Out of memory"); });
  if (bytes > 0) PlatLimitMemory(static_cast<uint64_t>(bytes));
}
