// The chunk walk of a PNG up to its pixels.
#include "png.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "filestream.h"
#include "picturelimits.h"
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

bool IsText(const char *type) {
  return memcmp(type, "tEXt", 4) == 0 || memcmp(type, "zTXt", 4) == 0 ||
         memcmp(type, "iTXt", 4) == 0;
}

// What size bytes of zlib data in stream inflate to, counted only up to
// just past room. Reads at most those bytes, adding the count to read.
int64_t InflatedBytes(FileStream &stream, int64_t size, int64_t room, int64_t &read) {
  z_stream inflater{};
  if (inflateInit(&inflater) != Z_OK) return room + 1;  // counted as beyond
  std::vector<unsigned char> in(1 << 14), out(1 << 16);
  int64_t inflated = 0;
  int result = Z_OK;
  while (result == Z_OK && inflated <= room) {
    if (inflater.avail_in == 0) {
      size_t got = stream.Read(in.data(), static_cast<size_t>(std::min<int64_t>(
                                              size, static_cast<int64_t>(in.size()))));
      if (got == 0) break;
      size -= static_cast<int64_t>(got);
      read += static_cast<int64_t>(got);
      inflater.next_in = in.data();
      inflater.avail_in = static_cast<uInt>(got);
    }
    inflater.next_out = out.data();
    inflater.avail_out = static_cast<uInt>(out.size());
    // A damaged stream ends the count where the decoder's inflating ends.
    result = inflate(&inflater, Z_NO_FLUSH);
    inflated += static_cast<int64_t>(out.size() - inflater.avail_out);
  }
  inflateEnd(&inflater);
  return inflated;
}

// The bytes that the decoder holds for a text chunk of type and length,
// whose data stream is at: its compressed text (zTXt, iTXt with its flag
// set) as inflated, counted up to just past room. Reads what it needs of
// the data, adding the count to read.
int64_t HeldTextBytes(FileStream &stream, const char *type, int64_t length, int64_t room,
                      int64_t &read) {
  if (memcmp(type, "tEXt", 4) == 0) return length;
  auto next = [&] {
    int byte = read < length ? stream.Next() : -1;
    if (byte >= 0) read++;
    return byte;
  };
  // Past a field that ends with a zero byte within the chunk.
  auto past_field = [&] {
    for (int byte = next(); byte >= 0; byte = next()) {
      if (byte == 0) return true;
    }
    return false;
  };
  // A zTXt holds its keyword and compression method (0: zlib) before the
  // text; an iTXt its keyword, compression flag and method, language tag
  // and translated keyword.
  if (!past_field()) return length;
  bool compressed;
  if (memcmp(type, "iTXt", 4) == 0) {
    int flag = next();
    int method = next();
    compressed = flag == 1 && method == 0 && past_field() && past_field();
  } else {
    compressed = next() == 0;
  }
  if (!compressed) return length;
  int64_t header = read;
  return header + InflatedBytes(stream, length - header, room - header, read);
}

}  // namespace

PngHead ReadPngHead(PlatFile *file) {
  PngHead head{false, 0, 0, false, 0, false, 0, 0};
  int64_t file_size = PlatSeekFile(file, 0, SEEK_END);
  if (file_size < 0 || PlatSeekFile(file, 0, SEEK_SET) != 0) return head;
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
    } else if (IsText(type)) {
      // A chunk that runs past the end of the file is no text the decoder
      // reads: the file is cut short, which the decoder refuses.
      if (length + 4 > file_size - stream.Tell()) return head;
      head.text_bytes += length;
      if (head.held_text_bytes <= kMaxPngTextBytes) {
        int64_t read = 0;
        head.held_text_bytes +=
            HeldTextBytes(stream, type, length, kMaxPngTextBytes - head.held_text_bytes, read);
        length -= read;
      }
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
