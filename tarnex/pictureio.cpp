// Picture files through files the program holds open.
#include "pictureio.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform.h"

namespace {

// Reads and writes go through a buffer of this size: FreeImage's codecs ask
// for a few bytes at a time.
constexpr size_t kBufferSize = 1 << 16;

// A buffered view of an open file, for reading or for writing, never both.
// FreeImage sees it through FreeImageIO.
struct Stream {
  PlatFile *file;
  std::vector<unsigned char> buffer = std::vector<unsigned char>(kBufferSize);
  int64_t start = 0;  // the file position of buffer[0]
  size_t at = 0;      // the stream's position within the buffer
  size_t end = 0;     // read: the bytes in the buffer
  bool failed = false;

  // Writes what the buffer holds. False once any write failed.
  bool Flush() {
    if (!failed && at > 0 && PlatWriteFile(file, buffer.data(), at) != 0) failed = true;
    start += at;
    at = 0;
    return !failed;
  }

  size_t Read(unsigned char *out, size_t size) {
    size_t done = 0;
    while (done < size) {
      if (at == end) {
        start += end;
        at = end = 0;
        int64_t got = PlatReadFile(file, buffer.data(), buffer.size());
        if (got <= 0) {
          failed = failed || got < 0;
          break;
        }
        end = static_cast<size_t>(got);
      }
      size_t part = std::min(size - done, end - at);
      memcpy(out + done, buffer.data() + at, part);
      at += part;
      done += part;
    }
    return done;
  }

  bool Write(const unsigned char *data, size_t size) {
    while (size > 0 && !failed) {
      if (at == buffer.size() && !Flush()) break;
      size_t part = std::min(size, buffer.size() - at);
      memcpy(buffer.data() + at, data, part);
      at += part;
      data += part;
      size -= part;
    }
    return !failed;
  }

  int64_t Tell() const { return start + static_cast<int64_t>(at); }

