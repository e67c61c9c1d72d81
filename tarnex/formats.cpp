// The table of formats, and what their codecs say.
#include "formats.h"

#include <FreeImage.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "cmdline.h"
#include "filestream.h"
#include "messages.h"
#include "picture.h"
#include "platform.h"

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

// The bytes each format's files begin with, and its name in messages.
struct Signature {
  const PictureFormat *format;
  const char *name;
  std::string_view bytes;
};

const Signature kSignatures[] = {
    {&kJpegFormat, "JPEG", {"\xFF\xD8\xFF", 3}},
    {&kPngFormat, "PNG", {"\x89PNG\r\n\x1A\n", 8}},
    {&kBmpFormat, "BMP", {"BM", 2}},
};

// The first bytes of the input, as it was opened.
std::string input_start;

}  // namespace

void NoteInputStart(PlatFile *file) {
  input_start = ReadFileStart(file, 8);
  PlatSeekFile(file, 0, SEEK_SET);
}

void RefuseUnopenedInput(const char *path) {
  const char *cause = PlatFileErrorText(PlatLastFileError());
  if (cause == nullptr) Fatal("Couldn't open input file: %s", path);
  Fatal("Couldn't open input file: %s - %s", path, cause);
}

void RefuseInput(const char *path, bool cut_short) {
  const PictureFormat *format = FormatOfName(path);
  for (const Signature &signature : kSignatures) {
    if (signature.format == format && !input_start.starts_with(signature.bytes)) {
      Fatal("Couldn't open input file: %s - not a %s picture", path, signature.name);
    }
  }
  if (cut_short) Fatal("Couldn't open input file: %s - cut short", path);
  Fatal("Couldn't open input file: %s", path);
}

void RefuseOutput(const char *path) {
  const char *cause = PlatFileErrorText(PlatLastFileError());
  if (cause == nullptr) Fatal("Couldn't save output file: %s", path);
  Fatal("Couldn't save output file: %s - %s", path, cause);
}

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

void NoteDataCutShort() { data_cut_short = true; }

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
    RefuseInput(path, true);
  }
  if (bitmap == nullptr) RefuseInput(path, data_cut_short);
  return bitmap;
}
