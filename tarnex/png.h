// The PNG format's bytes: what Tarnex reads of a PNG's chunks itself,
// before its pixels: the transparency of a greyscale picture, which
// FreeImage drops or misplaces at some bit depths and under a gamma, the
// text chunks that the decoder would inflate, and the EXIF block of an
// eXIf chunk, which FreeImage neither reads nor writes. The format's probe, decode and
// encode are kPngFormat (formats.h).
#pragma once

#include <cstdint>
#include <string>
#include <utility>

class FileStream;
struct PlatFile;

struct PngHead {
  // The signature and the header chunk were read.
  bool valid = false;
  int bit_depth = 0;
  int colour_type = 0;
  // A greyscale picture with a tRNS chunk: the grey level (in the picture's
  // bit depth) of every transparent pixel.
  bool has_grey_key = false;
  uint32_t grey_key = 0;
  // A gAMA chunk, which FreeImage applies to the pixels as it loads them.
  bool has_gamma = false;
  // The data of all its text chunks (tEXt, zTXt, iTXt), which the decoder
  // reads and inflates, wherever they stand.
  int64_t text_bytes = 0;
  // What the decoder holds of them: their data, with the compressed text
  // as it inflates, counted only up to just past kMaxPngTextBytes (so that
  // a few bytes that inflate to gigabytes cost no more than the limit).
  int64_t held_text_bytes = 0;
  // The eXIf chunks before the first IDAT (those after it are not read:
  // decoders that read what stands before the pixels never see them), and
  // the first one's data, a TIFF structure: empty unless its checksum holds
  // and it is at most kMaxExifStructureSize bytes (exif.h).
  int exif_chunks = 0;
  std::string exif;
};

// Walks the chunks of the PNG in file from its start to its IEND, skipping
// their data: the chunks that describe the pixels up to its first IDAT
// (where every one of them stands), eXIf among them, the text chunks all
// through, inflating
// their compressed text to count it. Reads nothing beyond the file, and
// stops, not counting it, at a text chunk that runs past its end (a file
// cut short, which the decoder refuses); a file that is no PNG gives valid
// false.
PngHead ReadPngHead(PlatFile *file);

// Writes a PNG encoder's bytes to stream as they come, with chunk (a whole
// chunk) before the first IDAT. False when a write failed.
class PngChunkInserter {
 public:
  explicit PngChunkInserter(std::string chunk) : chunk_(std::move(chunk)) {}
  bool Write(FileStream &stream, const unsigned char *bytes, size_t size);

 private:
  std::string chunk_;
  bool inserted_ = false;
  int64_t passing_ = 8;          // bytes of the signature or a chunk still to pass
  unsigned char frame_[8] = {};  // a chunk's length and type, as they come
  size_t framed_ = 0;
};