  // Within the bytes read already, only the buffer's position moves.
  bool Seek(int64_t offset, int origin, bool writing) {
    if (writing && !Flush()) return false;
    int64_t target = offset;
    if (origin == SEEK_CUR) target += Tell();
    if (origin == SEEK_END) {
      target = PlatSeekFile(file, offset, SEEK_END);
    } else if (!writing && target >= start &&
               target <= start + static_cast<int64_t>(end)) {
      at = static_cast<size_t>(target - start);
      return true;
    } else {
      target = PlatSeekFile(file, target, SEEK_SET);
    }
    if (target < 0) return false;
    start = target;
    at = end = 0;
    return true;
  }
};

Stream &StreamOf(fi_handle handle) { return *static_cast<Stream *>(handle); }

unsigned DLL_CALLCONV ReadProc(void *buffer, unsigned size, unsigned count,
                               fi_handle handle) {
  if (size == 0) return 0;
  size_t got = StreamOf(handle).Read(static_cast<unsigned char *>(buffer),
                                     size_t{size} * count);
  return static_cast<unsigned>(got / size);
}

unsigned DLL_CALLCONV WriteProc(void *buffer, unsigned size, unsigned count,
                                fi_handle handle) {
  bool written = StreamOf(handle).Write(static_cast<unsigned char *>(buffer),
                                        size_t{size} * count);
  return written ? count : 0;
}

unsigned DLL_CALLCONV NoWrite(void *, unsigned, unsigned, fi_handle) { return 0; }

int DLL_CALLCONV ReadSeekProc(fi_handle handle, long offset, int origin) {
  return StreamOf(handle).Seek(offset, origin, false) ? 0 : -1;
}

int DLL_CALLCONV WriteSeekProc(fi_handle handle, long offset, int origin) {
  return StreamOf(handle).Seek(offset, origin, true) ? 0 : -1;
}

long DLL_CALLCONV TellProc(fi_handle handle) {
  return static_cast<long>(StreamOf(handle).Tell());
}

// ---------------------------------------------------------------- JPEG

// The bytes of a JPEG one at a time, for its markers.
struct ByteReader {
  Stream stream;
  // The next byte, or -1 at the end of the data.
  int Next() {
    unsigned char byte;
    return stream.Read(&byte, 1) == 1 ? byte : -1;
  }
  // Skips the entropy-coded data of a scan up to the marker that ends it,
  // whose code it returns (-1: the data ended first). Stuffed zero bytes
  // and restart markers belong to the data.
  int SkipScan() {
    for (;;) {
      if (stream.at == stream.end) {
        if (Next() < 0) return -1;
        stream.at--;
      }
      const unsigned char *from = stream.buffer.data() + stream.at;
      const void *mark = memchr(from, 0xFF, stream.end - stream.at);
      if (mark == nullptr) {
        stream.at = stream.end;
        continue;
      }
      stream.at += static_cast<const unsigned char *>(mark) - from + 1;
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
  ByteReader bytes{Stream{file}};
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

namespace {

uint32_t LittleEndian(const unsigned char *bytes, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; i--) value = value << 8 | bytes[i];
  return value;
}

}  // namespace

bool BmpHoldsItsRows(PlatFile *file, int64_t max_pixels) {
  unsigned char header[34] = {};
  if (PlatSeekFile(file, 0, SEEK_SET) != 0) return false;
  Stream stream{file};
  size_t got = stream.Read(header, sizeof header);
  int64_t file_size = PlatSeekFile(file, 0, SEEK_END);
  if (file_size < 0 || got < 26) return false;
  uint32_t info_size = LittleEndian(header + 14, 4);
  int64_t width, height, bits, compression = 0;  // BI_RGB
  if (info_size == 12) {  // OS/2 core header: 16-bit sides, no compression
    width = LittleEndian(header + 18, 2);
    height = LittleEndian(header + 20, 2);
    bits = LittleEndian(header + 24, 2);
  } else {
    if (got < sizeof header) return false;
    width = static_cast<int32_t>(LittleEndian(header + 18, 4));
    height = static_cast<int32_t>(LittleEndian(header + 22, 4));
    bits = LittleEndian(header + 28, 2);
    compression = LittleEndian(header + 30, 4);
  }
  constexpr int64_t kRgb = 0, kBitFields = 3;
  if (compression != kRgb && compression != kBitFields) return true;
  height = std::abs(height);
  // Sides that FreeImage read otherwise: refused, and no overflow below.
  if (width <= 0 || height > max_pixels || width * height > max_pixels) {
    return false;
  }
  int64_t row_bytes = (width * bits + 31) / 32 * 4;  // rows end on 4 bytes
  int64_t needed = LittleEndian(header + 10, 4) + row_bytes * height;
  return file_size >= needed;
}

std::string ReadFileStart(PlatFile *file, size_t limit) {
  std::string bytes;
  if (PlatSeekFile(file, 0, SEEK_SET) != 0) return bytes;
  Stream stream{file};
  unsigned char chunk[65536];
  size_t got;
  while (bytes.size() < limit &&
         (got = stream.Read(chunk, std::min(sizeof chunk, limit - bytes.size()))) > 0) {
    bytes.append(reinterpret_cast<char *>(chunk), got);
  }
  return bytes;
}

FIBITMAP *DecodePicture(PlatFile *file, FREE_IMAGE_FORMAT format, int flags) {
  if (PlatSeekFile(file, 0, SEEK_SET) != 0) return nullptr;
  Stream stream{file};
  FreeImageIO io{ReadProc, NoWrite, ReadSeekProc, TellProc};
  FIBITMAP *bitmap = FreeImage_LoadFromHandle(format, &io, &stream, flags);
  if (stream.failed) {  // a read error, not the end of the data
    if (bitmap != nullptr) FreeImage_Unload(bitmap);
    return nullptr;
  }
  return bitmap;
}

bool EncodePictureOver(FIBITMAP *bitmap, FREE_IMAGE_FORMAT format,
                       const char *path, int flags) {
  char *target = PlatFinalPath(path);
  if (target == nullptr) return false;
  char *temporary = nullptr;
  PlatFile *file = PlatIsReadOnly(target)
                       ? nullptr
                       : PlatCreateTemporaryFile(target, &temporary);
  bool saved = false;
  if (file != nullptr) {
    Stream stream{file};
    FreeImageIO io{ReadProc, WriteProc, WriteSeekProc, TellProc};
    // FreeImage's own success flag is not enough: some of its writers go on
    // after a failed write, so every write is checked here as well.
    saved = FreeImage_SaveToHandle(format, bitmap, &io, &stream, flags) &&
            stream.Flush();
    if (saved) PlatCopyPermissions(file, target);
    saved = saved && PlatSyncFile(file) == 0;
    saved = PlatCloseFile(file) == 0 && saved;
    saved = saved && PlatReplaceFile(temporary, target) == 0;
    if (!saved) PlatRemoveFile(temporary);
  }
  free(temporary);
  free(target);
  return saved;
}
