// The PNG format: the chunk walk of a file, and its probe, decode and
// encode.
#include "png.h"

#include <FreeImage.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "convert.h"
#include "exif.h"
#include "filestream.h"
#include "formats.h"
#include "messages.h"
#include "metadata.h"
#include "pictureio.h"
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

// A chunk's checksum, zlib's CRC-32 of its type and data.
uint32_t ChunkCrc(const void *type, std::string_view data) {
  uLong sum = crc32(0, static_cast<const Bytef *>(type), 4);
  return static_cast<uint32_t>(crc32(sum, reinterpret_cast<const Bytef *>(data.data()),
                                     static_cast<uInt>(data.size())));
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
  PngHead head;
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
    } else if (!pixels && memcmp(type, "eXIf", 4) == 0) {
      // Only the first is read, as libpng reads it: its bytes as they stand
      // here are the block that the picture is turned by and carries.
      if (++head.exif_chunks == 1 && length <= static_cast<int64_t>(kMaxExifStructureSize) &&
          length + 4 <= file_size - stream.Tell()) {
        std::string data(static_cast<size_t>(length), '\0');
        unsigned char crc[4];
        auto *bytes_of_data = reinterpret_cast<unsigned char *>(data.data());
        if (stream.Read(bytes_of_data, data.size()) != data.size() || stream.Read(crc, 4) != 4) {
          return head;
        }
        if (ChunkCrc(frame + 4, data) == BigEndian(crc, 4)) head.exif = std::move(data);
        continue;
      }
    }
    // The rest of the data and the checksum.
    if (!stream.Seek(length + 4, SEEK_CUR, false)) return head;
  }
}

bool PngChunkInserter::Write(FileStream &stream, const unsigned char *bytes, size_t size) {
  while (size > 0 && !inserted_) {
    if (passing_ > 0) {
      size_t passed = static_cast<size_t>(std::min<int64_t>(passing_, static_cast<int64_t>(size)));
      if (!stream.Write(bytes, passed)) return false;
      passing_ -= static_cast<int64_t>(passed);
      bytes += passed;
      size -= passed;
      continue;
    }
    // A chunk's length and type, which the encoder may write in pieces.
    size_t framed = std::min(sizeof frame_ - framed_, size);
    memcpy(frame_ + framed_, bytes, framed);
    framed_ += framed;
    bytes += framed;
    size -= framed;
    if (framed_ < sizeof frame_) break;
    framed_ = 0;
    if (memcmp(frame_ + 4, "IDAT", 4) == 0) {
      inserted_ = true;
      if (!stream.Write(reinterpret_cast<const unsigned char *>(chunk_.data()), chunk_.size())) {
        return false;
      }
    }
    if (!stream.Write(frame_, sizeof frame_)) return false;
    passing_ = int64_t{BigEndian(frame_, 4)} + 4;  // the data and the checksum
  }
  return size == 0 || stream.Write(bytes, size);
}

// ---------------------------------------------------------------- the format

namespace {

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
  InheritMetadataAndProfile(rgba, bitmap);
  if (levels != bitmap) FreeImage_Unload(levels);
  FreeImage_Unload(bitmap);
  return rgba;
}

