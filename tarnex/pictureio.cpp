// Picture files through files the program holds open.
#include "pictureio.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "formats.h"
#include "platform.h"

namespace {

// A save's temporary file: ".tarnex-XXXXXXXX.tmp" on Linux,
// "~tarnex-XXXXXXXX.tmp" on Windows (PlatCreateTemporaryFile).
constexpr char kTemporaryName[] = "tarnex";

// A save's temporary file while it is open: a run that ends on the fatal
// path meanwhile (out of memory inside an encoder: exit from the new
// handler) removes it on its way out, and the target stays as it was.
PlatFile *unfinished_file = nullptr;
const char *unfinished_path = nullptr;

void RemoveUnfinished() {
  if (unfinished_path == nullptr) return;
  PlatCloseFile(unfinished_file);  // Windows removes no file that is open
  PlatRemoveFile(unfinished_path);
}

// A target that exists must be what an input must be, a regular file, and
// is asked the way an input is, by opening it: a device, a FIFO or a socket
// in its place is no picture to replace. A missing one is made.
bool IsReplaceable(const char *target) {
  PlatFile *existing = PlatOpenRegularFile(target);
  if (existing != nullptr) {
    PlatCloseFile(existing);
    return true;
  }
  return !PlatSameFile(target, target);  // true only for an existing file
}

FileStream &StreamOf(fi_handle handle) { return *static_cast<FileStream *>(handle); }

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

// A file written through a format module's writer.
struct WrittenFile {
  FileStream &stream;
  const EncodedBytesWriter &writer;
};

WrittenFile &WrittenOf(fi_handle handle) { return *static_cast<WrittenFile *>(handle); }

unsigned DLL_CALLCONV WriterWriteProc(void *buffer, unsigned size, unsigned count,
                                      fi_handle handle) {
  WrittenFile &file = WrittenOf(handle);
  bool written =
      file.writer(file.stream, static_cast<unsigned char *>(buffer), size_t{size} * count);
  return written ? count : 0;
}

unsigned DLL_CALLCONV NoRead(void *, unsigned, unsigned, fi_handle) { return 0; }

// The writer may have added bytes: no position is the encoder's own.
int DLL_CALLCONV NoSeek(fi_handle, long, int) { return -1; }
long DLL_CALLCONV NoTell(fi_handle) { return -1; }

unsigned DLL_CALLCONV NoWrite(void *, unsigned, unsigned, fi_handle) { return 0; }

int DLL_CALLCONV WriteSeekProc(fi_handle handle, long offset, int origin) {
  return StreamOf(handle).Seek(offset, origin, true) ? 0 : -1;
}

long DLL_CALLCONV TellProc(fi_handle handle) {
  return static_cast<long>(StreamOf(handle).Tell());
}

// A file read with overlays over some of its bytes.
struct OverlaidFile {
  FileStream stream;
  const std::vector<FileOverlay> &overlays;
};

OverlaidFile &OverlaidOf(fi_handle handle) { return *static_cast<OverlaidFile *>(handle); }

unsigned DLL_CALLCONV OverlaidReadProc(void *buffer, unsigned size, unsigned count,
                                       fi_handle handle) {
  if (size == 0) return 0;
  OverlaidFile &file = OverlaidOf(handle);
  int64_t start = file.stream.Tell();
  auto *bytes = static_cast<unsigned char *>(buffer);
  size_t got = file.stream.Read(bytes, size_t{size} * count);
  int64_t end = start + static_cast<int64_t>(got);
  for (const FileOverlay &overlay : file.overlays) {
    int64_t overlay_end = overlay.at + static_cast<int64_t>(overlay.bytes.size());
    for (int64_t at = std::max(start, overlay.at); at < std::min(end, overlay_end); at++) {
      char byte = overlay.bytes[static_cast<size_t>(at - overlay.at)];
      bytes[at - start] = static_cast<unsigned char>(byte);
    }
  }
  return static_cast<unsigned>(got / size);
}

int DLL_CALLCONV OverlaidSeekProc(fi_handle handle, long offset, int origin) {
  return OverlaidOf(handle).stream.Seek(offset, origin, false) ? 0 : -1;
}

long DLL_CALLCONV OverlaidTellProc(fi_handle handle) {
  return static_cast<long>(OverlaidOf(handle).stream.Tell());
}

}  // namespace

FIBITMAP *DecodePicture(PlatFile *file, FREE_IMAGE_FORMAT format, int flags,
                        const std::vector<FileOverlay> &overlays) {
  if (PlatSeekFile(file, 0, SEEK_SET) != 0) return nullptr;
  OverlaidFile overlaid{FileStream(file), overlays};
  FileStream &stream = overlaid.stream;
  FreeImageIO io{OverlaidReadProc, NoWrite, OverlaidSeekProc, OverlaidTellProc};
  FIBITMAP *bitmap = FreeImage_LoadFromHandle(format, &io, &overlaid, flags);
  // A decoder that failed after asking for more than the file holds read a
  // file cut short.
  if (bitmap == nullptr && stream.ended()) NoteDataCutShort();
  if (stream.failed()) {  // a read error, not the end of the data
    if (bitmap != nullptr) FreeImage_Unload(bitmap);
    return nullptr;
  }
  return bitmap;
}

bool WriteFileOver(const char *path,
                   const std::function<bool(FileStream &)> &write) {
  char *target = PlatFinalPath(path);
  if (target == nullptr) return false;
  struct Fill {
    const std::function<bool(FileStream &)> &write;
    const char *target;
  } fill{write, target};
  auto filled = [](PlatFile *file, const char *temporary, void *context) {
    const Fill &of = *static_cast<Fill *>(context);
    static const bool removed_at_exit = atexit(RemoveUnfinished) == 0;
    if (removed_at_exit) {
      unfinished_file = file;
      unfinished_path = temporary;
    }
    FileStream stream(file);
    bool written = of.write(stream) && stream.Flush() && PlatCopyPermissions(file, of.target) == 0;
    unfinished_path = nullptr;
    return written;
  };
  bool saved = !PlatIsReadOnly(target) && IsReplaceable(target) &&
               PlatReplaceWith(target, kTemporaryName, filled, &fill) == 0;
  free(target);
  return saved;
}

bool EncodePictureOver(FIBITMAP *bitmap, FREE_IMAGE_FORMAT format, const char *path, int flags,
                       const EncodedBytesWriter &writer, bool *refused) {
  bool encoder_refused = false;
  bool saved = WriteFileOver(path, [&](FileStream &stream) {
    // FreeImage's own success flag is not enough: some of its writers go on
    // after a failed write, so every write is checked here as well.
    bool encoded;
    if (!writer) {
      FreeImageIO io{ReadProc, WriteProc, WriteSeekProc, TellProc};
      encoded = FreeImage_SaveToHandle(format, bitmap, &io, &stream, flags) != 0;
    } else {
      WrittenFile file{stream, writer};
      FreeImageIO io{NoRead, WriterWriteProc, NoSeek, NoTell};
      encoded = FreeImage_SaveToHandle(format, bitmap, &io, &file, flags) != 0;
    }
    // A writer writes through stream, whose failures it keeps.
    encoder_refused = !encoded && !stream.failed();
    return encoded;
  });
  if (refused != nullptr) *refused = !saved && encoder_refused;
  return saved;
}
