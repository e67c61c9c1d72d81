// The marker walk of a JPEG file.
#include "jpeg.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>
#include <vector>

#include "filestream.h"
#include "platform.h"

namespace {

constexpr std::string_view kExifSignature("Exif\0\0", kExifSignatureSize);
// Compared without the NUL that ends it, as FreeImage compares it.
constexpr std::string_view kXmpSignature("http://ns.adobe.com/xap/1.0/");
constexpr int kApp1 = 0xE1;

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

  // Reads the rest bytes of an APP1 segment, keeping them only when they
  // are the first of their kind. False when the data ends first.
  bool Read(ByteReader &bytes, int64_t rest) {
    constexpr int64_t kXmpHeader = kXmpSignature.size() + 1;
    std::string head;
    // FreeImage takes no XMP packet that is its header alone.
    bool longer_than_xmp_header = rest > kXmpHeader;
    int64_t at = bytes.stream.Tell();
    if (!bytes.Take(std::min(rest, kXmpHeader), head)) return false;
    rest -= static_cast<int64_t>(head.size());
    bool is_exif = head.starts_with(kExifSignature);
    bool is_xmp = head.starts_with(kXmpSignature) && longer_than_xmp_header;
    if (!is_exif && !is_xmp) return bytes.Skip(rest);
    if (is_exif) exif_at.push_back(at);
    if (is_xmp) xmp_packets++;
    size_t count = is_exif ? exif_at.size() : static_cast<size_t>(xmp_packets);
    if (count > 1) return bytes.Skip(rest);
    std::string &kept = is_exif ? exif : xmp;
    kept = head;
    if (!bytes.Take(rest, kept)) return false;
    if (is_xmp) kept.erase(0, kXmpHeader);
    return true;
  }

