// The JPEG format: the marker walk of a file, and its probe, decode and
// encode.
#include "jpeg.h"

#include <FreeImage.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "convert.h"
#include "exif.h"
#include "filestream.h"
#include "formats.h"
#include "messages.h"
#include "metadata.h"
#include "orientation.h"
#include "pictureio.h"
#include "platform.h"
#include "segments.h"
#include "xmp.h"

namespace {

// The bytes of a JPEG one at a time, for its markers.
struct ByteReader {
  FileStream stream;
  // The next byte, or -1 at the end of the data.
  int Next() { return stream.Next(); }
  // Skips the entropy-coded data of a scan up to the marker that ends it,
  // whose code it returns (-1: the data ended first). Stuffed zero bytes
  // and restart markers belong to the data.
  int SkipScan() {
    for (;;) {
      if (!stream.SkipPast(0xFF)) return -1;
      int code = Next();
      while (code == 0xFF) code = Next();  // fill bytes
      if (code < 0) return -1;
      if (code == 0x00 || (code >= 0xD0 && code <= 0xD7)) continue;
      return code;
    }
  }
  // Appends n bytes to out. False when the data ends first.
  bool Take(int64_t n, std::string &out) {
    out.reserve(out.size() + static_cast<size_t>(n));
    for (; n > 0; n--) {
      int byte = Next();
      if (byte < 0) return false;
      out += static_cast<char>(byte);
    }
    return true;
  }
  // Skips n bytes. False when the data ends first.
  bool Skip(int64_t n) {
    for (; n > 0; n--) {
      if (Next() < 0) return false;
    }
    return true;
  }
};

int64_t CeilDivide(int64_t a, int64_t b) { return (a + b - 1) / b; }

struct Component {
  int id;
  int horizontal, vertical;  // sampling factors, 1 to 4
};

// The frame header's fields, as libjpeg reads and checks them.
struct Frame {
  int64_t width = 0, height = 0;
  std::vector<Component> components;
  int max_h = 1, max_v = 1;
  bool progressive = false;
  bool arithmetic = false;

  // The index of the component with this id, or -1.
  int Find(int id) const {
    for (size_t i = 0; i < components.size(); i++) {
      if (components[i].id == id) return static_cast<int>(i);
    }
    return -1;
  }
  // The 8 x 8 blocks of a component's samples.
  int64_t Columns(const Component &c) const {
    return CeilDivide(width * c.horizontal, 8 * max_h);
  }
  int64_t Rows(const Component &c) const {
    return CeilDivide(height * c.vertical, 8 * max_v);
  }
  // The colour detail of the finest of the components after the first,
  // which a colour picture's are; none for one or two components.
  ChromaSampling Sampling() const {
    ChromaSampling sampling;
    if (components.size() < 3) return sampling;
    sampling = {max_h, max_v};
    for (size_t i = 1; i < components.size(); i++) {
      // Rounded down: a sampling kept from it is never coarser.
      sampling.horizontal = std::min(sampling.horizontal, max_h / components[i].horizontal);
      sampling.vertical = std::min(sampling.vertical, max_v / components[i].vertical);
    }
    return sampling;
  }
  // libjpeg's whole-picture coefficient arrays: one 64-coefficient block of
  // 2 bytes each per 8 x 8 samples of each component, the rows and columns
  // of blocks rounded up to the component's sampling factors.
  int64_t CoefficientBytes() const {
    int64_t bytes = 0;
    for (const Component &c : components) {
      bytes += CeilDivide(Columns(c), c.horizontal) * c.horizontal *
               CeilDivide(Rows(c), c.vertical) * c.vertical * 64 * 2;
    }
    return bytes;
  }
};

// The first EXIF block and XMP packet of the APP1 segments, and how many
// of each the file holds.
struct Metadata {
  std::string exif, xmp;
  std::vector<int64_t> exif_at;
  int xmp_packets = 0;

  // Notes the payload of an APP1 segment, which begins at at of the file,
  // keeping it when it is the first of its kind.
  void Note(std::string_view payload, int64_t at) {
    SegmentKind kind = KindOfSegment(kApp1, payload);
    if (kind == SegmentKind::kExif) {
      exif_at.push_back(at);
      if (exif_at.size() == 1) exif = payload;
    } else if (kind == SegmentKind::kXmp) {
      xmp_packets++;
      if (xmp_packets > 1) return;
      xmp = payload.substr(kXmpHeaderSize);
    }
  }

