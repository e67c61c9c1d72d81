// Lossless changes of a JPEG through TurboJPEG's transforms.
#include "lossless.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "filestream.h"
#include "formats.h"
#include "jpeg.h"
#include "messages.h"
#include "orientation.h"
#include "picture.h"
#include "pictureio.h"
#include "picturelimits.h"
#include "platform.h"

#ifdef TARNEX_TURBOJPEG
#include <turbojpeg.h>
#endif

namespace {

// A rectangle of the stored picture.
struct Rect {
  int64_t left, top, width, height;
};

}  // namespace

struct LosslessJpeg {
  const char *path;
  std::string bytes;
  int64_t width, height;  // stored
  int block_width, block_height;  // the MCU of the subsampling
  bool progressive;
  int orientation;
  bool repeated_exif, repeated_xmp;
  // What the operations so far make of the stored picture: the part of it
  // that is kept, turned.
  Rect kept;
  Transform turn;

  // The sides of the picture as the operations left it.
  int64_t Width() const { return Transposes(turn) ? kept.height : kept.width; }
  int64_t Height() const { return Transposes(turn) ? kept.width : kept.height; }
};

namespace {

// Which sides of the kept picture the turn moves from the end of a row or
// column to its start, where a partial block can't go: its edge blocks would
// land inside the picture.
void EdgesMoved(Transform turn, bool &width, bool &height) {
  width = turn.a < 0 || turn.c < 0;
  height = turn.b < 0 || turn.d < 0;
}

// How far a turn of the kept part moves its corners' coordinates back into
// the picture: each negative factor brings the side it multiplies.
void TurnOffsets(Transform t, const Rect &kept, int64_t &x, int64_t &y) {
  x = (t.a < 0 ? kept.width : 0) + (t.b < 0 ? kept.height : 0);
  y = (t.c < 0 ? kept.width : 0) + (t.d < 0 ? kept.height : 0);
}

// Where a rectangle of the kept part of the stored picture stands in that
// part as it displays (stood upright by its orientation, before the
// operations' turn): the sides a crop given there is written in.
Rect AsDisplayed(const LosslessJpeg &jpeg, Rect part) {
  Transform t = UprightTransform(jpeg.orientation);
  int64_t x_offset, y_offset;
  TurnOffsets(t, jpeg.kept, x_offset, y_offset);
  int64_t x1 = t.a * part.left + t.b * part.top + x_offset;
  int64_t y1 = t.c * part.left + t.d * part.top + y_offset;
  int64_t right = part.left + part.width, bottom = part.top + part.height;
  int64_t x2 = t.a * right + t.b * bottom + x_offset;
  int64_t y2 = t.c * right + t.d * bottom + y_offset;
  return {std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1), std::abs(y2 - y1)};
}

// The crop, in the sides the picture displays in after the crops asked for,
// that leaves the moved sides whole blocks: their partial blocks, at the end
// of the stored rows or columns, cut off. Given before the turn, it composes
// with the crops before it, and the turn can be made. Nothing when a side is
// shorter than a block.
std::string CropAllowingTurn(const LosslessJpeg &jpeg, bool width, bool height) {
  Rect part = {0, 0, jpeg.kept.width, jpeg.kept.height};
  if (width) part.width -= part.width % jpeg.block_width;
  if (height) part.height -= part.height % jpeg.block_height;
  if (part.width == 0 || part.height == 0) return "";
  Rect crop = AsDisplayed(jpeg, part);
  return " (a crop first, -c " + std::to_string(crop.left) + " " + std::to_string(crop.top) + " " +
         std::to_string(crop.width) + " " + std::to_string(crop.height) + ", allows it)";
}

