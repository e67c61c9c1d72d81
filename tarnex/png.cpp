// The chunk walk of a PNG up to its pixels.
#include "png.h"

#include <cstdio>
#include <cstring>

#include "filestream.h"
#include "platform.h"

namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr int kGreyscale = 0;
constexpr uint32_t kHeaderLength = 13;  // of IHDR's data

uint32_t BigEndian(const unsigned char *bytes, int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; i++) value = value << 8 | bytes[i];
  return value;
}

}  // namespace

PngHead ReadPngHead(PlatFile *file) {
  PngHead head{false, 0, 0, false, 0, false, 0};
  if (PlatSeekFile(file, 0, SEEK_SET) != 0) return head;
  FileStream stream(file);
  unsigned char bytes[kHeaderLength];
  if (stream.Read(bytes, 8) != 8 || memcmp(bytes, kSignature, 8) != 0) return head;
  bool first = true;
  bool pixels = false;  // past the first IDAT
  for (;;) {
    unsigned char frame[8];  // length and type
    if (stream.Read(frame, 8) != 8) return head;
    int64_t length = BigEndian(frame, 4);
    const char *type = reinterpret_cast<const char *>(frame + 4);
    if (first) {
      // The header chunk comes first, or the file is no PNG.
      if (memcmp(type, "IHDR", 4) != 0 || length < kHeaderLength ||
          stream.Read(bytes, kHeaderLength) != kHeaderLength) {
        return head;
      }
      head.valid = true;
      head.bit_depth = bytes[8];
      head.colour_type = bytes[9];
      length -= kHeaderLength;
      first = false;
    } else if (memcmp(type, "IEND", 4) == 0) {
      return head;
    } else if (memcmp(type, "IDAT", 4) == 0) {
      pixels = true;
    } else if (memcmp(type, "tEXt", 4) == 0 || memcmp(type, "zTXt", 4) == 0 ||
               memcmp(type, "iTXt", 4) == 0) {
      head.text_bytes += length;
    } else if (!pixels && memcmp(type, "tRNS", 4) == 0 && head.colour_type == kGreyscale &&
               length >= 2) {
      if (stream.Read(bytes, 2) != 2) return head;
      head.has_grey_key = true;
      head.grey_key = BigEndian(bytes, 2);
      length -= 2;
    } else if (!pixels && memcmp(type, "gAMA", 4) == 0) {
      head.has_gamma = true;
    }
    // The rest of the data and the checksum.
    if (!stream.Seek(length + 4, SEEK_CUR, false)) return head;
  }
}
