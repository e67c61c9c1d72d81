// The picture formats behind one table. Each format's module (jpeg.cpp,
// png.cpp, bmp.cpp) gives the same three entries, and only those modules
// know a format's bytes and its FreeImage flags:
//   probe   from the open file, before anything is decoded: the sides, the
//           bits, the bytes the decoder will hold, the scans, the text
//           bytes, the orientation and the metadata found;
//   decode  the pixels, with the format's own fixes of what FreeImage reads
//           wrong or not at all;
//   encode  the format's save, converting the picture to a type its encoder
//           takes, with the metadata the bitmap holds.
// LoadPicture and SavePicture (picture.cpp) hold every picture to the same
// limits whatever its format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "metadata.h"
#include "orientation.h"
#include "picturelimits.h"
#include "png.h"

struct FIBITMAP;
struct PlatFile;

// What a probe learns of a file. The limits' fields a format does not have
// stay 0.
struct PictureProbe {
  // The sides as stored (before the orientation turns them) and the bits
  // per pixel of the bitmap that the decoder makes.
  int64_t width = 0, height = 0, bits = 0;
  // What the decoder holds beside the bitmap (a JPEG's whole-picture
  // coefficients, a BMP read rewritten from memory).
  int64_t decoder_bytes = 0;
  // The scans the decoder works through, and their samples (a JPEG's).
  int64_t scans = 0, scan_samples = 0;
  // The text chunks' data, and what the decoder holds of it once inflated
  // (a PNG's; counted only up to just past the text limit). A probe that
  // finds them beyond the limit stops there, its sides left 0.
  int64_t text_bytes = 0, held_text_bytes = 0;
  // The header declares rows that the file does not hold.
  bool rows_missing = false;
  // A kind of file that is not read, as a message names it ("BMPs whose
  // file size is beyond the end of the file"); empty for none. Like
  // rows_missing, refused once the sides are within the limits.
  std::string unsupported_kind;
  // A scan's data is too short for its blocks; refused once the scans are
  // within their limits.
  bool scan_cut_short = false;
  // How the picture is to be turned for display: 1 to 8, kNoOrientation or
  // kUnknownOrientation.
  int orientation = kNoOrientation;
  // The metadata found: the first EXIF block (with its identifier, exif.h),
  // where the identifier of each one lies in the file, and the XMP packets.
  std::string exif;
  std::vector<int64_t> exif_at;
  int xmp_packets = 0;
  // A JPEG's segments as a decoded picture carries them (segments.h), and
  // its chroma subsampling.
  std::string jpeg_segments;
  ChromaSampling sampling;
  // A PNG's chunks, by which its decode corrects what FreeImage drops.
  PngHead png{};
};

struct PictureFormat {
  // Ends the program for a file that the format refuses outright.
  PictureProbe (*probe)(PlatFile *file, const char *path);
  // Never returns without a bitmap: a file that can't be decoded ends the
  // program. least is what the run needs of the picture (LoadPicture),
  // which a format may decode reduced to.
  FIBITMAP *(*decode)(PlatFile *file, const PictureProbe &probe, PictureSides least,
                      const char *path);
  // Saves bitmap over path (WriteFileOver), handing quality to the encoder
  // as its flags. False when the save failed.
  bool (*encode)(FIBITMAP *bitmap, const char *path, int quality);
};

extern const PictureFormat kJpegFormat, kPngFormat, kBmpFormat;

// The format that the end of path selects, letters compared without case:
// ".jpg", ".jpeg", ".png", ".bmp"; NULL when path is 3 characters or
// shorter or has another ending.
const PictureFormat *FormatOfName(const char *path);

// From now on, notes what FreeImage's codecs say through its message hook:
// a decoder's data cut short, a codec's want of memory.
void WatchCodecMessages();

// A codec said that it could not get the memory for a picture within the
// limits (a 32-bit process may lack the address space, any process the
// memory beyond the process limit).
bool CodecOutOfMemory();

// The end of a run whose input can't be read: "Couldn't open input file:
// path", with the cause after " - " where one is known. For a file that
// did not open, the platform's (PlatLastFileError: "not found", "a
// folder", ...). For one that did, from the bytes NoteInputStart noted
// when it was opened: "not a JPEG picture" (or PNG, BMP) when they are not
// those that the format its name selects begins with, else "cut short"
// where cut_short says so.
[[noreturn]] void RefuseUnopenedInput(const char *path);
[[noreturn]] void RefuseInput(const char *path, bool cut_short = false);
void NoteInputStart(PlatFile *file);

// The decoder ran out of the file's bytes: RequireDecoded refuses the
// picture as cut short.
void NoteDataCutShort();

// The bitmap that a decoder made of path, or the end of the program: "Out
// of memory" when it made none for want of memory, "Couldn't open input
// file" when it made none, or filled in the rows of a file cut short.
FIBITMAP *RequireDecoded(FIBITMAP *bitmap, const char *path);