[[noreturn]] void RefuseTurn(const LosslessJpeg &jpeg, bool width, bool height) {
  std::string why;
  if (width && height && jpeg.block_width == jpeg.block_height) {
    why = "its width and height are not multiples of " + std::to_string(jpeg.block_width);
  } else if (width && height) {
    why = "its width is not a multiple of " + std::to_string(jpeg.block_width) +
          " and its height not a multiple of " + std::to_string(jpeg.block_height);
  } else if (width) {
    why = "its width is not a multiple of " + std::to_string(jpeg.block_width);
  } else {
    why = "its height is not a multiple of " + std::to_string(jpeg.block_height);
  }
  Fatal("-lossless: a %lld x %lld picture can't be %s without re-encoding: %s%s",
        static_cast<long long>(jpeg.kept.width), static_cast<long long>(jpeg.kept.height),
        TransformWords(jpeg.turn), why.c_str(), CropAllowingTurn(jpeg, width, height).c_str());
}

#ifdef TARNEX_TURBOJPEG

struct TurboBuffer {
  unsigned char *data = nullptr;
  unsigned long size = 0;
  ~TurboBuffer() { tjFree(data); }
};

struct TurboHandle {
  tjhandle handle = tjInitTransform();
  ~TurboHandle() {
    if (handle != nullptr) tjDestroy(handle);
  }
};

// A malformed or cut JPEG is refused as LoadPicture refuses it: the
// decoder's warnings (such as data that ends early) are errors here.
[[noreturn]] void RefuseTurbo(const LosslessJpeg &jpeg, tjhandle handle) {
  if (handle == nullptr || strstr(tjGetErrorStr2(handle), "nsufficient memory") != nullptr) {
    Fatal("Out of memory");
  }
  RefuseInput(jpeg.path);
}

// One transform of jpeg.bytes into out.
void TransformBytes(const LosslessJpeg &jpeg, int operation, const Rect *crop,
                    TurboBuffer &out) {
  TurboHandle turbo;
  tjtransform transform{};
  transform.op = operation;
  transform.options = TJXOPT_PERFECT;
  if (jpeg.progressive) transform.options |= TJXOPT_PROGRESSIVE;
  if (crop != nullptr) {
    transform.options |= TJXOPT_CROP;
    transform.r = {static_cast<int>(crop->left), static_cast<int>(crop->top),
                   static_cast<int>(crop->width), static_cast<int>(crop->height)};
  }
  const auto *data = reinterpret_cast<const unsigned char *>(jpeg.bytes.data());
  if (turbo.handle == nullptr ||
      tjTransform(turbo.handle, data, static_cast<unsigned long>(jpeg.bytes.size()), 1, &out.data,
                  &out.size, &transform, TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) != 0) {
    RefuseTurbo(jpeg, turbo.handle);
  }
}

// The MCU of the JPEG, from TurboJPEG's reading of its header.
void ReadBlockSize(LosslessJpeg &jpeg) {
  TurboHandle turbo;
  int width = 0, height = 0, subsampling = -1, colours = 0;
  const auto *data = reinterpret_cast<const unsigned char *>(jpeg.bytes.data());
  bool failed = turbo.handle == nullptr ||
                tjDecompressHeader3(turbo.handle, data,
                                    static_cast<unsigned long>(jpeg.bytes.size()), &width,
                                    &height, &subsampling, &colours) != 0;
  // A sampling beyond TurboJPEG's list (4x2, 3x1, 1x4, which libjpeg
  // decodes and jpegtran transforms) fails the header call itself, in
  // these words; the markers were read whole before.
  bool unknown_subsampling =
      failed && turbo.handle != nullptr &&
      strstr(tjGetErrorStr2(turbo.handle), "Could not determine subsampling type") != nullptr;
  if (failed && !unknown_subsampling) RefuseTurbo(jpeg, turbo.handle);
  if (unknown_subsampling || subsampling < 0 || subsampling >= TJ_NUMSAMP) {
    Fatal("-lossless: %s has a chroma subsampling that TurboJPEG can't transform",
          jpeg.path);
  }
  jpeg.block_width = tjMCUWidth[subsampling];
  jpeg.block_height = tjMCUHeight[subsampling];
}

#else

void ReadBlockSize(LosslessJpeg &) {
  Fatal("-lossless: this Tarnex is built without TurboJPEG");
}

#endif

}  // namespace

