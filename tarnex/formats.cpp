// The table of formats, and what their codecs say.
#include "formats.h"

#include <FreeImage.h>

#include <cstring>

#include "cmdline.h"
#include "messages.h"

namespace {

struct Ending {
  const char *text;
  const PictureFormat *format;
};

// In the order they are tried. ".jpeg" is no ending of a path of 4
// characters, whose fifth-last character does not exist.
const Ending kEndings[] = {
    {".jpg", &kJpegFormat},
    {".jpeg", &kJpegFormat},
    {".bmp", &kBmpFormat},
    {".png", &kPngFormat},
};

// The JPEG decoder fills the rows that a cut file lacks with grey and tells
// only through FreeImage's message hook, as a warning.
bool data_cut_short = false;
bool codec_out_of_memory = false;

void NoteCodecMessage(FREE_IMAGE_FORMAT, const char *message) {
  if (strstr(message, "Premature end") != nullptr ||
      strstr(message, "premature end") != nullptr) {
    data_cut_short = true;
  }
  // FreeImage's own two texts, libjpeg's and libpng's.
  for (const char *text : {"DIB allocation failed", "Memory allocation failed",
                           "Insufficient memory", "Out of memory"}) {
    if (strstr(message, text) != nullptr) codec_out_of_memory = true;
  }
}

}  // namespace

const PictureFormat *FormatOfName(const char *path) {
  size_t length = strlen(path);
  if (length <= 3) return nullptr;
  for (const Ending &ending : kEndings) {
    size_t size = strlen(ending.text);
    if (size <= length && CompareNoCase(path + length - size, ending.text) == 0) {
      return ending.format;
    }
  }
  return nullptr;
}

// Each picture's codec messages are its own: a run may load several.
void WatchCodecMessages() {
  data_cut_short = false;
  codec_out_of_memory = false;
  FreeImage_SetOutputMessage(NoteCodecMessage);
}

bool CodecOutOfMemory() { return codec_out_of_memory; }

FIBITMAP *RequireDecoded(FIBITMAP *bitmap, const char *path) {
  if (bitmap == nullptr && codec_out_of_memory) Fatal("Out of memory");
  if (bitmap != nullptr && data_cut_short) {
    FreeImage_Unload(bitmap);  // the run may go on with another picture
    bitmap = nullptr;
  }
  if (bitmap == nullptr) Fatal("Couldn't open input file: %s", path);
  return bitmap;
}