  int Orientation() const {
    if (exif_at.size() > 1) return kUnknownOrientation;
    int orientation =
        exif_at.size() == 1 ? ExifOrientation(ExifStructureOf(exif)) : kNoOrientation;
    if (orientation != kNoOrientation) return orientation;
    if (xmp_packets > 1) return kUnknownOrientation;
    return xmp_packets == 1 ? XmpOrientation(xmp) : kNoOrientation;
  }
};

// libjpeg's limits on a frame (JPEG_MAX_DIMENSION, MAX_COMPONENTS,
// MAX_SAMP_FACTOR, MAX_COMPS_IN_SCAN).
constexpr int64_t kMaxJpegSide = 65500;
constexpr int kMaxFrameComponents = 10;
constexpr int kMaxSampling = 4;
constexpr int kMaxScanComponents = 4;

// Reads a frame header's rest bytes as libjpeg's get_sof and initial_setup
// do. False where libjpeg refuses the frame.
bool ReadFrame(ByteReader &bytes, int code, int64_t rest, Frame &frame) {
  if (rest < 6) return false;
  int precision = bytes.Next();
  int height = bytes.Next() << 8;
  height |= bytes.Next();
  int width = bytes.Next() << 8;
  width |= bytes.Next();
  int count = bytes.Next();
  if (count < 0 || precision != 8) return false;
  if (width <= 0 || height <= 0 || width > kMaxJpegSide || height > kMaxJpegSide) return false;
  if (count < 1 || count > kMaxFrameComponents || rest != 6 + 3 * count) return false;
  frame.width = width;
  frame.height = height;
  for (int i = 0; i < count; i++) {
    int id = bytes.Next();
    int sampling = bytes.Next();
    if (bytes.Next() < 0) return false;  // quantisation table
    Component c{id, sampling >> 4, sampling & 15};
    if (c.horizontal < 1 || c.horizontal > kMaxSampling || c.vertical < 1 ||
        c.vertical > kMaxSampling) {
      return false;
    }
    frame.max_h = std::max(frame.max_h, c.horizontal);
    frame.max_v = std::max(frame.max_v, c.vertical);
    frame.components.push_back(c);
  }
  frame.progressive = code == 0xC2 || code == 0xCA;
  frame.arithmetic = code == 0xC9 || code == 0xCA;
  return true;
}

// What a scan header tells about the scan's data.
struct Scan {
  int components = 0;
  int64_t blocks = 0;     // of all its components
  bool dc_first = false;  // a progressive scan's first pass over the DC
};

// Reads a scan header's rest bytes as libjpeg's get_sos does. False where
// libjpeg refuses it.
bool ReadScan(ByteReader &bytes, int64_t rest, const Frame &frame, Scan &scan) {
  int count = bytes.Next();
  if (count < 1 || count > kMaxScanComponents || rest != 4 + 2 * count) return false;
  std::vector<bool> seen(frame.components.size(), false);
  for (int i = 0; i < count; i++) {
    int index = frame.Find(bytes.Next());
    if (bytes.Next() < 0) return false;  // entropy tables
    // Ids that name no component of the frame, or one twice, are refused
    // (libjpeg makes up ids for repeated ones, a guess not followed here).
    if (index < 0 || seen[index]) return false;
    seen[index] = true;
    const Component &c = frame.components[index];
    scan.blocks += frame.Columns(c) * frame.Rows(c);
  }
  scan.components = count;
  int start = bytes.Next();
  bytes.Next();  // end of the spectral selection
  int approximation = bytes.Next();
  if (approximation < 0) return false;
  scan.dc_first = frame.progressive && start == 0 && (approximation >> 4) == 0;
  return true;
}

// The fewest bits that a Huffman-coded scan's data can hold for its blocks:
// each block of a sequential scan has at least a DC code and an end-of-block
// code, each block of a progressive DC pass a DC code, of at least one bit.
// Arithmetic coding and the AC passes, whose end-of-band runs span any
// number of blocks, give no such floor.
int64_t FewestScanBits(const Frame &frame, const Scan &scan) {
  if (frame.arithmetic) return 0;
  if (!frame.progressive) return 2 * scan.blocks;
  return scan.dc_first ? scan.blocks : 0;
}

}  // namespace

