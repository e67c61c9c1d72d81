// The picture layer over FreeImage: loading and saving.
#include "picture.h"

#include <FreeImage.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bmp.h"
#include "cmdline.h"
#include "convert.h"
#include "filestream.h"
#include "jpeg.h"
#include "messages.h"
#include "metadata.h"
#include "pictureio.h"
#include "picturelimits.h"
#include "platform.h"

namespace {

// The format that the end of path selects, letters compared without case;
// FIF_UNKNOWN when path is 3 characters or shorter or has another ending.
FREE_IMAGE_FORMAT FormatOfName(const char *path) {
  size_t length = strlen(path);
  if (length <= 3) return FIF_UNKNOWN;
  const char *last4 = path + length - 4;
  if (CompareNoCase(last4, ".jpg") == 0) return FIF_JPEG;
  // A 4-character path has no fifth-last character to look at.
  if (length != 4 && CompareNoCase(path + length - 5, ".jpeg") == 0) {
    return FIF_JPEG;
  }
  if (CompareNoCase(last4, ".bmp") == 0) return FIF_BMP;
  if (CompareNoCase(last4, ".png") == 0) return FIF_PNG;
  return FIF_UNKNOWN;
}

// The JPEG decoder fills the rows that a cut file lacks with grey and tells
// only through FreeImage's message hook, as a warning.
bool data_cut_short = false;
// A decoder that could not get the memory for a picture within the limit
// (a 32-bit process may lack the address space) tells it there too.
bool decoder_out_of_memory = false;

void NoteDecoderMessage(FREE_IMAGE_FORMAT, const char *message) {
  if (strstr(message, "Premature end") != nullptr ||
      strstr(message, "premature end") != nullptr) {
    data_cut_short = true;
  }
  // FreeImage's own two texts, libjpeg's and libpng's.
  for (const char *text : {"DIB allocation failed", "Memory allocation failed",
                           "Insufficient memory", "Out of memory"}) {
    if (strstr(message, text) != nullptr) decoder_out_of_memory = true;
  }
}

// The picture file, or a BMP that FreeImage reads only rewritten
// (BmpNeedsRewrite), which it is then handed from memory. Both come from the
// one open file.
class MemoryPicture {
 public:
  explicit MemoryPicture(PlatFile *file) : file_(file) {}
  MemoryPicture(const MemoryPicture &) = delete;
  MemoryPicture &operator=(const MemoryPicture &) = delete;
  ~MemoryPicture() {
    if (stream_ != nullptr) FreeImage_CloseMemory(stream_);
  }

  // Up to the pixels for the header alone, then with them (BmpBytesToRead).
  void TakeRewrittenBmp(bool pixels) {
    std::string head = ReadFileStart(file_, kBmpHeadSize);
    if (!BmpNeedsRewrite(head)) return;
    if (stream_ != nullptr) FreeImage_CloseMemory(stream_);
    bytes_ = ReadFileStart(file_, BmpBytesToRead(head, pixels));
    RewriteBmp(bytes_);
    stream_ = FreeImage_OpenMemory(reinterpret_cast<BYTE *>(bytes_.data()),
                                   static_cast<DWORD>(bytes_.size()));
  }

  // The bytes that TakeRewrittenBmp(true) will hold beside the bitmap.
  int64_t BytesToHold() const {
    std::string head = ReadFileStart(file_, kBmpHeadSize);
    if (!BmpNeedsRewrite(head)) return 0;
    int64_t size = PlatSeekFile(file_, 0, SEEK_END);
    return std::min<int64_t>(size, static_cast<int64_t>(BmpBytesToRead(head, true)));
  }

  FIBITMAP *Load(FREE_IMAGE_FORMAT format, int flags,
                 const std::vector<FileOverlay> &overlays = {}) {
    if (stream_ == nullptr) return DecodePicture(file_, format, flags, overlays);
    FreeImage_SeekMemory(stream_, 0, SEEK_SET);
    return FreeImage_LoadFromMemory(format, stream_, flags);
  }

 private:
  PlatFile *file_;
  std::string bytes_;
  FIMEMORY *stream_ = nullptr;
};

// Ends the program for an input that FreeImage can't read, naming the kind
// of BMP that it never reads.
[[noreturn]] void RefuseInput(FREE_IMAGE_FORMAT format, PlatFile *file,
                              const char *path) {
  std::string kind;
  if (format == FIF_BMP) kind = UnsupportedBmpKind(ReadFileStart(file, kBmpHeadSize));
  if (!kind.empty()) {
    Fatal("Couldn't open input file: %s - %s are not supported", path, kind.c_str());
  }
  Fatal("Couldn't open input file: %s", path);
}

}  // namespace

