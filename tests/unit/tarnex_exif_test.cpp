// The EXIF reader over entries of every integer type, in both byte orders:
// which Orientation it reads, and how UpdateExif writes a value back into
// an entry of each type.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "casename.h"
#include "exif.h"
#include "orientation.h"

namespace {

constexpr uint16_t kByte = 1, kShort = 3, kLong = 4, kSignedByte = 6, kUndefined = 7,
                   kSignedShort = 8, kSignedLong = 9;

// A TIFF structure: IFD0 with an Orientation entry and the link to the Exif
// IFD, which holds PixelXDimension and PixelYDimension. The entries' value
// fields are given as 4 bytes, as they stand in the structure.
struct Tiff {
  bool big_endian;

  std::string Number(uint32_t value, int size) const {
    std::string bytes;
    for (int i = 0; i < size; i++) {
      int shift = 8 * (big_endian ? size - 1 - i : i);
      bytes += static_cast<char>(value >> shift);
    }
    return bytes;
  }
  // value in an entry of type and count, placed as TIFF places it.
  std::string Field(uint16_t type, uint32_t value) const {
    int size = type == kShort || type == kSignedShort ? 2
               : type == kLong || type == kSignedLong ? 4
                                                      : 1;
    std::string field = Number(value, size);
    field.resize(4, '\0');
    return field;
  }
  std::string Entry(uint16_t tag, uint16_t type, uint32_t count, const std::string &field) const {
    return Number(tag, 2) + Number(type, 2) + Number(count, 4) + field;
  }
  std::string Bytes(const std::string &orientation, const std::string &width,
                    const std::string &height) const {
    constexpr uint32_t kExifIfd = 8 + 2 + 2 * 12 + 4;
    return std::string(big_endian ? "MM" : "II") + Number(42, 2) + Number(8, 4) + Number(2, 2) +
           orientation + Entry(0x8769, kLong, 1, Number(kExifIfd, 4)) + Number(0, 4) +
           Number(2, 2) + width + height + Number(0, 4);
  }
};

// Offsets of the value fields in Tiff::Bytes.
constexpr size_t kOrientationType = 8 + 2 + 2, kOrientationField = 8 + 2 + 8;
constexpr size_t kWidthType = 38 + 2 + 2, kWidthField = 38 + 2 + 8;

struct OrientationRow {
  const char *name;
  uint16_t type;
  uint32_t count, value;
  int read;  // what ExifOrientation gives
};

void PrintTo(const OrientationRow &row, std::ostream *out) { *out << row.name; }

// Read where exiftool, ImageMagick and Pillow all read it; where one of
// them reads none (Pillow from BYTE and UNDEFINED) it is unknown.
const OrientationRow kOrientationRows[] = {
    {"Short", kShort, 1, 6, 6},
    {"Long", kLong, 1, 6, 6},
    {"SignedLong", kSignedLong, 1, 8, 8},
    {"SignedShort", kSignedShort, 1, 3, 3},
    {"SignedByte", kSignedByte, 1, 5, 5},
    {"Byte", kByte, 1, 6, kUnknownOrientation},
    {"Undefined", kUndefined, 1, 6, kUnknownOrientation},
    {"ShortOfTwoValues", kShort, 2, 6, kUnknownOrientation},
    {"NegativeSignedLong", kSignedLong, 1, uint32_t(-6), kUnknownOrientation},
    {"LongBeyondAShort", kLong, 1, 0x10006, kUnknownOrientation},
    {"SignedShortNine", kSignedShort, 1, 9, kUnknownOrientation},
};

class TarnexExifOrientation : public ::testing::TestWithParam<OrientationRow> {};

TEST_P(TarnexExifOrientation, IsReadAsViewersReadItAndWrittenInItsType) {
  const OrientationRow &row = GetParam();
  for (bool big_endian : {false, true}) {
    SCOPED_TRACE(big_endian ? "big-endian" : "little-endian");
    Tiff tiff{big_endian};
    std::string bytes =
        tiff.Bytes(tiff.Entry(0x0112, row.type, row.count, tiff.Field(row.type, row.value)),
                   tiff.Entry(0xA002, kShort, 1, tiff.Field(kShort, 10)),
                   tiff.Entry(0xA003, kShort, 1, tiff.Field(kShort, 20)));
    EXPECT_EQ(ExifOrientation(bytes), row.read);
    std::string updated = bytes;
    ASSERT_TRUE(UpdateExif(std::span<char>(updated), 10, 20, true));
    // 1 in the entry's own type and place; an orientation not read stays.
    std::string expected = bytes;
    if (row.read >= 1) expected.replace(kOrientationField, 4, tiff.Field(row.type, 1));
    EXPECT_EQ(updated, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Types, TarnexExifOrientation, ::testing::ValuesIn(kOrientationRows),
                         CaseName());

struct SideRow {
  const char *name;
  uint16_t type;
  uint32_t side;
  // 0: no side, and the entries are taken out of the Exif IFD (its count
  // 0, its link moved up, the bytes freed zeroed); the rest stays.
  uint16_t written_type;
};

void PrintTo(const SideRow &row, std::ostream *out) { *out << row.name; }

const SideRow kSideRows[] = {
    {"Short", kShort, 4000, kShort},
    {"Long", kLong, 4000, kLong},
    {"SignedLong", kSignedLong, 4000, kSignedLong},
    {"SignedLongOfALargeSide", kSignedLong, 1 << 20, kSignedLong},
    // A SHORT can't hold it: the entry becomes a LONG in its place.
    {"ShortBeyondItsRange", kShort, 70000, kLong},
    {"SignedShort", kSignedShort, 4000, 0},
    {"Byte", kByte, 200, 0},
};

class TarnexExifSides : public ::testing::TestWithParam<SideRow> {};

TEST_P(TarnexExifSides, AreWrittenInTheirEntrysType) {
  const SideRow &row = GetParam();
  for (bool big_endian : {false, true}) {
    SCOPED_TRACE(big_endian ? "big-endian" : "little-endian");
    Tiff tiff{big_endian};
    std::string bytes = tiff.Bytes(tiff.Entry(0x0112, kShort, 1, tiff.Field(kShort, 1)),
                                   tiff.Entry(0xA002, row.type, 1, tiff.Field(row.type, 1)),
                                   tiff.Entry(0xA003, row.type, 1, tiff.Field(row.type, 1)));
    std::string updated = bytes;
    ASSERT_TRUE(UpdateExif(std::span<char>(updated), row.side, 1, false));
    std::string expected = bytes;
    if (row.written_type != 0) {
      expected.replace(kWidthType, 2, tiff.Number(row.written_type, 2));
      expected.replace(kWidthField, 4, tiff.Field(row.written_type, row.side));
    } else {
      constexpr size_t kExifIfd = 38, kExifIfdSize = 2 + 2 * 12 + 4;
      expected.replace(kExifIfd, kExifIfdSize, tiff.Number(0, 2) + std::string(28, '\0'));
    }
    EXPECT_EQ(updated, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Types, TarnexExifSides, ::testing::ValuesIn(kSideRows), CaseName());

// A structure of IFD0 alone: its entries, the link to IFD1, then data.
// Offsets in the entries are the test's own; DataAt gives where the data
// begins behind a directory of that many entries.
constexpr uint32_t DataAt(uint32_t entries) { return 8 + 2 + 12 * entries + 4; }

std::string Ifd0(const Tiff &tiff, const std::vector<std::string> &entries, uint32_t ifd1,
                 const std::string &data, const std::string &magic = "") {
  std::string bytes = std::string(tiff.big_endian ? "MM" : "II") +
                      (magic.empty() ? tiff.Number(42, 2) : magic) + tiff.Number(8, 4) +
                      tiff.Number(static_cast<uint32_t>(entries.size()), 2);
  for (const std::string &entry : entries) bytes += entry;
  return bytes + tiff.Number(ifd1, 4) + data;
}

// Which structures the reader takes, and which it takes for malformed.
struct BlockRow {
  const char *name;
  std::string (*make)(const Tiff &tiff);
  int orientation;  // what ExifOrientation gives: kUnknownOrientation for a malformed one
};

void PrintTo(const BlockRow &row, std::ostream *out) { *out << row.name; }

std::string WithOrientation(const Tiff &tiff, const std::string &magic = "") {
  return Ifd0(tiff, {tiff.Entry(0x0112, kShort, 1, tiff.Field(kShort, 6))}, 0, "", magic);
}

constexpr uint16_t kIfd = 13;

const BlockRow kBlockRows[] = {
    {"Plain", [](const Tiff &t) { return WithOrientation(t); }, 6},
    {"NotTiffsNumber", [](const Tiff &t) { return WithOrientation(t, t.Number(43, 2)); },
     kUnknownOrientation},
    {"HeaderCut", [](const Tiff &t) { return WithOrientation(t).substr(0, 7); },
     kUnknownOrientation},
    {"DirectoryCountCut", [](const Tiff &t) { return WithOrientation(t).substr(0, 9); },
     kUnknownOrientation},
    // The Exif IFD's link as an IFD, which TIFF gives besides LONG.
    {"ExifIfdLinkAsIfd",
     [](const Tiff &t) {
       return Ifd0(t,
                   {t.Entry(0x0112, kShort, 1, t.Field(kShort, 6)),
                    t.Entry(0x8769, kIfd, 1, t.Number(DataAt(2), 4))},
                   0, t.Number(0, 2) + t.Number(0, 4));
     },
     6},
};

class TarnexExifBlocks : public ::testing::TestWithParam<BlockRow> {};

TEST_P(TarnexExifBlocks, AreTakenOrRefusedWhole) {
  const BlockRow &row = GetParam();
  for (bool big_endian : {false, true}) {
    SCOPED_TRACE(big_endian ? "big-endian" : "little-endian");
    Tiff tiff{big_endian};
    std::string bytes = row.make(tiff);
    // In a buffer of its own size, so that the sanitizers see a read past
    // its end (a string's buffer goes on behind it).
    std::vector<char> exact(bytes.begin(), bytes.end());
    EXPECT_EQ(ExifOrientation({exact.data(), exact.size()}), row.orientation);
    EXPECT_EQ(UpdateExif(exact, 10, 20, true), row.orientation != kUnknownOrientation);
    if (row.orientation == kUnknownOrientation) {
      EXPECT_EQ(std::string(exact.begin(), exact.end()), bytes);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Blocks, TarnexExifBlocks, ::testing::ValuesIn(kBlockRows), CaseName());

// The identifier before the structure is "Exif" and two NULs exactly.
TEST(TarnexExif, StructureOnlyBehindTheIdentifier) {
  std::string structure = WithOrientation(Tiff{false});
  EXPECT_EQ(ExifStructureOf(std::string(kExifSignature) + structure), structure);
  EXPECT_EQ(ExifStructureOf(std::string("Exig\0\0", 6) + structure), "");
  EXPECT_EQ(ExifStructureOf(std::string("Exif\0", 5)), "");
}

// Without upright, the orientation stays as it was.
TEST(TarnexExif, OrientationStaysWhenThePictureIsNotStoodUpright) {
  std::string bytes = WithOrientation(Tiff{false});
  std::string updated = bytes;
  ASSERT_TRUE(UpdateExif(std::span<char>(updated), 10, 20, false));
  EXPECT_EQ(updated, bytes);
  ASSERT_TRUE(UpdateExif(std::span<char>(updated), 10, 20, true));
  EXPECT_EQ(ExifOrientation(updated), 1);
}

// IFD0's DateTime: an ASCII entry, its text held in the entry (4 bytes at
// most) or at its offset, within the structure.
struct DateRow {
  const char *name;
  uint16_t type;
  uint32_t count;
  bool held;         // the text in the entry's value field
  uint32_t shift;    // added to the text's offset
  const char *read;  // what ExifDateTime gives
};

void PrintTo(const DateRow &row, std::ostream *out) { *out << row.name; }

const DateRow kDateRows[] = {
    {"AtItsOffset", 2, 20, false, 0, "2026:12:21 10:11:12"},
    {"HeldInTheEntry", 2, 4, true, 0, "abc"},
    {"NotAscii", 7, 20, false, 0, ""},
    {"PastTheEnd", 2, 20, false, 1, ""},
    {"CountPastTheEnd", 2, 21, false, 0, ""},
};

class TarnexExifDateTime : public ::testing::TestWithParam<DateRow> {};

TEST_P(TarnexExifDateTime, IsReadWhereItLies) {
  const DateRow &row = GetParam();
  for (bool big_endian : {false, true}) {
    SCOPED_TRACE(big_endian ? "big-endian" : "little-endian");
    Tiff tiff{big_endian};
    std::string text =
        row.held ? std::string("abc\0", 4) : std::string("2026:12:21 10:11:12\0", 20);
    std::string field = row.held ? text : tiff.Number(DataAt(1) + row.shift, 4);
    std::string bytes =
        Ifd0(tiff, {tiff.Entry(0x0132, row.type, row.count, field)}, 0, row.held ? "" : text);
    EXPECT_EQ(ExifDateTime(bytes), row.read);
  }
}

INSTANTIATE_TEST_SUITE_P(Entries, TarnexExifDateTime, ::testing::ValuesIn(kDateRows), CaseName());

// The thumbnail (IFD1) goes: IFD0's link to it is cut, and its directory
// and its JPEG data are zeroed where nothing else refers to them.
struct ThumbnailRow {
  const char *name;
  uint16_t offset_type, length_type;
  bool two_offsets;
  uint32_t data_shift;  // added to the data's offset
  // IFD0's second entry, given the data's offset: one that refers to
  // something (or may), or another that refers to nothing.
  std::string (*other)(const Tiff &tiff, uint32_t data);
  bool directory_cleared, data_cleared;
};

void PrintTo(const ThumbnailRow &row, std::ostream *out) { *out << row.name; }

std::string Artist(const Tiff &tiff, uint32_t) {
  return tiff.Entry(0x013B, 2, 4, std::string("abc\0", 4));
}

const ThumbnailRow kThumbnailRows[] = {
    {"Cleared", kLong, kLong, false, 0, Artist, true, true},
    // A LONG whose value is the data's offset refers to nothing: its value
    // is held in the entry.
    {"HeldValueLikeTheOffset", kLong, kLong, false, 0,
     [](const Tiff &t, uint32_t data) { return t.Entry(0x9999, kLong, 1, t.Number(data, 4)); },
     true, true},
    {"OffsetAsShort", kShort, kLong, false, 0, Artist, true, false},
    {"LengthAsShort", kLong, kShort, false, 0, Artist, true, false},
    {"TwoOffsets", kLong, kLong, true, 0, Artist, true, false},
    {"DataPastTheEnd", kLong, kLong, false, 1, Artist, true, false},
    // An entry of a type TIFF does not define may refer to anything.
    {"UnknownType", kLong, kLong, false, 0,
     [](const Tiff &t, uint32_t) { return t.Entry(0x9999, 99, 1, t.Number(0, 4)); }, false, false},
    // So may a GPS directory that can't be read.
    {"GpsDirectoryPastTheEnd", kLong, kLong, false, 0,
     [](const Tiff &t, uint32_t) { return t.Entry(0x8825, kLong, 1, t.Number(4000, 4)); }, false,
     false},
    // A value in IFD1's directory: the directory stays.
    {"ValueInTheDirectory", kLong, kLong, false, 0,
     [](const Tiff &t, uint32_t) { return t.Entry(0x013B, 2, 8, t.Number(DataAt(2) + 2, 4)); },
     false, true},
    // A value in the data: the data stays.
    {"ValueInTheData", kLong, kLong, false, 0,
     [](const Tiff &t, uint32_t data) { return t.Entry(0x013B, 2, 8, t.Number(data, 4)); }, true,
     false},
};

class TarnexExifThumbnail : public ::testing::TestWithParam<ThumbnailRow> {};

TEST_P(TarnexExifThumbnail, IsUnlinkedAndZeroedWhereNothingReferstoIt) {
  const ThumbnailRow &row = GetParam();
  for (bool big_endian : {false, true}) {
    SCOPED_TRACE(big_endian ? "big-endian" : "little-endian");
    Tiff t{big_endian};
    const uint32_t ifd1 = DataAt(2);
    const uint32_t entries = row.two_offsets ? 3 : 2;
    const uint32_t data = ifd1 + 2 + 12 * entries + 4;
    const std::string thumbnail = "\xFF\xD8 thumbnail \xFF\xD9";
    const auto length = static_cast<uint32_t>(thumbnail.size());
    std::string offset =
        t.Entry(0x0201, row.offset_type, 1, t.Field(row.offset_type, data + row.data_shift));
    std::string directory = t.Number(entries, 2) + offset;
    if (row.two_offsets) directory += offset;
    directory +=
        t.Entry(0x0202, row.length_type, 1, t.Field(row.length_type, length)) + t.Number(0, 4);
    std::string bytes =
        Ifd0(t, {t.Entry(0x0112, kShort, 1, t.Field(kShort, 6)), row.other(t, data)}, ifd1,
             directory + thumbnail);
    ASSERT_EQ(bytes.size(), data + length);
    std::string updated = bytes;
    ASSERT_TRUE(UpdateExif(std::span<char>(updated), 10, 20, false));
    std::string expected = bytes;
    expected.replace(ifd1 - 4, 4, 4, '\0');
    if (row.directory_cleared) expected.replace(ifd1, directory.size(), directory.size(), '\0');
    if (row.data_cleared) expected.replace(data, length, length, '\0');
    EXPECT_EQ(updated, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, TarnexExifThumbnail, ::testing::ValuesIn(kThumbnailRows),
                         CaseName());

}  // namespace