LosslessJpeg *OpenLosslessJpeg(const char *path) {
  if (!IsJpegName(path)) {
    Fatal("-lossless: %s is not a JPEG, and only a JPEG can be changed without re-encoding",
          path);
  }
  PlatFile *file = PlatOpenRegularFile(path);
  if (file == nullptr) RefuseUnopenedInput(path);
  std::unique_ptr<PlatFile, PlatFileCloser> held(file);  // closed on every way out
  NoteInputStart(file);
  JpegLayout layout = ReadJpegLayout(file);
  if (!layout.whole) RefuseInput(path, layout.cut_short);
  std::string what = std::string("Input file ") + path;
  CheckPixelLimit(layout.width, layout.height, what.c_str());
  // TurboJPEG saves every segment, as the decoder does.
  CheckSegmentCountLimit(layout.segment_count, what.c_str());
  // The input and the result in memory, and the coefficients of both.
  int64_t size = PlatSeekFile(file, 0, SEEK_END);
  int64_t bytes = 2 * size + 2 * layout.all_coefficient_bytes;
  if (size < 0 || bytes > kMaxPictureBytes) {
    Fatal("%s needs %lld bytes for a lossless change of %lld x %lld pixels, "
          "more than the limit of %lld bytes",
          what.c_str(), static_cast<long long>(bytes),
          static_cast<long long>(layout.width), static_cast<long long>(layout.height),
          kMaxPictureBytes);
  }
  // The scans' limits and checks of the decoding path: TurboJPEG works
  // through every scan as the decoder does.
  CheckScanLimit(layout.scans, layout.scan_samples, what.c_str());
  if (layout.scan_cut_short) RefuseInput(path, true);
  auto jpeg = std::make_unique<LosslessJpeg>();
  jpeg->path = path;
  jpeg->bytes = ReadFileStart(file, static_cast<size_t>(size));
  held.reset();
  if (static_cast<int64_t>(jpeg->bytes.size()) != size) {
    Fatal("Couldn't open input file: %s", path);
  }
  jpeg->width = layout.width;
  jpeg->height = layout.height;
  jpeg->progressive = layout.progressive;
  jpeg->repeated_exif = layout.exif_at.size() > 1;
  jpeg->repeated_xmp = layout.xmp_packets > 1;
  jpeg->orientation = layout.orientation;
  jpeg->kept = {0, 0, layout.width, layout.height};
  jpeg->turn = UprightTransform(layout.orientation);
  ReadBlockSize(*jpeg);
  return jpeg.release();
}

void ReleaseLosslessJpeg(LosslessJpeg *jpeg) { delete jpeg; }

void CropLosslessJpeg(LosslessJpeg *jpeg, int left, int top, int width, int height) {
  int64_t right = int64_t{left} + width, bottom = int64_t{top} + height;
  if (left < 0 || top < 0 || width <= 0 || height <= 0 || right > jpeg->Width() ||
      bottom > jpeg->Height()) {
    Fatal("Couldn't crop picture: %s", jpeg->path);
  }
  // The rectangle's corners in the kept part of the stored picture: the
  // turn backwards, the turned picture's offsets taken off.
  const Transform &t = jpeg->turn;
  Transform back_turn = Inverse(t);
  int64_t x_offset, y_offset;
  TurnOffsets(t, jpeg->kept, x_offset, y_offset);
  auto back = [&](int64_t x, int64_t y, int64_t &u, int64_t &v) {
    x -= x_offset;
    y -= y_offset;
    u = back_turn.a * x + back_turn.b * y;
    v = back_turn.c * x + back_turn.d * y;
  };
  int64_t u1, v1, u2, v2;
  back(left, top, u1, v1);
  back(right, bottom, u2, v2);
  jpeg->kept = {jpeg->kept.left + std::min(u1, u2), jpeg->kept.top + std::min(v1, v2),
                std::abs(u2 - u1), std::abs(v2 - v1)};
}

