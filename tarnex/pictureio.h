// Picture files read and written through files the program holds open: the
// input is opened by name once, and what is checked is what FreeImage
// decodes; a save is encoded into a temporary file that replaces the target
// only when every write, flush and rename succeeded. Only moves bytes: what
// they mean is FreeImage's and the format modules' (bmp.h, jpeg.h).
#pragma once

#include <FreeImage.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "filestream.h"

// Writes a new temporary file in the folder of the file that path finally
// names (through symbolic links) with write, gives it that file's
// permissions (PlatCopyPermissions), fsyncs it and renames it over it.
// False, with every file as it was and no temporary file left, when write,
// the permission copy or any other step fails, or the target is read-only
// or exists and is no regular file that opens as an input does (a device,
// a FIFO, a socket, a folder).
bool WriteFileOver(const char *path,
                   const std::function<bool(FileStream &)> &write);

// Bytes that the decoder reads in place of the file's own, from a position.
struct FileOverlay {
  int64_t at;
  std::string bytes;
};

// FreeImage_LoadFromHandle over file, from its start, with overlays laid
// over the bytes it reads.
FIBITMAP *DecodePicture(PlatFile *file, FREE_IMAGE_FORMAT format, int flags,
                        const std::vector<FileOverlay> &overlays = {});

// How an encoder's bytes reach the file: a format module's writer may add
// bytes of its own between them (a chunk that FreeImage does not write).
// False when a write failed.
using EncodedBytesWriter =
    std::function<bool(FileStream &stream, const unsigned char *bytes, size_t size)>;

// Encodes bitmap over path through WriteFileOver, its bytes through
// writer where one is given. With refused, says whether a failed save was
// the encoder's refusal of the picture, every write until then done: not
// a write, flush or rename that failed (a full disk).
bool EncodePictureOver(FIBITMAP *bitmap, FREE_IMAGE_FORMAT format, const char *path, int flags,
                       const EncodedBytesWriter &writer = nullptr, bool *refused = nullptr);
