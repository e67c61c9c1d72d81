// The TIFF structure of an EXIF block: its directories and entries, read
// and checked, and the few fields that a changed picture makes untrue,
// patched where they stand.
#include "exif.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "orientation.h"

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
constexpr uint16_t kSignedByte = 6;
constexpr uint16_t kSignedShort = 8;
constexpr uint16_t kSignedLong = 9;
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

// The TIFF structure, in its byte order.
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
  // Parts that can't be read but whose bounds are known, which a change
  // drops (Mend): IFD0's link to an IFD1 that lies beyond the structure or
  // over a directory read before, and entries that a directory can lose
  // (an Exif IFD pointer that leads nowhere, a pixel dimension of another
  // type or count). A sound layout with broken parts gives no orientation.
  bool broken = false;
  bool unlink_ifd1 = false;
  // (directory, entry): each entry to drop, in the directory at directory.
  std::vector<std::pair<uint64_t, uint64_t>> dropped;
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

  // The value of a count-1 entry of an integer type, held in the entry: a
  // signed one as its bits (a negative value is beyond every range read).
  uint32_t Value(const Entry &entry) const {
    return tiff_.Get(entry.at + kValueField, static_cast<int>(TypeSize(entry.type)));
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

// The types a side is read from and written in (EXIF gives SHORT or LONG;
// FUJIFILM's cameras, GIMP and gThumb write SLONG).
bool IsSide(const Entry &entry) {
  return IsSingle(entry, kShort) || IsSingle(entry, kLong) || IsSingle(entry, kSignedLong);
}

// The types an Orientation is read from: EXIF's SHORT, and the other
// integer types of at most 4 bytes that exiftool, ImageMagick and Pillow
// all read it from (Panasonic's DMC-GF1 writes SLONG). Pillow reads none
// from a BYTE or UNDEFINED entry, which the others do: those are no
// orientation here.
bool IsOrientation(const Entry &entry) {
  for (uint16_t type : {kShort, kLong, kSignedLong, kSignedShort, kSignedByte}) {
    if (IsSingle(entry, type)) return true;
  }
  return false;
}

// The TIFF structure's byte order, or false when it has no valid header.
bool ReadHeader(std::string_view structure, Tiff &tiff) {
  tiff.bytes = structure;
  if (!tiff.Holds(0, kHeaderSize)) return false;
  std::string_view order = tiff.bytes.substr(0, 2);
  if (order != "II" && order != "MM") return false;
  tiff.big_endian = order == "MM";
  return tiff.Get(2, 2) == 42;
}

// IFD0, the Exif IFD and IFD1: what is read of them is checked, and a
// structure that can't be changed soundly is malformed. Entries of other
// tags, and their values, are not looked at: they stay as they are.
Layout ReadLayout(std::string_view structure) {
  Layout layout;
  Tiff tiff;
  if (!ReadHeader(structure, tiff)) return layout;
  Reader reader(tiff);
  std::vector<Entry> entries;
  Range ifd0;
  if (!reader.ReadDirectory(tiff.Get(4, 4), entries, ifd0)) return layout;
  auto drop = [&](Range directory, const Entry &entry) {
    layout.dropped.push_back({directory.begin, entry.at});
    layout.broken = true;
  };
  // Whether all that the block refers to, besides the thumbnail, is known:
  // the values of its directories, and the directories that only hold
  // values (GPS, Interop).
  bool references_known = reader.NoteValues(entries);
  std::vector<uint64_t> value_directories;
  bool orientations = false;
  uint64_t exif_ifd = 0;
  int exif_ifds = 0;
  bool exif_ifd_typed = true;
  for (const Entry &entry : entries) {
    if (entry.tag == kGpsIfdTag) value_directories.push_back(tiff.Get(entry.at + kValueField, 4));
    if (entry.tag == kOrientationTag) {
      // A second entry makes the orientation unknown, whatever they say.
      uint32_t value = IsOrientation(entry) ? reader.Value(entry) : 0;
      bool valid = !orientations && value >= 1 && value <= 8;
      layout.orientation = valid ? static_cast<int>(value) : kUnknownOrientation;
      layout.orientation_entry = entry.at;
      orientations = true;
    } else if (entry.tag == kDateTimeTag && entry.type == kAscii) {
      uint64_t at = entry.count <= 4 ? entry.at + kValueField : tiff.Get(entry.at + kValueField, 4);
      if (tiff.Holds(at, entry.count)) layout.date_time = {at, at + entry.count};
    } else if (entry.tag == kExifIfdTag) {
      exif_ifd_typed = exif_ifd_typed && (IsSingle(entry, kLong) || IsSingle(entry, kIfd));
      exif_ifd = tiff.Get(entry.at + kValueField, 4);
      exif_ifds++;
    }
  }
  layout.next_ifd_field = ifd0.end - 4;
  uint64_t ifd1 = tiff.Get(layout.next_ifd_field, 4);

  // An Exif IFD pointer of another type, a second one, or one to no
  // directory that can be read: each goes, and IFD0 and GPS stay.
  Range maker_note, exif_range;
  std::vector<Entry> ifd0_entries = entries;
  bool has_exif_ifd = exif_ifds == 1 && exif_ifd_typed &&
                      reader.ReadDirectory(exif_ifd, entries, exif_range);
  if (exif_ifds > 0 && !has_exif_ifd) {
    for (const Entry &entry : ifd0_entries) {
      if (entry.tag == kExifIfdTag) drop(ifd0, entry);
    }
  }
  if (has_exif_ifd) {
    references_known = reader.NoteValues(entries) && references_known;
    // A pixel dimension of another type or count, or given twice, goes.
    std::vector<Entry> widths, heights;
    for (const Entry &entry : entries) {
      if (entry.tag == kInteropIfdTag) {
        value_directories.push_back(tiff.Get(entry.at + kValueField, 4));
      } else if (entry.tag == kMakerNoteTag && entry.count > 4) {
        uint64_t at = tiff.Get(entry.at + kValueField, 4);
        maker_note = {at, at + entry.count};
      }
      if (entry.tag == kPixelXDimensionTag) widths.push_back(entry);
      if (entry.tag == kPixelYDimensionTag) heights.push_back(entry);
    }
    for (auto [sides, side] : {std::pair{&widths, &layout.width_entry},
                               std::pair{&heights, &layout.height_entry}}) {
      if (sides->size() == 1 && IsSide(sides->front())) {
        *side = sides->front().at;
      } else {
        for (const Entry &entry : *sides) drop(exif_range, entry);
      }
    }
  }

  // An IFD1 beyond the structure, or over a directory read before (a
  // loop), is unlinked.
  if (ifd1 != 0 && !reader.ReadDirectory(ifd1, entries, layout.thumbnail_directory)) {
    layout.thumbnail_directory = {};
    layout.unlink_ifd1 = true;
    layout.broken = true;
  } else if (ifd1 != 0) {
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

// Writes size bytes of value at at, which lies within the structure, in
// its byte order.
void Put(std::span<char> bytes, const Tiff &tiff, uint64_t at, int size, uint32_t value) {
  for (int i = 0; i < size; i++) {
    int index = tiff.big_endian ? size - 1 - i : i;
    bytes[static_cast<size_t>(at) + index] = static_cast<char>(value >> (8 * i));
  }
}

void Clear(std::span<char> bytes, Range range) {
  for (uint64_t at = range.begin; at < range.end; at++) bytes[static_cast<size_t>(at)] = 0;
}

// The structure without the layout's broken parts: IFD1 unlinked, and each
// entry dropped taken out of its directory, the entries after it and the
// link to the next directory moved up, the freed last entry's bytes
// zeroed. Nothing refers to a place inside a directory, so nothing else
// moves. The last entries first, so that the places of the others hold.
void Mend(std::span<char> bytes, bool big_endian, Layout layout) {
  // Read as it changes.
  const Tiff tiff{std::string_view(bytes.data(), bytes.size()), big_endian};
  if (layout.unlink_ifd1) Put(bytes, tiff, layout.next_ifd_field, 4, 0);
  std::sort(layout.dropped.begin(), layout.dropped.end(),
            [](const auto &a, const auto &b) { return a.second > b.second; });
  for (auto [directory, entry] : layout.dropped) {
    uint64_t count = tiff.Get(directory, 2);
    uint64_t end = directory + 2 + count * kEntrySize + 4;
    std::copy(bytes.begin() + static_cast<ptrdiff_t>(entry + kEntrySize),
              bytes.begin() + static_cast<ptrdiff_t>(end),
              bytes.begin() + static_cast<ptrdiff_t>(entry));
    Clear(bytes, {end - kEntrySize, end});
    Put(bytes, tiff, directory, 2, static_cast<uint32_t>(count - 1));
  }
}

}  // namespace

std::string_view ExifStructureOf(std::string_view block) {
  if (!block.starts_with(kExifSignature)) return {};
  return block.substr(kExifSignature.size());
}

int ExifOrientation(std::string_view structure) {
  Layout layout = ReadLayout(structure);
  return layout.sound && !layout.broken ? layout.orientation : kUnknownOrientation;
}

std::string ExifDateTime(std::string_view structure) {
  Layout layout = ReadLayout(structure);
  if (!layout.sound || layout.broken) return "";
  std::string_view text =
      structure.substr(static_cast<size_t>(layout.date_time.begin),
                       static_cast<size_t>(layout.date_time.end - layout.date_time.begin));
  return std::string(text.substr(0, text.find('\0')));
}

namespace {

// Gives the layout's pixel dimensions the sides width and height, each in
// its entry's own type. A side that the entry's type can't hold (a SHORT's
// 65535; a SLONG holds every side within the limits) turns the entry into
// a LONG in the same place, which its value field holds as well: EXIF
// gives PixelXDimension and PixelYDimension as SHORT or LONG, so the block
// stays valid and every other byte stays where it was.
void SetSides(std::span<char> structure, const Tiff &tiff, const Layout &layout, uint32_t width,
              uint32_t height) {
  auto set_side = [&](uint64_t entry, uint32_t side) {
    if (entry == 0) return;
    uint16_t type = static_cast<uint16_t>(tiff.Get(entry + 2, 2));
    bool fits = type == kLong || (type == kShort && side <= 0xFFFF) ||
                (type == kSignedLong && side <= 0x7FFFFFFF);
    if (!fits) {
      type = kLong;
      Put(structure, tiff, entry + 2, 2, kLong);
    }
    Put(structure, tiff, entry + kValueField, static_cast<int>(TypeSize(type)), side);
  };
  set_side(layout.width_entry, width);
  set_side(layout.height_entry, height);
}

}  // namespace

bool UpdateExif(std::span<char> structure, uint32_t width, uint32_t height, bool upright) {
  std::string_view bytes(structure.data(), structure.size());
  Layout layout = ReadLayout(bytes);
  if (!layout.sound) return false;
  Tiff tiff;
  ReadHeader(bytes, tiff);
  if (layout.broken) {
    // Mended in a copy, which is read again: whole, or not at all.
    std::string mended(bytes);
    Mend(mended, tiff.big_endian, layout);
    layout = ReadLayout(mended);
    if (!layout.sound || layout.broken) return false;
    std::copy(mended.begin(), mended.end(), structure.begin());
  }
  // Each value is written in its entry's own type, in its place.
  if (upright && layout.orientation >= 1) {
    uint64_t entry = layout.orientation_entry;
    Put(structure, tiff, entry + kValueField,
        static_cast<int>(TypeSize(static_cast<uint16_t>(tiff.Get(entry + 2, 2)))), 1);
  }
  SetSides(structure, tiff, layout, width, height);
  if (!layout.thumbnail_directory.Empty()) {
    Put(structure, tiff, layout.next_ifd_field, 4, 0);
    Clear(structure, layout.cleared_directory);
    Clear(structure, layout.thumbnail);
  }
  return true;
}

bool SetExifSides(std::span<char> structure, uint32_t width, uint32_t height) {
  std::string_view bytes(structure.data(), structure.size());
  Layout layout = ReadLayout(bytes);
  if (!layout.sound || layout.broken) return false;
  Tiff tiff;
  ReadHeader(bytes, tiff);
  SetSides(structure, tiff, layout, width, height);
  return true;
}