// The keys that libpng refuses to write: empty, or longer than the 79
// characters a PNG keyword has at most.
bool IsUnwritableKey(const char *key) {
  size_t length = key == nullptr ? 0 : strlen(key);
  return length == 0 || length > 79;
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

PictureProbe ProbePng(PlatFile *file, const char *path) {
  PictureProbe probe;
  // libpng reads and inflates the text chunks before the pixels, the
  // header's load among them: text beyond the limit is refused first.
  probe.png = ReadPngHead(file);
  probe.text_bytes = probe.png.text_bytes;
  probe.held_text_bytes = probe.png.held_text_bytes;
  if (probe.text_bytes > kMaxPngTextBytes || probe.held_text_bytes > kMaxPngTextBytes) {
    return probe;
  }
  // The eXIf chunk's Orientation turns the picture as a JPEG's EXIF block
  // does. Of two, libpng reads the first and Pillow the last: as with a
  // JPEG's two EXIF blocks, the picture is not turned and neither is kept.
  // One whose checksum fails, which libpng drops, or too large to carry,
  // turns nothing and is not kept either.
  if (probe.png.exif_chunks > 0) probe.orientation = kUnknownOrientation;
  if (probe.png.exif_chunks == 1 && !probe.png.exif.empty()) {
    probe.orientation = ExifOrientation(probe.png.exif);
    probe.exif = std::string(kExifSignature) + probe.png.exif;
  }
  FIBITMAP *header = DecodePicture(file, FIF_PNG, FIF_LOAD_NOPIXELS);
  if (header == nullptr) RefuseInput(path);
  probe.width = FreeImage_GetWidth(header);
  probe.height = FreeImage_GetHeight(header);
  probe.bits = FreeImage_GetBPP(header);
  FreeImage_Unload(header);
  return probe;
}

FIBITMAP *DecodePng(PlatFile *file, const PictureProbe &probe, PictureSides,
                    const char *path) {
  FIBITMAP *bitmap = RequireDecoded(DecodePicture(file, FIF_PNG, 0), path);
  bitmap = WithGreyTransparency(bitmap, probe.png, file);
  if (!probe.exif.empty()) AttachExif(bitmap, probe.exif);
  return bitmap;
}

// The encoder takes every type but the 16-bit (5-6-5 and 5-5-5) BMP type.
bool PngTakes(FIBITMAP *bitmap) {
  FREE_IMAGE_TYPE type = FreeImage_GetImageType(bitmap);
  return type == FIT_BITMAP ? FreeImage_GetBPP(bitmap) != 16
                            : type == FIT_UINT16 || type == FIT_RGB16 || type == FIT_RGBA16;
}

// The eXIf chunk of the EXIF block (with its identifier, exif.h) that
// bitmap carries: the TIFF structure alone. Empty for none.
std::string ExifChunkOf(FIBITMAP *bitmap) {
  std::string block = ExifBlockOf(bitmap);
  std::string_view structure = ExifStructureOf(block);
  if (structure.empty()) return "";
  std::string chunk;
  auto append_big_endian = [&](uint32_t value) {
    for (int i = 0; i < 4; i++) chunk += static_cast<char>(value >> (24 - 8 * i));
  };
  append_big_endian(static_cast<uint32_t>(structure.size()));
  chunk += "eXIf";
  chunk += structure;
  append_big_endian(ChunkCrc("eXIf", structure));
  return chunk;
}

// The PNG of bitmap, with exif_chunk (none when empty) before its pixels;
// refused as EncodePictureOver tells it.
bool EncodePngWith(FIBITMAP *bitmap, const char *path, int quality, const std::string &exif_chunk,
                   bool &refused) {
  if (exif_chunk.empty()) {
    return EncodePictureOver(bitmap, FIF_PNG, path, quality, nullptr, &refused);
  }
  PngChunkInserter inserter(exif_chunk);
  return EncodePictureOver(
      bitmap, FIF_PNG, path, quality,
      [&](FileStream &stream, const unsigned char *bytes, size_t size) {
        return inserter.Write(stream, bytes, size);
      },
      &refused);
}

// libpng refuses a whole picture for one ancillary chunk it won't write: a
// text chunk without a keyword or with one of more than 79 characters, a
// colour profile it finds invalid or of another colour space. The pixels
// are never given up for those: saved again without the texts it refuses,
// then without the profile, then without any metadata (the eXIf chunk,
// which Tarnex writes itself, too). A save that failed otherwise (a full
// disk, which a smaller file might fit) is not made again: it fails.
bool EncodePngOver(FIBITMAP *bitmap, const char *path, int quality) {
  std::string exif_chunk = ExifChunkOf(bitmap);
  bool refused = false;
  bool saved = EncodePngWith(bitmap, path, quality, exif_chunk, refused);
  for (int step = 0; !saved && refused && step < 3; step++) {
    FIBITMAP *stripped = FreeImage_Clone(bitmap);
    if (stripped == nullptr) break;
    DropTexts(stripped, IsUnwritableKey);
    if (step >= 1) FreeImage_DestroyICCProfile(stripped);
    if (step >= 2) {
      DropMetadata(stripped);
      exif_chunk.clear();
    }
    saved = EncodePngWith(stripped, path, quality, exif_chunk, refused);
    FreeImage_Unload(stripped);
  }
  return saved;
}

bool EncodePng(FIBITMAP *bitmap, const char *path, int quality) {
  // A PNG's pictures are held upright: no orientation but 1 is written.
  KeepMetadataUpright(bitmap);
  return SaveConverted(bitmap, PngTakes, ConvertToStandard, [&](FIBITMAP *encodable) {
    return EncodePngOver(encodable, path, quality);
  });
}

}  // namespace

const PictureFormat kPngFormat = {ProbePng, DecodePng, EncodePng};
