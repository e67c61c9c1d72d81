// The EXIF reader over entries of every integer type, in both byte orders:
// which Orientation it reads, and how UpdateExif writes a value back into
// an entry of each type.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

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

}  // namespace
