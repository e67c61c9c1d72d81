// The picture layer over FreeImage: loading and saving, whatever the
// format (formats.h).
#include "picture.h"

#include <FreeImage.h>

#include <memory>
#include <string>

#include "formats.h"
#include "messages.h"
#include "metadata.h"
#include "orientation.h"
#include "picturelimits.h"
#include "platform.h"

FIBITMAP *LoadPicture(const char *path, PictureChanges &changes, PictureSides least) {
  const PictureFormat *format = FormatOfName(path);
  if (format == nullptr) Fatal("Input file: %s - must end in .jpg or .jpeg", path);
  // Opened once: the header, the checks and the pixels all come from this
  // one regular file, never from a name that may meanwhile name another.
  PlatFile *file = PlatOpenRegularFile(path);
  if (file == nullptr) RefuseUnopenedInput(path);
  // Closed on every way out, a fatal error of one picture among several
  // included.
  std::unique_ptr<PlatFile, PlatFileCloser> held(file);
  NoteInputStart(file);
  // What the header tells, so that a picture too large to hold is refused
  // before FreeImage allocates it.
  PictureProbe probe = format->probe(file, path);
  std::string what = std::string("Input file ") + path;
  CheckTextLimit(probe.text_bytes, probe.held_text_bytes, what.c_str());
  // The limits count the sides as the picture displays, which it does once
  // it is turned upright.
  bool sideways = Transposes(UprightTransform(probe.orientation));
  int64_t width = sideways ? probe.height : probe.width;
  int64_t height = sideways ? probe.width : probe.height;
  CheckPixelLimit(width, height, what.c_str());
  // Decoders and operations work row by row: a picture of millions of rows
  // costs time out of proportion to its pixels.
  CheckSideLimit(width, height, what.c_str());
  if (probe.rows_missing) RefuseInput(path, true);
  if (!probe.unsupported_kind.empty()) {
    Fatal("Couldn't open input file: %s - %s are not supported", path,
          probe.unsupported_kind.c_str());
  }
  CheckByteLimit(width, height, probe.bits, probe.decoder_bytes, what.c_str());
  CheckScanLimit(probe.scans, probe.scan_samples, what.c_str());
  if (probe.scan_cut_short) RefuseInput(path, true);
  WatchCodecMessages();
  FIBITMAP *bitmap = format->decode(file, probe, least, path);
  held.reset();
  // Decoded reduced: the metadata's sides are no longer the picture's.
  if (FreeImage_GetWidth(bitmap) != probe.width || FreeImage_GetHeight(bitmap) != probe.height) {
    changes.pixels = true;
  }
  FIBITMAP *upright = TurnPictureUpright(bitmap, probe.orientation);
  if (upright != bitmap) ReleasePicture(bitmap);
  if (upright == nullptr) Fatal("Couldn't open input file: %s", path);
  changes.upright = TurnsPicture(probe.orientation);
  changes.sideways = sideways;
  return upright;
}

void NoteTurn(PictureChanges &changes, double angle) {
  int turns = QuarterTurnsOf(angle);
  if (turns < 0) changes.mixed = true;
  if (turns % 2 == 1) changes.sideways = !changes.sideways;
}

int SavePicture(FIBITMAP *bitmap, const char *path, int quality,
                const PictureChanges &changes) {
  const PictureFormat *format = FormatOfName(path);
  if (format == nullptr) Fatal("Save: file (%s) - must end in .jpg, .jpeg or .bmp", path);
  // The metadata is made true once, to the picture as it is saved.
  if (changes.pixels || changes.upright) KeepMetadataTrue(bitmap, changes.upright);
  if (changes.sideways || changes.mixed) TurnJpegSampling(bitmap, changes.mixed);
  bool saved = format->encode(bitmap, path, quality);
  // The encoder's own allocations (libjpeg's, libpng's) fail inside it: it
  // tells why, and the temporary file is gone by now.
  if (!saved && CodecOutOfMemory()) Fatal("Out of memory");
  return saved ? 1 : 0;
}

bool IsJpegName(const char *path) { return FormatOfName(path) == &kJpegFormat; }

void ReleasePicture(FIBITMAP *bitmap) {
  if (bitmap != nullptr) FreeImage_Unload(bitmap);
}
