// The marker walk of a JPEG file.
#include "jpeg.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "filestream.h"
#include "platform.h"

namespace {

// The bytes of a JPEG one at a time, for its markers.
struct ByteReader {
  FileStream stream;
  // The next byte, or -1 at the end of the data.
  int Next() { return stream.Next(); }
  // Skips the entropy-coded data of a scan up to the marker that ends it,
  // whose code it returns (-1: the data ended first). Stuffed zero bytes
  // and restart markers belong to the data.
  int SkipScan() {
    for (;;) {
      if (!stream.SkipPast(0xFF)) return -1;
      int code = Next();
      while (code == 0xFF) code = Next();  // fill bytes
      if (code < 0) return -1;
      if (code == 0x00 || (code >= 0xD0 && code <= 0xD7)) continue;
      return code;
    }
  }
  // Skips n bytes. False when the data ends first.
  bool Skip(int64_t n) {
    for (; n > 0; n--) {
      if (Next() < 0) return false;
    }
    return true;
  }
};

struct Component {
  int horizontal, vertical;  // sampling factors
};

int64_t CeilDivide(int64_t a, int64_t b) { return (a + b - 1) / b; }

// libjpeg's whole-picture coefficient arrays: one 64-coefficient block of
// 2 bytes each per 8 x 8 samples of each component, the rows and columns of
// blocks rounded up to the component's sampling factors.
int64_t CoefficientBytes(int64_t width, int64_t height,
                         const std::vector<Component> &components) {
  int max_h = 1, max_v = 1;
  for (const Component &c : components) {
    max_h = std::max(max_h, c.horizontal);
    max_v = std::max(max_v, c.vertical);
  }
  int64_t bytes = 0;
  for (const Component &c : components) {
    int64_t columns = CeilDivide(width * c.horizontal, 8 * max_h);
    int64_t rows = CeilDivide(height * c.vertical, 8 * max_v);
    bytes += CeilDivide(columns, c.horizontal) * c.horizontal *
             CeilDivide(rows, c.vertical) * c.vertical * 64 * 2;
  }
  return bytes;
}

bool IsFrameMarker(int code) {
  return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 &&
         code != 0xCC;
}

}  // namespace

JpegLayout ReadJpegLayout(PlatFile *file) {
  JpegLayout layout{false, 0, 0, 0, 0};
  if (PlatSeekFile(file, 0, SEEK_SET) != 0) return layout;
  ByteReader bytes{FileStream(file)};
  if (bytes.Next() != 0xFF || bytes.Next() != 0xD8) return layout;
  int64_t width = 0, height = 0;
  std::vector<Component> components;
  bool progressive = false;
  int scans = 0;
  int code = -2;  // -2: look for the next marker
  for (;;) {
    if (code == -2) {
      // libjpeg skips stray bytes before a marker with a warning.
      int byte = bytes.Next();
      while (byte >= 0 && byte != 0xFF) byte = bytes.Next();
      while (byte == 0xFF) byte = bytes.Next();
      code = byte;
    }
    if (code < 0) return layout;  // the data ended before its end marker
    if (code == 0xD9) break;
    if (code == 0x01 || (code >= 0xD0 && code <= 0xD8)) {  // no length
      code = -2;
      continue;
    }
    int high = bytes.Next(), low = bytes.Next();
    if (low < 0) return layout;
    int64_t length = high << 8 | low;
    if (length < 2) return layout;
    int64_t rest = length - 2;
    if (IsFrameMarker(code) && rest >= 6) {
      bytes.Next();  // sample precision
      height = bytes.Next() << 8;
      height |= bytes.Next();
      width = bytes.Next() << 8;
      width |= bytes.Next();
      int count = bytes.Next();
      rest -= 6;
      components.clear();
      for (int i = 0; i < count && rest >= 3; i++, rest -= 3) {
        bytes.Next();  // component id
        int sampling = bytes.Next();
        bytes.Next();  // quantisation table
        if (sampling < 0) return layout;
        components.push_back({std::max(1, sampling >> 4), std::max(1, sampling & 15)});
      }
      progressive = code == 0xC2 || code == 0xC6 || code == 0xCA || code == 0xCE;
    }
    if (!bytes.Skip(rest)) return layout;
    if (code == 0xDA) {
      scans++;
      code = bytes.SkipScan();
    } else {
      code = -2;
    }
  }
  layout.whole = true;
  layout.width = width;
  layout.height = height;
  layout.bits = 8 * static_cast<int64_t>(components.size());
  if (progressive || scans > 1) {
    layout.coefficient_bytes = CoefficientBytes(width, height, components);
  }
  return layout;
}