// The walk follows libjpeg's reading of the file (jdmarker.c, jdinput.c):
// between segments stray bytes are skipped up to a marker, FF 00 among them;
// markers libjpeg does not know, a second start of image or frame header,
// and a scan before the frame or one that a single-scan frame doesn't
// expect are refused, as libjpeg refuses them, but here before anything is
// decoded.
namespace {

JpegLayout ReadLayout(ByteReader &bytes) {
  JpegLayout layout;
  if (bytes.Next() != 0xFF || bytes.Next() != 0xD8) return layout;
  Frame frame;
  bool saw_frame = false;
  bool multiple_scans = false;
  int64_t scans = 0, scan_samples = 0;
  Metadata metadata;
  int code = -2;  // -2: look for the next marker
  for (;;) {
    if (code == -2) {
      int byte;
      do {
        byte = bytes.Next();
        while (byte >= 0 && byte != 0xFF) byte = bytes.Next();
        while (byte == 0xFF) byte = bytes.Next();
      } while (byte == 0x00);
      code = byte;
    }
    if (code < 0) return layout;  // the data ended before its end marker
    if (code == 0xD9) {
      if (scans == 0) return layout;  // tables alone, no picture
      break;
    }
    if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {  // no length
      code = -2;
      continue;
    }
    bool frame_marker = code == 0xC0 || code == 0xC1 || code == 0xC2 || code == 0xC9 ||
                        code == 0xCA;
    bool known = frame_marker || code == 0xDA || code == 0xC4 || code == 0xCC ||
                 code == 0xDB || code == 0xDD || code == 0xDC || code == 0xFE ||
                 (code >= 0xE0 && code <= 0xEF);
    if (!known) return layout;
    int high = bytes.Next(), low = bytes.Next();
    if (low < 0) return layout;
    int64_t length = high << 8 | low;
    if (length < 2) return layout;
    int64_t rest = length - 2;
    if (IsMetadataMarker(code)) layout.segment_count++;
    if (frame_marker) {
      if (saw_frame || !ReadFrame(bytes, code, rest, frame)) return layout;
      saw_frame = true;
    } else if (code == 0xDA) {
      Scan scan;
      if (!saw_frame || !ReadScan(bytes, rest, frame, scan)) return layout;
      if (scans == 0) {
        multiple_scans = frame.progressive ||
                         scan.components < static_cast<int>(frame.components.size());
      } else if (!multiple_scans) {
        return layout;
      }
      scans++;
      scan_samples += scan.blocks * 64;
      int64_t start = bytes.stream.Tell();
      code = bytes.SkipScan();
      if (code >= 0 && (bytes.stream.Tell() - start) * 8 < FewestScanBits(frame, scan)) {
        layout.scan_cut_short = true;
      }
      continue;
    } else if (IsMetadataMarker(code) && (code == kApp1 || scans == 0)) {
      // Those before the first scan are carried, as libjpeg saves them;
      // every APP1 segment counts for the EXIF block and XMP packet.
      int64_t at = bytes.stream.Tell();
      std::string payload;
      if (!bytes.Take(rest, payload)) return layout;
      if (code == kApp1) metadata.Note(payload, at);
      if (scans == 0) {
        layout.segment_bytes += 4 + rest;
        if (layout.segment_bytes <= kMaxJpegSegmentBytes) {
          CarrySegment(layout.segments, code, payload);
        }
      }
    } else if (!bytes.Skip(rest)) {
      return layout;
    }
    code = -2;
  }
  layout.whole = true;
  layout.width = frame.width;
  layout.height = frame.height;
  layout.bits = 8 * static_cast<int64_t>(frame.components.size());
  layout.progressive = frame.progressive;
  layout.scans = scans;
  layout.scan_samples = scan_samples;
  layout.orientation = metadata.Orientation();
  layout.exif = std::move(metadata.exif);
  layout.exif_at = std::move(metadata.exif_at);
  layout.xmp_packets = metadata.xmp_packets;
  layout.all_coefficient_bytes = frame.CoefficientBytes();
  layout.sampling = frame.Sampling();
  if (multiple_scans) layout.coefficient_bytes = frame.CoefficientBytes();
  return layout;
}

}  // namespace

JpegLayout ReadJpegLayout(PlatFile *file) {
  if (PlatSeekFile(file, 0, SEEK_SET) != 0) return {};
  ByteReader bytes{FileStream(file)};
  JpegLayout layout = ReadLayout(bytes);
  layout.cut_short = !layout.whole && bytes.stream.ended();
  return layout;
}