  int Orientation() const {
    if (exif_at.size() > 1) return kUnknownOrientation;
    int orientation = exif_at.size() == 1 ? ExifOrientation(exif) : kNoOrientation;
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
JpegLayout ReadJpegLayout(PlatFile *file) {
  JpegLayout layout;
  if (PlatSeekFile(file, 0, SEEK_SET) != 0) return layout;
  ByteReader bytes{FileStream(file)};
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
    } else if (code == kApp1) {
      if (!metadata.Read(bytes, rest)) return layout;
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
  if (multiple_scans) layout.coefficient_bytes = frame.CoefficientBytes();
  return layout;
}

// ---------------------------------------------------------------- EXIF and XMP

namespace {


constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kDateTimeTag = 0x0132;
constexpr uint16_t kExifIfdTag = 0x8769;
constexpr uint16_t kPixelXDimensionTag = 0xA002;
constexpr uint16_t kPixelYDimensionTag = 0xA003;
constexpr uint16_t kThumbnailOffsetTag = 0x0201;  // JPEGInterchangeFormat
constexpr uint16_t kThumbnailLengthTag = 0x0202;  // ...Length
constexpr uint16_t kGpsIfdTag = 0x8825;
constexpr uint16_t kInteropIfdTag = 0xA005;
constexpr uint16_t kMakerNoteTag = 0x927C;

constexpr uint16_t kAscii = 2;
constexpr uint16_t kShort = 3;
constexpr uint16_t kLong = 4;
constexpr uint16_t kIfd = 13;

constexpr uint64_t kHeaderSize = 8;
constexpr uint64_t kEntrySize = 12;
constexpr uint64_t kValueField = 8;  // an entry's value (or its offset)

// The bytes of one value of a TIFF type; 0 for a type that TIFF does not
// define, whose values can't be told apart from other bytes.
uint64_t TypeSize(uint16_t type) {
  constexpr uint8_t kSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
  return type < sizeof kSizes ? kSizes[type] : 0;
}

// Bytes [begin, end) of the TIFF structure.
struct Range {
  uint64_t begin = 0, end = 0;
  bool Empty() const { return begin == end; }
  bool Overlaps(Range other) const { return begin < other.end && other.begin < end; }
};

// The TIFF structure behind the signature, in its byte order.
struct Tiff {
  std::string_view bytes;
  bool big_endian = false;

  bool Holds(uint64_t at, uint64_t size) const {
    return at <= bytes.size() && size <= bytes.size() - at;
  }
  // size bytes at at, which Holds has checked.
  uint32_t Get(uint64_t at, int size) const {
    uint32_t value = 0;
    for (int i = 0; i < size; i++) {
      int index = big_endian ? i : size - 1 - i;
      value = value << 8 | static_cast<unsigned char>(bytes[static_cast<size_t>(at) + index]);
    }
    return value;
  }
};

struct Entry {
  uint64_t at;  // the entry's first byte
  uint16_t tag, type;
  uint32_t count;
};

// Where the fields that UpdateExif changes are; offsets into the TIFF
// structure, 0 for a field that the block lacks (no entry starts at 0).
struct Layout {
  bool sound = false;
  int orientation = kNoOrientation;
  uint64_t orientation_entry = 0;
  uint64_t width_entry = 0, height_entry = 0;
  uint64_t next_ifd_field = 0;  // IFD0's link to IFD1
  Range date_time;              // IFD0's DateTime, where it lies within the structure
  Range thumbnail_directory;    // IFD1, which removing the thumbnail unlinks
  // The bytes that removing it zeroes: IFD1 and its JPEG data, each where
  // it lies within the structure and nothing else in the block refers to
  // it (empty where something does, or may).
  Range cleared_directory;
  Range thumbnail;
};

// Reads the directories that the fields lie in, each at most once.
class Reader {
 public:
  explicit Reader(Tiff tiff) : tiff_(tiff) {}

  // The entries of the directory at offset, or false when it does not lie
  // within the structure or overlaps the header or a directory read before
  // (which a loop of offsets always does).
  bool ReadDirectory(uint64_t offset, std::vector<Entry> &entries, Range &range) {
    if (!tiff_.Holds(offset, 2)) return false;
    uint64_t count = tiff_.Get(offset, 2);
    uint64_t size = 2 + count * kEntrySize + 4;
    if (!tiff_.Holds(offset, size)) return false;
    range = {offset, offset + size};
    for (Range other : read_) {
      if (other.Overlaps(range)) return false;
    }
    read_.push_back(range);
    entries.clear();
    for (uint64_t i = 0; i < count; i++) {
      uint64_t at = offset + 2 + i * kEntrySize;
      entries.push_back({at, static_cast<uint16_t>(tiff_.Get(at, 2)),
                         static_cast<uint16_t>(tiff_.Get(at + 2, 2)), tiff_.Get(at + 4, 4)});
    }
    return true;
  }

  bool ClearOfDirectories(Range range) const {
    for (Range other : read_) {
      if (other.Overlaps(range)) return false;
    }
    return true;
  }

  // Notes the bytes that the values of entries take outside them. False
  // when an entry's type is none that TIFF defines: what it refers to is
  // not known.
  bool NoteValues(const std::vector<Entry> &entries) {
    bool known = true;
    for (const Entry &entry : entries) {
      uint64_t size = TypeSize(entry.type) * entry.count;
      if (TypeSize(entry.type) == 0) known = false;
      if (size <= 4) continue;  // held in the entry
      uint64_t at = tiff_.Get(entry.at + kValueField, 4);
      values_.push_back({at, at + size});
    }
    return known;
  }

  // No value noted lies in range.
  bool ClearOfValues(Range range) const {
    for (Range value : values_) {
      if (value.Overlaps(range)) return false;
    }
    return true;
  }

  // The value of a count-1 entry of type SHORT or LONG, held in the entry.
  uint32_t Value(const Entry &entry) const {
    return tiff_.Get(entry.at + kValueField, entry.type == kShort ? 2 : 4);
  }

  const Tiff &tiff() const { return tiff_; }

 private:
  Tiff tiff_;
  std::vector<Range> read_{{0, kHeaderSize}};
  std::vector<Range> values_;
};

bool IsSingle(const Entry &entry, uint16_t type) {
  return entry.type == type && entry.count == 1;
}

bool IsSide(const Entry &entry) { return IsSingle(entry, kShort) || IsSingle(entry, kLong); }

// The TIFF structure of block, or none (empty bytes) when the block has no
// EXIF signature or no valid TIFF header.
bool ReadHeader(std::string_view block, Tiff &tiff) {
  if (block.substr(0, kExifSignature.size()) != kExifSignature) return false;
  tiff.bytes = block.substr(kExifSignature.size());
  if (!tiff.Holds(0, kHeaderSize)) return false;
  std::string_view order = tiff.bytes.substr(0, 2);
  if (order != "II" && order != "MM") return false;
  tiff.big_endian = order == "MM";
  return tiff.Get(2, 2) == 42;
}

// IFD0, the Exif IFD and IFD1: what is read of them is checked, and a
// structure that can't be changed soundly is malformed. Entries of other
// tags, and their values, are not looked at: they stay as they are.
Layout ReadLayout(std::string_view block) {
  Layout layout;
  Tiff tiff;
  if (!ReadHeader(block, tiff)) return layout;
  Reader reader(tiff);
  std::vector<Entry> entries;
  Range ifd0;
  if (!reader.ReadDirectory(tiff.Get(4, 4), entries, ifd0)) return layout;
  // Whether all that the block refers to, besides the thumbnail, is known:
  // the values of its directories, and the directories that only hold
  // values (GPS, Interop).
  bool references_known = reader.NoteValues(entries);
  std::vector<uint64_t> value_directories;
  bool orientations = false;
  uint64_t exif_ifd = 0;
  bool has_exif_ifd = false;
  for (const Entry &entry : entries) {
    if (entry.tag == kGpsIfdTag) value_directories.push_back(tiff.Get(entry.at + kValueField, 4));
    if (entry.tag == kOrientationTag) {
      // A second entry makes the orientation unknown, whatever they say.
      uint32_t value = IsSingle(entry, kShort) ? reader.Value(entry) : 0;
      bool valid = !orientations && value >= 1 && value <= 8;
      layout.orientation = valid ? static_cast<int>(value) : kUnknownOrientation;
      layout.orientation_entry = entry.at;
      orientations = true;
    } else if (entry.tag == kDateTimeTag && entry.type == kAscii) {
      uint64_t at = entry.count <= 4 ? entry.at + kValueField : tiff.Get(entry.at + kValueField, 4);
      if (tiff.Holds(at, entry.count)) layout.date_time = {at, at + entry.count};
    } else if (entry.tag == kExifIfdTag) {
      if (has_exif_ifd || !(IsSingle(entry, kLong) || IsSingle(entry, kIfd))) return layout;
      exif_ifd = tiff.Get(entry.at + kValueField, 4);
      has_exif_ifd = true;
    }
  }
  layout.next_ifd_field = ifd0.end - 4;
  uint64_t ifd1 = tiff.Get(layout.next_ifd_field, 4);

  Range maker_note;
  if (has_exif_ifd) {
    Range range;
    if (!reader.ReadDirectory(exif_ifd, entries, range)) return layout;
    references_known = reader.NoteValues(entries) && references_known;
    for (const Entry &entry : entries) {
      if (entry.tag == kInteropIfdTag) {
        value_directories.push_back(tiff.Get(entry.at + kValueField, 4));
      } else if (entry.tag == kMakerNoteTag && entry.count > 4) {
        uint64_t at = tiff.Get(entry.at + kValueField, 4);
        maker_note = {at, at + entry.count};
      }
      bool width = entry.tag == kPixelXDimensionTag;
      if (!width && entry.tag != kPixelYDimensionTag) continue;
      uint64_t &side = width ? layout.width_entry : layout.height_entry;
      if (side != 0 || !IsSide(entry)) return layout;
      side = entry.at;
    }
  }

  if (ifd1 != 0) {
    if (!reader.ReadDirectory(ifd1, entries, layout.thumbnail_directory)) return layout;
    uint64_t offset = 0, length = 0;
    int offsets = 0, lengths = 0;
    for (const Entry &entry : entries) {
      if (entry.tag == kThumbnailOffsetTag && IsSingle(entry, kLong)) {
        offset = reader.Value(entry);
        offsets++;
      } else if (entry.tag == kThumbnailLengthTag && IsSingle(entry, kLong)) {
        length = reader.Value(entry);
        lengths++;
      }
    }
    // A GPS or Interop directory that can't be read may refer to anything.
    for (uint64_t directory : value_directories) {
      Range range;
      references_known = references_known && reader.ReadDirectory(directory, entries, range) &&
                         reader.NoteValues(entries);
    }
    // A maker note is the maker's own bytes, but many hold a directory
    // whose values lie by offsets from the TIFF header, at its start or
    // past a header of the maker's: each one found is noted.
    for (uint64_t skip : {0, 8, 12, 14, 18}) {
      Range range;
      if (!maker_note.Empty() && maker_note.begin + skip < maker_note.end &&
          reader.ReadDirectory(maker_note.begin + skip, entries, range)) {
        reader.NoteValues(entries);
      }
    }
    // Data that lies elsewhere, that two entries disagree on, or that
    // anything else refers to is left as it is: unlinking IFD1 removes the
    // thumbnail all the same.
    Range data{offset, offset + length};
    if (references_known && reader.ClearOfValues(layout.thumbnail_directory)) {
      layout.cleared_directory = layout.thumbnail_directory;
    }
    if (offsets == 1 && lengths == 1 && tiff.Holds(offset, length) && references_known &&
        reader.ClearOfDirectories(data) && reader.ClearOfValues(data)) {
      layout.thumbnail = data;
    }
  }
  layout.sound = true;
  return layout;
}

// Writes size bytes of value at at in the structure's byte order.
void Put(std::string &block, const Tiff &tiff, uint64_t at, int size, uint32_t value) {
  char *bytes = block.data() + kExifSignature.size();
  for (int i = 0; i < size; i++) {
    int index = tiff.big_endian ? size - 1 - i : i;
    bytes[at + index] = static_cast<char>(value >> (8 * i));
  }
}

void Clear(std::string &block, Range range) {
  for (uint64_t at = range.begin; at < range.end; at++) {
    block[kExifSignature.size() + static_cast<size_t>(at)] = 0;
  }
}

// ---------------------------------------------------------------- XMP

constexpr std::string_view kXmpName = "tiff:Orientation";

bool IsNameCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' ||
         c == '.' || c == ':';
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The orientation and the place of its one digit. Every use of the name
// counts: an element, an attribute, or anything else, which makes the
// orientation unknown.
int FindXmpOrientation(std::string_view packet, size_t &digit) {
  int orientation = kNoOrientation;
  for (size_t at = packet.find(kXmpName); at != std::string_view::npos;
       at = packet.find(kXmpName, at + 1)) {
    size_t end = at + kXmpName.size();
    bool whole = (at == 0 || !IsNameCharacter(packet[at - 1])) &&
                 (end == packet.size() || !IsNameCharacter(packet[end]));
    if (!whole) continue;
    if (at >= 2 && packet.substr(at - 2, 2) == "</") continue;  // an element's end
    size_t value = std::string_view::npos;
    if (at >= 1 && packet[at - 1] == '<') {
      // <tiff:Orientation>6</tiff:Orientation>
      if (end + 4 + kXmpName.size() <= packet.size() && packet[end] == '>' &&
          packet.substr(end + 2, 2) == "</" &&
          packet.substr(end + 4, kXmpName.size()) == kXmpName) {
        value = end + 1;
      }
    } else {
      // tiff:Orientation="6", with blanks around the equals sign
      size_t i = end;
      while (i < packet.size() && IsBlank(packet[i])) i++;
      if (i < packet.size() && packet[i] == '=') {
        i++;
        while (i < packet.size() && IsBlank(packet[i])) i++;
        if (i + 2 < packet.size() && (packet[i] == '"' || packet[i] == '\'') &&
            packet[i + 2] == packet[i]) {
          value = i + 1;
        }
      }
    }
    if (orientation != kNoOrientation || value == std::string_view::npos ||
        packet[value] < '1' || packet[value] > '8') {
      return kUnknownOrientation;
    }
    orientation = packet[value] - '0';
    digit = value;
  }
  return orientation;
}

}  // namespace

int ExifOrientation(std::string_view block) {
  Layout layout = ReadLayout(block);
  return layout.sound ? layout.orientation : kUnknownOrientation;
}

std::string ExifDateTime(std::string_view block) {
  Layout layout = ReadLayout(block);
  if (!layout.sound) return "";
  std::string_view text =
      block.substr(kExifSignature.size() + static_cast<size_t>(layout.date_time.begin),
                   static_cast<size_t>(layout.date_time.end - layout.date_time.begin));
  return std::string(text.substr(0, text.find('\0')));
}

bool UpdateExif(std::string &block, uint32_t width, uint32_t height, bool upright) {
  Layout layout = ReadLayout(block);
  if (!layout.sound) return false;
  Tiff tiff;
  ReadHeader(block, tiff);
  if (upright && layout.orientation >= 1) {
    Put(block, tiff, layout.orientation_entry + kValueField, 2, 1);
  }
  // A side that a SHORT can't hold turns the entry into a LONG, which the
  // entry holds as well: EXIF allows both.
  auto set_side = [&](uint64_t entry, uint32_t side) {
    if (entry == 0) return;
    bool is_short = tiff.Get(entry + 2, 2) == kShort;
    if (is_short && side <= 0xFFFF) {
      Put(block, tiff, entry + kValueField, 2, side);
    } else {
      Put(block, tiff, entry + 2, 2, kLong);
      Put(block, tiff, entry + kValueField, 4, side);
    }
  };
  set_side(layout.width_entry, width);
  set_side(layout.height_entry, height);
  if (!layout.thumbnail_directory.Empty()) {
    Put(block, tiff, layout.next_ifd_field, 4, 0);
    Clear(block, layout.cleared_directory);
    Clear(block, layout.thumbnail);
  }
  return true;
}

int XmpOrientation(std::string_view packet) {
  size_t digit = 0;
  return FindXmpOrientation(packet, digit);
}

void SetXmpOrientationNormal(std::string &packet) {
  size_t digit = 0;
  if (FindXmpOrientation(packet, digit) >= 1) packet[digit] = '1';
}

std::string KeepJpegMetadataTrue(std::string_view jpeg, uint32_t width,
                                 uint32_t height, bool upright, bool drop_exif,
                                 bool drop_xmp) {
  constexpr size_t kXmpHeader = kXmpSignature.size() + 1;
  std::string out;
  out.reserve(jpeg.size());
  size_t at = 2;  // past the start-of-image marker
  if (jpeg.size() < at) return std::string(jpeg);
  out.append(jpeg.substr(0, at));
  while (at + 1 < jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF) {
    int code = static_cast<unsigned char>(jpeg[at + 1]);
    // Fill bytes, markers without a length, a scan and the end: the rest is
    // copied as it is.
    if (code == 0xFF || code == 0x01 || (code >= 0xD0 && code <= 0xDA)) break;
    if (at + 4 > jpeg.size()) break;
    size_t length = static_cast<unsigned char>(jpeg[at + 2]) << 8 |
                    static_cast<unsigned char>(jpeg[at + 3]);
    if (length < 2 || at + 2 + length > jpeg.size()) break;
    std::string_view payload = jpeg.substr(at + 4, length - 2);
    std::string_view segment = jpeg.substr(at, 2 + length);
    at += 2 + length;
    if (code == kApp1 && payload.starts_with(kExifSignature)) {
      std::string block(payload);
      if (drop_exif || !UpdateExif(block, width, height, upright)) continue;
      out.append(segment.substr(0, 4));
      out += block;
      continue;
    }
    if (code == kApp1 && payload.size() > kXmpHeader &&
        payload.starts_with(kXmpSignature)) {
      if (drop_xmp) continue;
      std::string packet(payload.substr(kXmpHeader));
      if (upright) SetXmpOrientationNormal(packet);
      out.append(segment.substr(0, 4 + kXmpHeader));
      out += packet;
      continue;
    }
    out.append(segment);
  }
  out.append(jpeg.substr(at));
  return out;
}

PictureSides StoredSides(PictureSides upright, int orientation) {
  // Orientations 5 to 8 store the picture on its side.
  if (orientation >= 5 && orientation <= 8) return {upright.height, upright.width};
  return upright;
}

int JpegReduction(const JpegLayout &layout, PictureSides least) {
  least = StoredSides(least, layout.orientation);
  for (int factor : {8, 4, 2}) {
    if (layout.width % factor == 0 && layout.height % factor == 0 &&
        layout.width / factor > least.width && layout.height / factor > least.height) {
      return factor;
    }
  }
  return 1;
}
