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
#include "png.h"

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
// A decoder or encoder that could not get the memory for a picture within
// the limits (a 32-bit process may lack the address space, any process
// the memory beyond the process limit) tells it there too.
bool codec_out_of_memory = false;

void NoteDecoderMessage(FREE_IMAGE_FORMAT, const char *message) {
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

// Ends the program for a BMP of a kind that Tarnex does not read, naming it;
// with sizes, also for a file or image size beyond the end of the file.
void RefuseBmpKind(PlatFile *file, const char *path, bool sizes) {
  std::string kind = UnsupportedBmpKind(ReadFileStart(file, kBmpHeadSize),
                                        sizes ? PlatSeekFile(file, 0, SEEK_END) : INT64_MAX);
  if (!kind.empty()) {
    Fatal("Couldn't open input file: %s - %s are not supported", path, kind.c_str());
  }
}

// Ends the program for an input that FreeImage can't read, naming the kind
// of BMP that it never reads.
[[noreturn]] void RefuseInput(FREE_IMAGE_FORMAT format, PlatFile *file,
                              const char *path) {
  if (format == FIF_BMP) RefuseBmpKind(file, path, false);
  Fatal("Couldn't open input file: %s", path);
}

// A BMP that Tarnex decodes itself (BmpDecodedHere) from its bytes: 32 bits
// with alpha, else 24, as FreeImage holds every opaque picture (a 32-bit BMP
// whose fourth byte is unused among them). NULL for a header of no picture;
// a bitmap that can't be had beside the bytes is out of memory (its sides
// are within the limits, which is all FreeImage_Allocate asks of them).
FIBITMAP *DecodeBmp(const std::string &bytes) {
  BmpSides sides = BmpSidesOf(bytes);
  if (sides.width <= 0 || sides.height <= 0) return nullptr;  // no picture
  bool alpha = BmpHasAlpha(bytes);
  int bits = alpha ? 32 : 24;
  FIBITMAP *bitmap =
      FreeImage_Allocate(static_cast<int>(sides.width), static_cast<int>(sides.height), bits,
                         FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
  if (bitmap == nullptr) Fatal("Out of memory");
  std::vector<uint8_t> row(static_cast<size_t>(sides.width) * 4);
  int step = bits / 8;
  for (int64_t y = 0; y < sides.height; y++) {
    DecodeBmpRow(bytes, y, alpha, row.data());
    BYTE *line = FreeImage_GetScanLine(bitmap, static_cast<int>(y));
    for (int64_t x = 0; x < sides.width; x++, line += step) {
      const uint8_t *rgba = row.data() + 4 * x;
      line[FI_RGBA_RED] = rgba[0];
      line[FI_RGBA_GREEN] = rgba[1];
      line[FI_RGBA_BLUE] = rgba[2];
      if (step == 4) line[FI_RGBA_ALPHA] = rgba[3];
    }
  }
  FreeImage_SetDotsPerMeterX(bitmap, sides.dots_per_metre_x);
  FreeImage_SetDotsPerMeterY(bitmap, sides.dots_per_metre_y);
  return bitmap;
}

// The palette indices of a BMP that FreeImage read all lie within the
// palette that its header declares.
bool IndicesWithinPalette(FIBITMAP *bitmap, int64_t entries) {
  unsigned bits = FreeImage_GetBPP(bitmap);
  if (FreeImage_GetImageType(bitmap) != FIT_BITMAP || bits > 8 || entries >= (1 << bits)) {
    return true;
  }
  unsigned width = FreeImage_GetWidth(bitmap);
  for (unsigned y = 0; y < FreeImage_GetHeight(bitmap); y++) {
    for (unsigned x = 0; x < width; x++) {
      BYTE index = 0;
      FreeImage_GetPixelIndex(bitmap, x, y, &index);
      if (index >= entries) return false;
    }
  }
  return true;
}

// FreeImage drops the tRNS chunk of a greyscale PNG at 1, 2 and 4 bits and
// under a gamma, whose correction also merges levels that the chunk tells
// apart. The loaded bitmap with its transparent pixels, exactly those whose
// level in the file is the chunk's: a palette picture gets a transparency
// table (and, under a gamma, the file's own levels as its indices with the
// corrected greys as their colours); a 16-bit one becomes 64-bit RGBA.
FIBITMAP *WithGreyTransparency(FIBITMAP *bitmap, const PngHead &head, PlatFile *file) {
  if (!head.has_grey_key) return bitmap;
  unsigned width = FreeImage_GetWidth(bitmap);
  unsigned height = FreeImage_GetHeight(bitmap);
  bool sixteen = FreeImage_GetImageType(bitmap) == FIT_UINT16;
  if (!sixteen && !HasPalette(bitmap)) return bitmap;
  // The file's own levels, where the gamma changed them.
  FIBITMAP *levels = bitmap;
  if (head.has_gamma) {
    CheckByteLimit(width, height, sixteen ? 64 : FreeImage_GetBPP(bitmap),
                   BitmapBytes(width, height, FreeImage_GetBPP(bitmap)), "Input file");
    levels = DecodePicture(file, FIF_PNG, PNG_IGNOREGAMMA);
    if (levels == nullptr || FreeImage_GetWidth(levels) != width ||
        FreeImage_GetHeight(levels) != height ||
        FreeImage_GetBPP(levels) != FreeImage_GetBPP(bitmap)) {
      Fatal("Out of memory");
    }
  }
  if (!sixteen) {
    if (levels != bitmap) {
      // Each level of the file shows as the grey that the gamma made of it.
      RGBQUAD *corrected = FreeImage_GetPalette(bitmap);
      RGBQUAD *palette = FreeImage_GetPalette(levels);
      for (unsigned y = 0; y < height; y++) {
        for (unsigned x = 0; x < width; x++) {
          BYTE level = 0, shown = 0;
          FreeImage_GetPixelIndex(levels, x, y, &level);
          FreeImage_GetPixelIndex(bitmap, x, y, &shown);
          palette[level] = corrected[shown];
        }
      }
      FreeImage_Unload(bitmap);
    }
    // FreeImage widens levels of 1, 2 and 4 bits to 8 where a tRNS chunk
    // stands: the key widens alike.
    BYTE table[256];
    memset(table, 255, sizeof table);
    unsigned bits = FreeImage_GetBPP(levels);
    unsigned entries = 1u << bits;
    uint32_t file_levels = (uint32_t{1} << std::min(head.bit_depth, 16)) - 1;
    if (head.grey_key <= file_levels && head.bit_depth > 0 && head.bit_depth <= 8) {
      table[head.grey_key * (entries - 1) / file_levels] = 0;
    }
    FreeImage_SetTransparencyTable(levels, table, static_cast<int>(entries));
    return levels;
  }
  CheckByteLimit(width, height, 64, BitmapBytes(width, height, 16), "Input file");
  FIBITMAP *rgba = FreeImage_AllocateT(FIT_RGBA16, width, height);
  if (rgba == nullptr) Fatal("Out of memory");
  for (unsigned y = 0; y < height; y++) {
    const WORD *grey = reinterpret_cast<const WORD *>(FreeImage_GetScanLine(bitmap, y));
    const WORD *level = reinterpret_cast<const WORD *>(FreeImage_GetScanLine(levels, y));
    auto *out = reinterpret_cast<FIRGBA16 *>(FreeImage_GetScanLine(rgba, y));
    for (unsigned x = 0; x < width; x++) {
      out[x] = {grey[x], grey[x], grey[x], WORD(level[x] == head.grey_key ? 0 : 65535)};
    }
  }
  InheritMetadata(rgba, bitmap, true);
  if (levels != bitmap) FreeImage_Unload(levels);
  FreeImage_Unload(bitmap);
  return rgba;
}

// Removes the texts whose keys drop names. The others are set again on
// their own (FreeImage leaves an empty place for a tag removed by its key,
// which its PNG writer then reads).
void DropTexts(FIBITMAP *bitmap, bool (*drop)(const char *key)) {
  std::vector<FITAG *> kept;
  FITAG *tag = nullptr;
  FIMETADATA *search = FreeImage_FindFirstMetadata(FIMD_COMMENTS, bitmap, &tag);
  if (search == nullptr) return;
  do {
    if (!drop(FreeImage_GetTagKey(tag))) kept.push_back(FreeImage_CloneTag(tag));
  } while (FreeImage_FindNextMetadata(search, &tag));
  FreeImage_FindCloseMetadata(search);
  FreeImage_SetMetadata(FIMD_COMMENTS, bitmap, nullptr, nullptr);
  for (FITAG *text : kept) {
    FreeImage_SetMetadata(FIMD_COMMENTS, bitmap, FreeImage_GetTagKey(text), text);
    FreeImage_DeleteTag(text);
  }
}

// The keys that libpng refuses to write: empty, or longer than the 79
// characters a PNG keyword has at most.
bool IsUnwritableKey(const char *key) {
  size_t length = key == nullptr ? 0 : strlen(key);
  return length == 0 || length > 79;
}

// The texts in which FreeImage's JPEG decoder notes the stored sides of a
// picture it reduced: no text of the file's, and a PNG would carry them.
bool IsReducedJpegNote(const char *key) {
  return key != nullptr &&
         (strcmp(key, "OriginalJPEGWidth") == 0 || strcmp(key, "OriginalJPEGHeight") == 0);
}

// The flags that FreeImage's JPEG decoder takes for a picture of layout
// of which least is needed. The high 16 bits may ask for a size: the
// decoder then has libjpeg scale the picture by 1/2, 1/4 or 1/8 as it
// decodes, by the largest factor whose quotient of the longer stored side
// is at least that size; asked for is exactly that side reduced by
// JpegReduction's factor. The low bits ask for the accurate inverse DCT:
// FreeImage's JPEG flags 0 decode with libjpeg's fast integer IDCT and
// box-filtered chroma, which libjpeg itself advises against at the high
// qualities Tarnex saves with, where every fix would lose more than its
// encode.
int JpegDecodeFlags(const JpegLayout &layout, PictureSides least) {
  int factor = JpegReduction(layout, least);
  if (factor == 1) return JPEG_ACCURATE;
  // At most 65535 / 2: the flags stay positive.
  int64_t size = std::max(layout.width, layout.height) / factor;
  return JPEG_ACCURATE | static_cast<int>(size << 16);
}

// Removes every kind of metadata that a PNG can hold.
void DropMetadata(FIBITMAP *bitmap) {
  for (FREE_IMAGE_MDMODEL model :
       {FIMD_COMMENTS, FIMD_EXIF_MAIN, FIMD_EXIF_EXIF, FIMD_EXIF_GPS, FIMD_EXIF_MAKERNOTE,
        FIMD_EXIF_INTEROP, FIMD_IPTC, FIMD_XMP, FIMD_GEOTIFF, FIMD_ANIMATION, FIMD_CUSTOM,
        FIMD_EXIF_RAW}) {
    FreeImage_SetMetadata(model, bitmap, nullptr, nullptr);
  }
}

}  // namespace

FIBITMAP *LoadPicture(const char *path, PictureSides least) {
  FREE_IMAGE_FORMAT format = FormatOfName(path);
  if (format == FIF_UNKNOWN) {
    Fatal("Input file: %s - must end in .jpg or .jpeg", path);
  }
  // Opened once: the header, the checks and the pixels all come from this
  // one regular file, never from a name that may meanwhile name another.
  PlatFile *file = PlatOpenRegularFile(path);
  if (file == nullptr) Fatal("Couldn't open input file: %s", path);
  MemoryPicture memory(file);
  std::string head;
  bool decoded_here = false;
  if (format == FIF_BMP) {
    RefuseBmpKind(file, path, false);
    head = ReadFileStart(file, kBmpHeadSize);
    decoded_here = BmpDecodedHere(head);
    memory.TakeRewrittenBmp(false);
  }
  // The header alone first, so that a picture too large to hold is refused
  // before FreeImage allocates it: a JPEG's from its markers, which show a
  // cut file too, a BMP that Tarnex decodes from its own header, the others'
  // through FreeImage.
  std::string what = std::string("Input file ") + path;
  int64_t width, height, bits, decoder_bytes = 0;
  JpegLayout layout;
  PngHead png{};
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
  } else if (decoded_here) {
    BmpSides sides = BmpSidesOf(head);
    width = sides.width;
    height = sides.height;
    bits = 32;
  } else {
    // libpng reads and inflates the text chunks before the pixels, the
    // header's load among them.
    if (format == FIF_PNG) {
      png = ReadPngHead(file);
      CheckTextLimit(png.text_bytes, png.held_text_bytes, what.c_str());
    }
    FIBITMAP *header = memory.Load(format, FIF_LOAD_NOPIXELS);
    if (header == nullptr) RefuseInput(format, file, path);
    width = FreeImage_GetWidth(header);
    height = FreeImage_GetHeight(header);
    bits = FreeImage_GetBPP(header);
    FreeImage_Unload(header);
  }
  CheckPixelLimit(width, height, what.c_str());
  // Decoders and operations work row by row: a picture of millions of rows
  // costs time out of proportion to its pixels.
  CheckSideLimit(width, height, what.c_str());
  if (format == FIF_BMP &&
      !BmpHoldsItsRows(head, PlatSeekFile(file, 0, SEEK_END), kMaxPicturePixels)) {
    Fatal("Couldn't open input file: %s", path);
  }
  // A file cut short is just that; one whose rows are all there but whose
  // header claims more is named.
  if (format == FIF_BMP) RefuseBmpKind(file, path, true);
  if (decoded_here) {
    decoder_bytes = std::min<int64_t>(PlatSeekFile(file, 0, SEEK_END),
                                      static_cast<int64_t>(BmpBytesToRead(head, true)));
  } else if (format == FIF_BMP) {
    decoder_bytes = memory.BytesToHold();
  }
  CheckByteLimit(width, height, bits, decoder_bytes, what.c_str());
  if (format == FIF_JPEG) {
    CheckScanLimit(layout.scans, layout.scan_samples, what.c_str());
    if (layout.scan_cut_short) Fatal("Couldn't open input file: %s", path);
  }
  FIBITMAP *bitmap;
  if (decoded_here) {
    bitmap = DecodeBmp(ReadFileStart(file, BmpBytesToRead(head, true)));
  } else {
    if (format == FIF_BMP) memory.TakeRewrittenBmp(true);
    FreeImage_SetOutputMessage(NoteDecoderMessage);
    // FreeImage's own EXIF reader, which the decoder runs on every EXIF
    // block, reads beyond a malformed one, and decodes its thumbnail, whose
    // messages can't be told from the picture's: it sees no block, whose
    // signatures are hidden from it, and gets the one block the file has as
    // it is.
    std::vector<FileOverlay> hidden;
    for (int64_t at : layout.exif_at) {
      hidden.push_back({at, std::string(kExifSignatureSize, '\0')});
    }
    int flags = format == FIF_JPEG ? JpegDecodeFlags(layout, least) : 0;
    bitmap = memory.Load(format, flags, hidden);
    if (bitmap != nullptr && flags >> 16 != 0) DropTexts(bitmap, IsReducedJpegNote);
  }
  if (bitmap == nullptr && codec_out_of_memory) Fatal("Out of memory");
  if (bitmap == nullptr || data_cut_short) {
    Fatal("Couldn't open input file: %s", path);
  }
  if (format == FIF_PNG) bitmap = WithGreyTransparency(bitmap, png, file);
  PlatCloseFile(file);
  if (format == FIF_BMP && !IndicesWithinPalette(bitmap, BmpPaletteEntries(head))) {
    Fatal("Couldn't open input file: %s - BMPs with pixels beyond their palette are not "
          "supported",
          path);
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
  // A conversion that FreeImage could not make lacked the memory for it
  // (its copy of the picture, at 32 bits per pixel or the picture's own).
  if (encodable == nullptr) {
    CheckMemoryFor(BitmapBytes(FreeImage_GetWidth(bitmap), FreeImage_GetHeight(bitmap),
                               std::max(FreeImage_GetBPP(bitmap), 32u)));
  }
  bool saved = encodable != nullptr && EncodePictureOver(encodable, format, path, quality);
  // libpng refuses a whole picture for one ancillary chunk it won't write: a
  // text chunk without a keyword or with one of more than 79 characters, a
  // colour profile it finds invalid or of another colour space. The pixels
  // are never given up for those: saved again without the texts it refuses,
  // then without the profile, then without any metadata.
  for (int step = 0; !saved && encodable != nullptr && format == FIF_PNG && step < 3; step++) {
    FIBITMAP *stripped = FreeImage_Clone(encodable);
    if (stripped == nullptr) break;
    DropTexts(stripped, IsUnwritableKey);
    if (step >= 1) FreeImage_DestroyICCProfile(stripped);
    if (step >= 2) DropMetadata(stripped);
    saved = EncodePictureOver(stripped, format, path, quality);
    ReleasePicture(stripped);
  }
  if (encodable != bitmap) ReleasePicture(encodable);
  // The encoder's own allocations (libjpeg's, libpng's) fail inside it: it
  // tells why, and the temporary file is gone by now.
  if (!saved && codec_out_of_memory) Fatal("Out of memory");
  return saved ? 1 : 0;
}

bool IsJpegName(const char *path) { return FormatOfName(path) == FIF_JPEG; }

void ReleasePicture(FIBITMAP *bitmap) {
  if (bitmap != nullptr) FreeImage_Unload(bitmap);
}