void RotateLosslessJpeg(LosslessJpeg *jpeg, double angle) {
  if (!std::isfinite(angle) || std::fmod(angle, 90.0) != 0) {
    Fatal("-lossless: a %lld x %lld picture can't be turned by %g degrees without "
          "re-encoding: only quarter turns keep its blocks whole",
          static_cast<long long>(jpeg->Width()), static_cast<long long>(jpeg->Height()),
          angle);
  }
  int quarters = static_cast<int>(std::fmod(angle, 360.0) / 90.0);
  quarters = (quarters % 4 + 4) % 4;
  for (int i = 0; i < quarters; i++) jpeg->turn = Then(jpeg->turn, kQuarterTurn);
}

void FlipLosslessJpegHorizontally(LosslessJpeg *jpeg) {
  jpeg->turn = Then(jpeg->turn, kMirror);
}

void FlipLosslessJpegVertically(LosslessJpeg *jpeg) {
  jpeg->turn = Then(jpeg->turn, kUpsideDown);
}

void RefuseLosslessOption(LosslessJpeg *jpeg, const char *word) {
  if (strcmp(word, "-oq") == 0) {
    Fatal("-lossless: -oq can't be used: a lossless change keeps the picture's own quality");
  }
  Fatal("-lossless: a %lld x %lld picture can't be resized (%s) without re-encoding",
        static_cast<long long>(jpeg->Width()), static_cast<long long>(jpeg->Height()),
        word);
}

int SaveLosslessJpeg(LosslessJpeg *jpeg, const char *path) {
  if (!IsJpegName(path)) {
    Fatal("-lossless: %s is not a JPEG name, and a lossless change saves a JPEG", path);
  }
  const Rect &kept = jpeg->kept;
  bool cropped = kept.width != jpeg->width || kept.height != jpeg->height;
  // The crop comes first, on the stored picture, whose block grid its top
  // left corner must be on; the turn then applies to the kept part, whose
  // moved edges must end on whole blocks. Never trimmed: refused.
  if (kept.left % jpeg->block_width != 0 || kept.top % jpeg->block_height != 0) {
    Fatal("-lossless: a %lld x %lld picture can't be cropped at %lld, %lld without "
          "re-encoding: the left side must be a multiple of %d and the top a multiple of %d",
          static_cast<long long>(jpeg->width), static_cast<long long>(jpeg->height),
          static_cast<long long>(kept.left), static_cast<long long>(kept.top),
          jpeg->block_width, jpeg->block_height);
  }
  bool width_moved, height_moved;
  EdgesMoved(jpeg->turn, width_moved, height_moved);
  width_moved = width_moved && kept.width % jpeg->block_width != 0;
  height_moved = height_moved && kept.height % jpeg->block_height != 0;
  if (width_moved || height_moved) RefuseTurn(*jpeg, width_moved, height_moved);
  bool turned = jpeg->turn != kIdentity;
#ifdef TARNEX_TURBOJPEG
  // The fewest transforms: none when nothing changes, which keeps the file
  // byte for byte.
  if (cropped) {
    TurboBuffer out;
    TransformBytes(*jpeg, TJXOP_NONE, &kept, out);
    jpeg->bytes.assign(reinterpret_cast<char *>(out.data), out.size);
  }
  if (turned) {
    TurboBuffer out;
    TransformBytes(*jpeg, TurboJpegOperation(jpeg->turn), nullptr, out);
    jpeg->bytes.assign(reinterpret_cast<char *>(out.data), out.size);
  }
#endif
  // A picture stored otherwise than it displays that the operations leave as
  // stored (-r 90 on orientation 6) is changed all the same: it now stands
  // as it displays, and its metadata must say so.
  if (cropped || turned || TurnsPicture(jpeg->orientation)) {
    // Of two EXIF blocks or XMP packets neither is kept, as LoadPicture
    // keeps neither.
    jpeg->bytes = KeepJpegMetadataTrue(
        jpeg->bytes, static_cast<uint32_t>(jpeg->Width()),
        static_cast<uint32_t>(jpeg->Height()), jpeg->orientation >= 1,
        jpeg->repeated_exif, jpeg->repeated_xmp);
  }
  bool saved = WriteFileOver(path, [&](FileStream &stream) {
    return stream.Write(reinterpret_cast<const unsigned char *>(jpeg->bytes.data()),
                        jpeg->bytes.size());
  });
  return saved ? 1 : 0;
}