std::string KeepJpegMetadataTrue(std::string_view jpeg, uint32_t width,
                                 uint32_t height, bool upright, bool drop_exif,
                                 bool drop_xmp) {
  std::string out;
  out.reserve(jpeg.size());
  size_t at = 2;  // past the start-of-image marker
  if (jpeg.size() < at) return std::string(jpeg);
  out.append(jpeg.substr(0, at));
  Segment segment;
  // Up to a scan, fill bytes or a marker without a length: the rest is
  // copied as it is.
  for (size_t next = at; ReadSegment(jpeg, next, segment); at = next) {
    if (!IsMetadataMarker(segment.code)) {
      int code = segment.code;
      if (code == 0xFF || code == 0x01 || (code >= 0xD0 && code <= 0xDA)) break;
      out.append(jpeg.substr(at, next - at));
      continue;
    }
    SegmentKind kind = KindOfSegment(segment.code, segment.payload);
    if ((kind == SegmentKind::kExif && drop_exif) || (kind == SegmentKind::kXmp && drop_xmp)) {
      continue;
    }
    std::string payload(segment.payload);
    if (KeepSegmentTrue(kind, payload, {width, height, upright})) {
      AppendSegment(out, segment.code, payload);
    }
  }
  out.append(jpeg.substr(at));
  return out;
}

PictureSides StoredSides(PictureSides upright, int orientation) {
  // Orientations 5 to 8 store the picture on its side.
  if (Transposes(UprightTransform(orientation))) return {upright.height, upright.width};
  return upright;
}

int JpegReduction(const PictureProbe &layout, PictureSides least) {
  least = StoredSides(least, layout.orientation);
  for (int factor : {8, 4, 2}) {
    if (layout.width % factor == 0 && layout.height % factor == 0 &&
        layout.width / factor > least.width && layout.height / factor > least.height) {
      return factor;
    }
  }
  return 1;
}

// ---------------------------------------------------------------- the format

