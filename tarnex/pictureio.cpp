// Picture files through files the program holds open.
#include "pictureio.h"

#include <cstdio>
#include <cstdlib>

#include "platform.h"

namespace {

// A save's temporary file: ".tarnex-XXXXXXXX.tmp" on Linux,
// "~tarnex-XXXXXXXX.tmp" on Windows (PlatCreateTemporaryFile).
constexpr char kTemporaryName[] = "tarnex";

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

}  // namespace

FIBITMAP *DecodePicture(PlatFile *file, FREE_IMAGE_FORMAT format, int flags) {
  if (PlatSeekFile(file, 0, SEEK_SET) != 0) return nullptr;
  FileStream stream(file);
  FreeImageIO io{ReadProc, NoWrite, ReadSeekProc, TellProc};
  FIBITMAP *bitmap = FreeImage_LoadFromHandle(format, &io, &stream, flags);
  if (stream.failed()) {  // a read error, not the end of the data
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
                       : PlatCreateTemporaryFile(target, kTemporaryName, &temporary);
  bool saved = false;
  if (file != nullptr) {
    FileStream stream(file);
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