FIBITMAP *LoadPicture(const char *path) {
  FREE_IMAGE_FORMAT format = FormatOfName(path);
  if (format == FIF_UNKNOWN) {
    Fatal("Input file: %s - must end in .jpg or .jpeg", path);
  }
  // Opened once: the header, the checks and the pixels all come from this
  // one regular file, never from a name that may meanwhile name another.
  PlatFile *file = PlatOpenRegularFile(path);
  if (file == nullptr) Fatal("Couldn't open input file: %s", path);
  MemoryPicture memory(file);
  if (format == FIF_BMP) memory.TakeRewrittenBmp(false);
  // The header alone first, so that a picture too large to hold is refused
  // before FreeImage allocates it: a JPEG's from its markers, which show a
  // cut file too, the others' through FreeImage.
  int64_t width, height, bits, decoder_bytes = 0;
  JpegLayout layout;
  if (format == FIF_JPEG) {
    layout = ReadJpegLayout(file);
    if (!layout.whole) Fatal("Couldn't open input file: %s", path);
    // The limits count the sides as the picture displays, which it does
    // once it is turned upright.
    bool sideways = layout.orientation >= 5;
    width = sideways ? layout.height : layout.width;
    height = sideways ? layout.width : layout.height;
    bits = layout.bits;
    decoder_bytes = layout.coefficient_bytes;
  } else {
    FIBITMAP *header = memory.Load(format, FIF_LOAD_NOPIXELS);
    if (header == nullptr) RefuseInput(format, file, path);
    width = FreeImage_GetWidth(header);
    height = FreeImage_GetHeight(header);
    bits = FreeImage_GetBPP(header);
    FreeImage_Unload(header);
  }
  std::string what = std::string("Input file ") + path;
  CheckPixelLimit(width, height, what.c_str());
  if (format == FIF_BMP &&
      !BmpHoldsItsRows(ReadFileStart(file, kBmpHeadSize),
                       PlatSeekFile(file, 0, SEEK_END), kMaxPicturePixels)) {
    Fatal("Couldn't open input file: %s", path);
  }
  if (format == FIF_BMP) decoder_bytes = memory.BytesToHold();
  CheckByteLimit(width, height, bits, decoder_bytes, what.c_str());
  if (format == FIF_BMP) memory.TakeRewrittenBmp(true);
  FreeImage_SetOutputMessage(NoteDecoderMessage);
  // FreeImage's own EXIF reader, which the decoder runs on every EXIF block,
  // reads beyond a malformed one, and decodes its thumbnail, whose messages
  // can't be told from the picture's: it sees no block, whose signatures
  // are hidden from it, and gets the one block the file has as it is.
  std::vector<FileOverlay> hidden;
  for (int64_t at : layout.exif_at) hidden.push_back({at, std::string(6, '\0')});
  FIBITMAP *bitmap = memory.Load(format, 0, hidden);
  PlatCloseFile(file);
  if (bitmap == nullptr && decoder_out_of_memory) Fatal("Out of memory");
  if (bitmap == nullptr || data_cut_short) {
    Fatal("Couldn't open input file: %s", path);
  }
  // FreeImage's JPEG_EXIFROTATE is not used: it leaves the Orientation (and
  // the thumbnail) in the EXIF block that FreeImage writes back, so that
  // viewers would turn the picture a second time, reads no XMP, and does
  // not look at the turned bitmap it may not have got.
  // Of two EXIF blocks, or XMP packets, FreeImage would keep the last, and
  // viewers read the first: the picture is not turned, and neither is kept.
  if (layout.exif_at.size() == 1) AttachExif(bitmap, layout.exif);
  if (layout.xmp_packets > 1) DropXmp(bitmap);
  FIBITMAP *upright = TurnPictureUpright(bitmap, layout.orientation);
  if (upright != bitmap) ReleasePicture(bitmap);
  if (upright == nullptr) Fatal("Couldn't open input file: %s", path);
  return upright;
}

int SavePicture(FIBITMAP *bitmap, const char *path, int quality) {
  FREE_IMAGE_FORMAT format = FormatOfName(path);
  if (format == FIF_UNKNOWN) {
    Fatal("Save: file (%s) - must end in .jpg, .jpeg or .bmp", path);
  }
  FIBITMAP *encodable = ConvertForFormat(bitmap, format);
  bool saved = encodable != nullptr && EncodePictureOver(encodable, format, path, quality);
  if (encodable != bitmap) ReleasePicture(encodable);
  return saved ? 1 : 0;
}

void ReleasePicture(FIBITMAP *bitmap) {
  if (bitmap != nullptr) FreeImage_Unload(bitmap);
}