namespace {

PictureProbe ProbeJpeg(PlatFile *file, const char *path) {
  JpegLayout layout = ReadJpegLayout(file);
  if (!layout.whole) RefuseInput(path, layout.cut_short);
  PictureProbe probe;
  probe.width = layout.width;
  probe.height = layout.height;
  probe.bits = layout.bits;
  probe.decoder_bytes = layout.coefficient_bytes;
  probe.scans = layout.scans;
  probe.scan_samples = layout.scan_samples;
  probe.scan_cut_short = layout.scan_cut_short;
  probe.orientation = layout.orientation;
  probe.exif = std::move(layout.exif);
  probe.exif_at = std::move(layout.exif_at);
  probe.xmp_packets = layout.xmp_packets;
  std::string what = std::string("Input file ") + path;
  CheckSegmentCountLimit(layout.segment_count, what.c_str());
  CheckSegmentLimit(layout.segment_bytes, what.c_str());
  probe.jpeg_segments = std::move(layout.segments);
  probe.sampling = layout.sampling;
  return probe;
}

// The texts in which FreeImage's JPEG decoder notes the stored sides of a
// picture it reduced: no text of the file's, and a PNG would carry them.
bool IsReducedJpegNote(const char *key) {
  return key != nullptr &&
         (strcmp(key, "OriginalJPEGWidth") == 0 || strcmp(key, "OriginalJPEGHeight") == 0);
}

// The flags that FreeImage's JPEG decoder takes for a picture of which least
// is needed. The high 16 bits may ask for a size: the decoder then has
// libjpeg scale the picture by 1/2, 1/4 or 1/8 as it decodes, by the largest
// factor whose quotient of the longer stored side is at least that size;
// asked for is exactly that side reduced by JpegReduction's factor. The low
// bits ask for the accurate inverse DCT: FreeImage's JPEG flags 0 decode
// with libjpeg's fast integer IDCT and box-filtered chroma, which libjpeg
// itself advises against at the high qualities Tarnex saves with, where
// every fix would lose more than its encode.
int JpegDecodeFlags(const PictureProbe &probe, PictureSides least) {
  int factor = JpegReduction(probe, least);
  if (factor == 1) return JPEG_ACCURATE;
  // At most 65535 / 2: the flags stay positive.
  int64_t size = std::max(probe.width, probe.height) / factor;
  return JPEG_ACCURATE | static_cast<int>(size << 16);
}

FIBITMAP *DecodeJpeg(PlatFile *file, const PictureProbe &probe, PictureSides least,
                     const char *path) {
  // FreeImage's own EXIF reader, which the decoder runs on every EXIF
  // block, reads beyond a malformed one, and decodes its thumbnail, whose
  // messages can't be told from the picture's: it sees no block, whose
  // signatures are hidden from it, and gets the one block the file has as
  // it is.
  std::vector<FileOverlay> hidden;
  for (int64_t at : probe.exif_at) {
    hidden.push_back({at, std::string(kExifSignatureSize, '\0')});
  }
  int flags = JpegDecodeFlags(probe, least);
  FIBITMAP *bitmap = RequireDecoded(DecodePicture(file, FIF_JPEG, flags, hidden), path);
  if (flags >> 16 != 0) DropTexts(bitmap, IsReducedJpegNote);
  // FreeImage's JPEG_EXIFROTATE is not used: it leaves the Orientation (and
  // the thumbnail) in the EXIF block that FreeImage writes back, so that
  // viewers would turn the picture a second time, reads no XMP, and does
  // not look at the turned bitmap it may not have got.
  // Of two EXIF blocks, or XMP packets, FreeImage would keep the last, and
  // viewers read the first: the picture is not turned, and neither is kept.
  if (probe.exif_at.size() == 1) AttachExif(bitmap, probe.exif);
  if (probe.xmp_packets > 1) DropXmp(bitmap);
  AttachJpegSegments(bitmap, probe.jpeg_segments, probe.sampling);
  return bitmap;
}

// The encoder takes 24-bit RGB and 8-bit greyscale. It also takes inverted
// greyscale, which it writes with the levels inverted, and transparent
// palettes, whose transparency it drops: both are converted.
bool JpegTakes(FIBITMAP *bitmap) {
  unsigned bits = FreeImage_GetBPP(bitmap);
  return FreeImage_GetImageType(bitmap) == FIT_BITMAP && !FreeImage_IsTransparent(bitmap) &&
         (bits == 24 || (bits == 8 && FreeImage_GetColorType(bitmap) != FIC_MINISWHITE));
}

// Transparency is composited onto white, greyscale types become 8-bit
// greyscale.
FIBITMAP *ConvertForJpeg(FIBITMAP *bitmap) {
  if (FreeImage_IsTransparent(bitmap)) return ConvertOntoWhite(bitmap);
  if (HasPalette(bitmap) && IsGreyscale(bitmap)) {
    return ConvertToEightBits(bitmap, EightBits::kLevels);
  }
  return ConvertToStandard(bitmap);
}

// The flags that choose a subsampling; -oq may name one.
constexpr int kSubsamplingFlags = JPEG_SUBSAMPLING_411 | JPEG_SUBSAMPLING_420 |
                                  JPEG_SUBSAMPLING_422 | JPEG_SUBSAMPLING_444;

// The encoder's flags for a picture decoded from a JPEG of sampling: those
// of quality where they name a subsampling, else quality with the sampling
// kept. FreeImage's encoder has four (4:2:0, 4:1:1, 4:2:2, 4:4:4), and
// none of 4:4:0 (1 x 2) or the rarer ones: the kept one is the coarsest of
// the four that is nowhere coarser than the input's, so that a save never
// has less colour detail than its input along either side: 4:4:0 is kept
// as 4:4:4, 4:1:0 (4 x 2) as 4:2:0. Without colour (greyscale) there is
// nothing to keep.
int KeptSamplingFlags(int quality, ChromaSampling sampling) {
  if ((quality & kSubsamplingFlags) != 0 || sampling.horizontal == 0) return quality;
  struct Choice {
    int flag, horizontal, vertical;
  };
  constexpr Choice kChoices[] = {{JPEG_SUBSAMPLING_420, 2, 2},
                                 {JPEG_SUBSAMPLING_411, 4, 1},
                                 {JPEG_SUBSAMPLING_422, 2, 1}};
  for (const Choice &choice : kChoices) {
    if (choice.horizontal <= sampling.horizontal && choice.vertical <= sampling.vertical) {
      return quality | choice.flag;
    }
  }
  return quality | JPEG_SUBSAMPLING_444;
}

// Writes the encoder's JPEG, as its bytes come, with segments in place of
// the APPn and COM segments that it writes first, of the bitmap's metadata:
// so the encoded picture is never held, only the segment being read. Its
// JFIF APP0 takes the place of the input's (kJfifPlace), as jpegtran writes
// its own JFIF marker where the input had one and no copy of the input's;
// without that place it goes. (The input's Adobe marker, which names the
// input's colour transform, is the coding's: not carried.) The encoder's
// tables and frame follow its segments, and from the first of them on
// every byte passes as it comes.
class SegmentSplicer {
 public:
  explicit SegmentSplicer(std::string_view segments) : segments_(segments) {}

  bool Write(FileStream &stream, const unsigned char *bytes, size_t size) {
    while (size > 0 && !passing_) {
      if (left_out_ > 0) {
        size_t skipped = std::min(left_out_, size);
        left_out_ -= skipped;
        bytes += skipped;
        size -= skipped;
        continue;
      }
      head_ += static_cast<char>(*bytes++);
      size--;
      if (!Read(stream)) return false;
    }
    return size == 0 || stream.Write(bytes, size);
  }

 private:
  std::string_view segments_;
  std::string head_;      // the start of image, or of the segment being read
  bool started_ = false;  // the start of image was read
  bool first_ = true;     // the segment being read is the first
  size_t left_out_ = 0;   // bytes still to come of a segment left out
  std::string jfif_;      // the encoder's JFIF marker, when it wrote one first
  bool passing_ = false;

  // Takes what head_ holds once it is a whole start of image, or tells a
  // segment's kind; false when a write failed.
  bool Read(FileStream &stream) {
    if (!started_) {
      if (head_.size() < 2) return true;
      if (head_ != "\xFF\xD8") return Pass(stream, false);  // no JPEG start: as it is
      started_ = true;
      head_.clear();
      return true;
    }
    if (head_.size() < 4) return true;
    int code = static_cast<unsigned char>(head_[1]);
    size_t length =
        static_cast<unsigned char>(head_[2]) << 8 | static_cast<unsigned char>(head_[3]);
    if (static_cast<unsigned char>(head_[0]) != 0xFF || !IsMetadataMarker(code) || length < 2) {
      return Pass(stream, true);
    }
    // The first one may be the JFIF marker, which is held whole; every
    // other is left out as it comes.
    if (first_ && code == kApp0) {
      if (head_.size() < 2 + length) return true;
      if (KindOfSegment(code, std::string_view(head_).substr(4)) == SegmentKind::kJfif) {
        jfif_ = head_;
      }
    } else {
      left_out_ = 2 + length - head_.size();
    }
    first_ = false;
    head_.clear();
    return true;
  }

  // The start of image and the segments (with the JFIF marker in its
  // place), then head_; from now on every byte as it comes.
  bool Pass(FileStream &stream, bool spliced) {
    passing_ = true;
    std::string start;
    if (spliced) {
      start = "\xFF\xD8";
      Segment segment;
      size_t from = 0;
      for (size_t next = 0; ReadSegment(segments_, next, segment); from = next) {
        std::string_view written = segment.code == kJfifPlace ? std::string_view(jfif_)
                                                              : segments_.substr(from, next - from);
        start.append(written);
      }
    }
    start += head_;
    head_.clear();
    return stream.Write(reinterpret_cast<const unsigned char *>(start.data()), start.size());
  }
};

// Encodes bitmap over path, its segments spliced in as the encoder writes.
bool EncodeWithSegments(FIBITMAP *bitmap, const char *path, int flags,
                        std::string_view segments) {
  SegmentSplicer splicer(segments);
  return EncodePictureOver(bitmap, FIF_JPEG, path, flags,
                           [&](FileStream &stream, const unsigned char *bytes, size_t size) {
                             return splicer.Write(stream, bytes, size);
                           });
}

// A picture decoded from a JPEG is saved with the segments it carries, and
// its subsampling, kept.
bool EncodeJpeg(FIBITMAP *bitmap, const char *path, int quality) {
  std::string segments;
  bool carried = JpegSegmentsOf(bitmap, segments);
  int flags = carried ? KeptSamplingFlags(quality, JpegSamplingOf(bitmap)) : quality;
  return SaveConverted(bitmap, JpegTakes, ConvertForJpeg, [&](FIBITMAP *encodable) {
    if (!carried) return EncodePictureOver(encodable, FIF_JPEG, path, flags);
    // Those of the pixels saved, grey or colour, which a colour profile
    // must describe.
    JpegSegmentsOf(encodable, segments);
    return EncodeWithSegments(encodable, path, flags, segments);
  });
}

}  // namespace

const PictureFormat kJpegFormat = {ProbeJpeg, DecodeJpeg, EncodeJpeg};
