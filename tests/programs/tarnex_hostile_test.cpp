// Tarnex on damaged and hostile pictures, made here from good ones: each
// ends with a clear message and status 1, or gives a correct picture; none
// crashes, hangs, allocates what a tiny file claims, or touches its input.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "pictures.h"
#include "randompalette.h"
#include "run.h"
#include "tarnex.h"
#include "wine.h"
#include "casename.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
const std::string kLimit = "more than the limit of 268435456 pixels";
const std::string kByteLimit = "more than the limit of 1073741824 bytes";
const std::string kSideLimit = "a side longer than the limit of 1048576 pixels";

// The most that a run may cost: its peak resident size and its CPU time
// (user and system) above the program's start (StartSeconds).
struct Bound {
  long peak_kb;
  double cpu_seconds;
};

// A refusal that the header or a walk of the file can tell costs no more
// than the program's start (about 9 MB and a few ms).
constexpr Bound kAtOnce = {64 * 1024, 0.1};
// A JPEG's walk over tens of thousands of segments before it is refused,
// or over the most it may have before it is decoded: a few hundredths of a
// second (not the seconds of libjpeg's list of them).
constexpr Bound kSegmentWalk = {64 * 1024, 0.5};

// The sanitizers' own cost, measured on these rows (build-asan against
// build): a refusal at once takes 16 to 18 MB and up to 0.02 s against 8.5
// MB and 0.01 s, the RLE8 file of 34 MB 68 MB against 57 MB, the accepted
// PNG with 2 MB of compressed text 37 MB against 12 MB, each within 0.07 s.
// Twice the bound leaves those a margin of about two and still fails a run
// that does what the limits forbid.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kSanitizerCost = 2;
#else
constexpr int kSanitizerCost = 1;
#endif

// What the program's start costs on this machine: the least CPU time of
// three refusals of a file that is no picture. On a busy machine a run's CPU
// time still grows (cache and page-fault contention: a refusal measured 0.06
// s alone and up to 0.6 s with fifteen tests at once), so a bound is what a
// row may cost above the start, and a run over it is taken again, twice at
// most, keeping the least: real work costs the same each time, contention
// does not.
double StartSeconds(const TarnexFolders &folders) {
  static const double seconds = [&folders] {
    WriteFileBytes(folders.Work("start.png"), "no picture");
    double least = 1e9;
    for (int i = 0; i < 3; ++i) {
      least = std::min(least, folders.Tarnex({"-o", "start-out.png", "start.png"}).cpu_seconds);
    }
    fs::remove(folders.Work("start.png"));
    return least;
  }();
  return seconds;
}

double LeastCpuSeconds(const TarnexFolders &folders, const RunResult &first, const Args &args,
                       double bound) {
  double least = first.cpu_seconds;
  for (int i = 0; i < 2 && least > bound; ++i) {
    least = std::min(least, folders.Tarnex(args).cpu_seconds);
  }
  return least;
}

// The good pictures that the hostile ones are made from.
struct Sources {
  std::string jpeg, png, bmp, long_png;  // long_png: 23200 x 1
  std::string progressive_jpeg;
  std::string png16, long_png16;  // 16 bits per channel with alpha; 17000 x 1
  std::string bmp565, bmp555;     // 16-bit BMPs, each with a 40-byte info header
};

// A picture of FreeImage type type (16 bits per channel: one grey value in
// each), saved with flags.
std::string Made(FREE_IMAGE_TYPE type, FREE_IMAGE_FORMAT format, int width,
                 int height, int flags) {
  TempFolder folder;
  std::string path = folder / "picture";
  FIBITMAP *bitmap = FreeImage_AllocateT(type, width, height, 24);
  if (type == FIT_BITMAP) {
    FreeImage_Unload(bitmap);
    WritePatternPicture(path, FIF_PNG, width, height);
    bitmap = FreeImage_Load(FIF_PNG, path.c_str());
  }
  FreeImage_Save(format, bitmap, path.c_str(), flags);
  FreeImage_Unload(bitmap);
  return ReadFileBytes(path);
}

// The pattern as a 16-bit BMP of FreeImage's, 5-6-5 or 5-5-5.
std::string SixteenBitBmp(bool five_six_five) {
  TempFolder folder;
  std::string path = folder / "picture";
  WritePatternPicture(path, FIF_PNG, kWidth, kHeight);
  FIBITMAP *bitmap = FreeImage_Load(FIF_PNG, path.c_str());
  FIBITMAP *sixteen = five_six_five ? FreeImage_ConvertTo16Bits565(bitmap)
                                    : FreeImage_ConvertTo16Bits555(bitmap);
  FreeImage_Save(FIF_BMP, sixteen, path.c_str(), 0);
  FreeImage_Unload(sixteen);
  FreeImage_Unload(bitmap);
  return ReadFileBytes(path);
}

// A line of the pattern, width x 1 pixels, as a PNG.
std::string PngLine(int width) {
  TempFolder folder;
  std::string path = folder / "picture";
  WritePatternPicture(path, FIF_PNG, width, 1);
  return ReadFileBytes(path);
}

const Sources &Good() {
  static const Sources sources = [] {
    TempFolder folder;
    auto make = [&](FREE_IMAGE_FORMAT format, int width, int height) {
      std::string path = folder / "picture";
      WritePatternPicture(path, format, width, height);
      return ReadFileBytes(path);
    };
    return Sources{make(FIF_JPEG, kWidth, kHeight), make(FIF_PNG, kWidth, kHeight),
                   make(FIF_BMP, kWidth, kHeight), make(FIF_PNG, 23200, 1),
                   Made(FIT_BITMAP, FIF_JPEG, kWidth, kHeight, JPEG_PROGRESSIVE),
                   Made(FIT_RGBA16, FIF_PNG, kWidth, kHeight, 0),
                   Made(FIT_RGBA16, FIF_PNG, 17000, 1, 0),
                   SixteenBitBmp(true),
                   SixteenBitBmp(false)};
  }();
  return sources;
}

const std::string &GoodOf(FREE_IMAGE_FORMAT format) {
  return format == FIF_JPEG ? Good().jpeg : format == FIF_BMP ? Good().bmp : Good().png;
}

void PutBigEndian(std::string &bytes, size_t at, int size, uint32_t value) {
  for (int i = 0; i < size; i++) bytes[at + i] = char(value >> (8 * (size - 1 - i)));
}

void PutLittleEndian(std::string &bytes, size_t at, int size, uint32_t value) {
  for (int i = 0; i < size; i++) bytes[at + i] = char(value >> (8 * i));
}

// A JPEG whose frame header declares width x height.
std::string JpegOfSize(uint32_t width, uint32_t height,
                       const std::string &good = Good().jpeg) {
  std::string bytes = good;
  size_t frame = bytes.find(&good == &Good().jpeg ? "\xff\xc0" : "\xff\xc2");
  PutBigEndian(bytes, frame + 5, 2, height);
  PutBigEndian(bytes, frame + 7, 2, width);
  return bytes;
}

// A PNG whose header chunk declares width x height, with a valid checksum.
std::string PngOfSize(uint32_t width, uint32_t height,
                      const std::string &good = Good().png) {
  std::string bytes = good;
  PutBigEndian(bytes, 16, 4, width);
  PutBigEndian(bytes, 20, 4, height);
  PutBigEndian(bytes, 29, 4, PngCrc(bytes.substr(12, 17)));
  return bytes;
}

// The good PNG with chunks after its header chunk.
std::string PngWithChunks(const std::vector<std::string> &chunks) {
  std::string all;
  for (const std::string &chunk : chunks) all += chunk;
  return std::string(Good().png).insert(33, all);
}

// zlib's data for size bytes of one letter: about a thousandth of them.
std::string Deflated(size_t size) {
  std::string text(size, 'x');
  std::string data(size + size / 100 + 64, '\0');
  DWORD got = FreeImage_ZLibCompress(reinterpret_cast<BYTE *>(data.data()), DWORD(data.size()),
                                     reinterpret_cast<BYTE *>(text.data()), DWORD(size));
  data.resize(got);
  return data;
}

// The data of a zTXt chunk and of an iTXt chunk with its compression flag
// set, of a Comment whose text inflates to size bytes.
std::string CompressedText(size_t size) { return "Comment\0\0"s + Deflated(size); }
std::string CompressedInternationalText(size_t size) {
  return "Comment\0\1\0en\0\0"s + Deflated(size);
}

// The first size bytes of the file at path.
std::string FileStart(const std::string &path, size_t size) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(size, '\0');
  in.read(bytes.data(), std::streamsize(size));
  bytes.resize(size_t(in.gcount()));
  return bytes;
}

// A BMP whose info header declares width x height (negative: top-down).
std::string BmpOfSize(int32_t width, int32_t height) {
  std::string bytes = Good().bmp;
  PutLittleEndian(bytes, 18, 4, uint32_t(width));
  PutLittleEndian(bytes, 22, 4, uint32_t(height));
  return bytes;
}

// The good BMP stored top-down: rows in the other order, height negative.
std::string TopDownBmp() {
  std::string bytes = BmpOfSize(kWidth, -kHeight);
  size_t start = bytes[10] | size_t(uint8_t(bytes[11])) << 8;
  size_t row = (kWidth * 3 + 3) / 4 * 4;
  const std::string &good = Good().bmp;
  for (int y = 0; y < kHeight; y++) {
    bytes.replace(start + y * row, row, good, start + (kHeight - 1 - y) * row, row);
  }
  return bytes;
}

// A JPEG with a stray byte before its first scan, which libjpeg reports
// first ("extraneous bytes before marker"), then cut to a part of its scan.
std::string JpegWithAStrayByte(size_t kept_of_scan_thirds) {
  std::string bytes = Good().jpeg;
  size_t scan = bytes.find("\xff\xda");
  bytes.insert(scan, 1, '\0');
  return bytes.substr(0, scan + 1 + (bytes.size() - scan - 1) * kept_of_scan_thirds / 3);
}

// The good BMP with another field of its info header.
std::string BmpWith(size_t at, int size, uint32_t value) {
  std::string bytes = Good().bmp;
  PutLittleEndian(bytes, at, size, value);
  return bytes;
}

// The good BMP with the 124-byte info header of Windows 98 and later: the
// 40 bytes it has, then colour space fields left 0.
std::string V5Bmp() {
  std::string bytes = BmpWith(14, 4, 124);
  bytes.insert(54, 84, '\0');
  PutLittleEndian(bytes, 10, 4, 54 + 84);
  return bytes;
}

// The headers of an uncompressed BMP of 16384 x 16384 at bits per pixel
// (24 or 32), from bytes (the good BMP, or one with a later info header),
// whose file and image sizes the rows fill: the rest of the file, a hole
// (Case::file_size), holds them.
std::string LargeBmpHeaders(std::string bytes, uint32_t bits) {
  uint32_t offset = uint32_t(uint8_t(bytes[10])) | uint32_t(uint8_t(bytes[11])) << 8;
  uint32_t image = (16384 * bits + 31) / 32 * 4 * 16384;
  PutLittleEndian(bytes, 2, 4, offset + image);
  PutLittleEndian(bytes, 18, 4, 16384);
  PutLittleEndian(bytes, 22, 4, 16384);
  PutLittleEndian(bytes, 28, 2, bits);
  PutLittleEndian(bytes, 34, 4, image);
  return bytes.substr(0, offset);
}

// The good progressive JPEG with its last scan (a pass over the AC
// coefficients, whose data has no least size) cut to half, its end marker
// kept: the marker walk finds it whole, and only the decoder tells.
std::string ProgressiveJpegWithAShortLastScan() {
  std::string bytes = Good().progressive_jpeg;
  size_t scan = bytes.rfind("\xff\xda");
  size_t data = scan + 2 + (uint8_t(bytes[scan + 2]) << 8 | uint8_t(bytes[scan + 3]));
  size_t end = bytes.size() - 2;
  return bytes.substr(0, data + (end - data) / 2) + "\xff\xd9";
}

// An 8-bit or 4-bit BMP of width x height, compressed with RLE8 (1) or RLE4
// (2) into data, with a grey palette of 16 entries.
std::string RleBmp(int bits, int compression, int32_t width, int32_t height,
                   const std::string &data) {
  std::string bytes = Good().bmp.substr(0, 54);
  PutLittleEndian(bytes, 18, 4, uint32_t(width));
  PutLittleEndian(bytes, 22, 4, uint32_t(height));
  PutLittleEndian(bytes, 28, 2, uint32_t(bits));
  PutLittleEndian(bytes, 30, 4, uint32_t(compression));
  PutLittleEndian(bytes, 34, 4, uint32_t(data.size()));
  PutLittleEndian(bytes, 46, 4, 16);
  PutLittleEndian(bytes, 50, 4, 0);
  for (int i = 0; i < 16; i++) bytes += {char(i * 17), char(i * 17), char(i * 17), 0};
  PutLittleEndian(bytes, 10, 4, uint32_t(bytes.size()));
  bytes += data;
  PutLittleEndian(bytes, 2, 4, uint32_t(bytes.size()));
  return bytes;
}

// RLE data of records, each repeated count times, then the end of bitmap.
std::string RleData(const std::string &record, size_t count) {
  std::string data;
  data.reserve(record.size() * count + 2);
  for (size_t i = 0; i < count; i++) data += record;
  return data + std::string{0, 1};
}

// The V5 BMP as bit fields of bits per pixel with the red, green, blue and
// alpha masks: refused by its header alone, whatever the rows hold.
std::string MaskedBmp(uint32_t bits, std::array<uint32_t, 4> masks) {
  std::string bytes = V5Bmp();
  PutLittleEndian(bytes, 28, 2, bits);
  PutLittleEndian(bytes, 30, 4, 3);
  for (size_t i = 0; i < masks.size(); i++) PutLittleEndian(bytes, 54 + 4 * i, 4, masks[i]);
  return bytes;
}

// The good BMP with the 64-byte info header of OS/2 2.x, compressed by
// compression.
std::string Os2Version2Bmp(uint32_t compression) {
  std::string bytes = BmpWith(14, 4, 64);
  bytes.insert(54, 24, '\0');
  PutLittleEndian(bytes, 10, 4, 54 + 24);
  PutLittleEndian(bytes, 30, 4, compression);
  return bytes;
}

std::string Half(const std::string &bytes) { return bytes.substr(0, bytes.size() / 2); }

// The good JPEG with an EXIF block whose thumbnail is half a JPEG: its
// decoder's messages are no word on the picture.
std::string JpegWithACutThumbnail() {
  ExifBlock block(true);
  std::string thumbnail = Half(Good().jpeg);
  block.AddDirectory({{0x0112, 3, 1, block.Short(1)}}, 1);
  block.AddDirectory({{0x0103, 3, 1, block.Short(6)},
                      {0x0201, 4, 1, "", 2},
                      {0x0202, 4, 1, block.Long(uint32_t(thumbnail.size()))}});
  block.AddBytes(thumbnail);
  return WithApp1(Good().jpeg, block.Bytes());
}

// A JPEG segment: the marker, then the payload with its length before it.
std::string Segment(int code, const std::string &payload) {
  std::string bytes = {char(0xFF), char(code), 0, 0};
  PutBigEndian(bytes, 2, 2, uint32_t(payload.size() + 2));
  return bytes + payload;
}

// jpeg, a good JPEG with one segment (the encoder's JFIF marker), made to
// hold count segments: comments of 2 bytes (4-byte segments) after its
// start-of-image marker, or, with after_first_scan, before its second scan.
std::string JpegWithTinySegments(const std::string &jpeg, size_t count,
                                 bool after_first_scan = false) {
  std::string segments;
  for (size_t i = 1; i < count; i++) segments += Segment(0xFE, "ab");
  size_t at = 2;
  if (after_first_scan) at = jpeg.find("\xff\xda", jpeg.find("\xff\xda") + 2);
  return std::string(jpeg).insert(at, segments);
}

std::string SegmentLimit(const std::string &file, size_t count) {
  return "Input file " + file + " has " + std::to_string(count) +
         " APPn and COM segments, more than the limit of 1000 segments";
}

// A JPEG of frame marker code over width x height, its components sampled
// alike, whose scans each hold the given components (1 to 3) and spectral
// selection, each followed by its bytes of entropy-coded data. No decoder
// would read it; the marker walk reads all that the limits need.
struct JpegScan {
  int components, start, end;
  size_t data_bytes;
};
std::string JpegOf(int code, int width, int height, int components,
                   const std::vector<JpegScan> &scans) {
  std::string frame = {8, 0, 0, 0, 0, char(components)};
  PutBigEndian(frame, 1, 2, uint32_t(height));
  PutBigEndian(frame, 3, 2, uint32_t(width));
  for (int i = 1; i <= components; i++) frame += {char(i), 0x11, 0};
  std::string bytes = std::string("\xff\xd8") + Segment(code, frame);
  for (const JpegScan &scan : scans) {
    std::string header = {char(scan.components)};
    for (int i = 1; i <= scan.components; i++) header += {char(i), 0};
    header += {char(scan.start), char(scan.end), 0};
    bytes += Segment(0xDA, header) + std::string(scan.data_bytes, '\x55');
  }
  return bytes + "\xff\xd9";
}

// A progressive greyscale JPEG of side x side: its DC pass with the bit for
// each block that it needs, then as many AC passes of a few bytes, which
// may cover every block.
std::string ProgressiveJpegOf(int side, int ac_passes) {
  std::vector<JpegScan> scans = {{1, 0, 0, size_t(side / 8) * (side / 8) / 8}};
  scans.insert(scans.end(), ac_passes, {1, 1, 63, 16});
  return JpegOf(0xC2, side, side, 1, scans);
}

// A JPEG whose frame header hides behind FF 00 and two bytes that a walk
// could take for a segment's length reaching past the frame header; libjpeg
// skips the two bytes as stray ones and reads the frame.
std::string JpegWithAHiddenFrame() {
  std::string bytes = JpegOfSize(60000, 60000);
  size_t frame = bytes.find("\xff\xc0");
  size_t frame_end = frame + 2 + (uint8_t(bytes[frame + 2]) << 8 | uint8_t(bytes[frame + 3]));
  std::string hiding = {char(0xFF), 0, 0, 0};
  PutBigEndian(hiding, 2, 2, uint32_t(frame_end));
  return bytes.insert(2, hiding);
}

// A JPEG with a frame header of 60000 x 60000, then after its scan a
// second one of the picture's own size.
std::string JpegWithASecondFrame() {
  std::string bytes = JpegOfSize(60000, 60000);
  size_t frame = Good().jpeg.find("\xff\xc0");
  size_t length = uint8_t(bytes[frame + 2]) << 8 | uint8_t(bytes[frame + 3]);
  return bytes.insert(bytes.size() - 2, Good().jpeg.substr(frame, 2 + length));
}

std::string Garbage() {
  std::string bytes;
  for (int i = 0; i < 4000; i++) bytes += char(i * 37 % 251);
  return bytes;
}

// The refusal of an input, with its cause where Tarnex knows one.
std::string Opened(const std::string &file, const std::string &cause = "") {
  return "Couldn't open input file: " + file + (cause.empty() ? "" : " - " + cause);
}

std::string Unsupported(const std::string &file, const std::string &kind) {
  return Opened(file) + " - " + kind + " are not supported";
}

struct Case {
  const char *name;
  std::string file;  // the input, in the work folder
  std::function<std::string()> bytes;
  Args options;         // before "-o out.png"
  std::string message;  // empty: out.png is the pattern
  Bound bound = kAtOnce;
  // Larger: the file is bytes, then zeros up to this size, which take no
  // room on the disk (a hole).
  int64_t file_size = 0;
  // The file whose picture out.png must be; none: the good file of the
  // input's format.
  std::function<std::string()> reference = nullptr;
};

void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

class TarnexHostilePicture : public ::testing::TestWithParam<Case>, public TarnexFolders {};

TEST_P(TarnexHostilePicture, RefusedClearlyOrFixedCorrectly) {
  const Case &c = GetParam();
  std::string input = c.bytes();
  WriteFileBytes(Work(c.file), input);
  if (c.file_size > 0) fs::resize_file(Work(c.file), uintmax_t(c.file_size));
  Args args = c.options;
  args.insert(args.end(), {"-o", "out.png", c.file});
  RunResult run = Tarnex(args);

  std::set<std::string> files = Files();
  std::string now = c.file_size > 0 ? FileStart(Work(c.file), input.size())
                                    : ReadFileBytes(Work(c.file));
  EXPECT_TRUE(now == input) << "the input changed";
  if (c.file_size > 0) {
    EXPECT_EQ(fs::file_size(Work(c.file)), uintmax_t(c.file_size));
  }
  // The program's own figures; Tarnex.exe's under Wine would be Wine's.
  if (!TestingWindows()) {
    EXPECT_LE(run.peak_kb, c.bound.peak_kb * kSanitizerCost) << "peak resident KB";
    // The start is measured only for a run over the row's own bound: one
    // within it is within the larger bound too.
    double bound = c.bound.cpu_seconds * kSanitizerCost;
    if (run.cpu_seconds > bound) bound += StartSeconds(*this);
    EXPECT_LE(LeastCpuSeconds(*this, run, args, bound), bound) << "CPU seconds";
  }
  if (!c.message.empty()) {
    EXPECT_EQ(run.status, 1) << Output(run);
    EXPECT_EQ(run.err, Warning(c.message));
    EXPECT_EQ(files, std::set<std::string>{c.file}) << "nothing is saved";
    return;
  }
  EXPECT_EQ(run.status, 0) << Output(run);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(files, (std::set<std::string>{c.file, "out.png"}));
  // The pixels that the good file of the input's format gives: the pattern
  // itself for the lossless formats.
  TempFolder reference_folder;
  // By its content, which FreeImage tells without decoding it (its EXIF
  // reader, which the decoder runs, fails on some of these files).
  FREE_IMAGE_FORMAT format = FreeImage_GetFileType(Work(c.file).c_str());
  WriteFileBytes(reference_folder / "good", c.reference ? c.reference() : GoodOf(format));
  LoadedPicture reference(reference_folder / "good");
  LoadedPicture picture(Work("out.png"));
  ASSERT_EQ(picture.width(), kWidth);
  ASSERT_EQ(picture.height(), kHeight);
  for (int y = 0; y < kHeight; y++) {
    for (int x = 0; x < kWidth; x++) {
      ASSERT_EQ(picture.At(x, y), reference.At(x, y)) << x << ", " << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TarnexHostilePicture,
    ::testing::Values(
        Case{"EmptyJpeg", "e.jpg", [] { return std::string(); }, {}, Opened("e.jpg", "not a JPEG picture")},
        Case{"EmptyPng", "e.png", [] { return std::string(); }, {}, Opened("e.png", "not a PNG picture")},
        Case{"EmptyBmp", "e.bmp", [] { return std::string(); }, {}, Opened("e.bmp", "not a BMP picture")},
        Case{"GarbageJpeg", "g.jpg", Garbage, {}, Opened("g.jpg", "not a JPEG picture")},
        Case{"GarbagePng", "g.png", Garbage, {}, Opened("g.png", "not a PNG picture")},
        Case{"GarbageBmp", "g.bmp", Garbage, {}, Opened("g.bmp", "not a BMP picture")},
        Case{"HeaderCutJpeg",
             "h.jpg",
             [] { return Good().jpeg.substr(0, 20); },
             {},
             Opened("h.jpg", "cut short")},
        Case{"HeaderCutBmp",
             "h.bmp",
             [] { return Good().bmp.substr(0, 20); },
             {},
             Opened("h.bmp")},
        // Cut inside the compressed rows: the decoder would fill in grey.
        Case{"TruncatedJpeg",
             "t.jpg",
             [] {
               const std::string &good = Good().jpeg;
               size_t scan = good.find("\xff\xda");
               return good.substr(0, scan + (good.size() - scan) / 2);
             },
             {},
             Opened("t.jpg", "cut short")},
        Case{"TruncatedPng",
             "t.png",
             [] { return Half(Good().png); },
             {},
             Opened("t.png", "cut short")},
        // FreeImage itself would fill the missing rows with black.
        Case{"TruncatedBmp",
             "t.bmp",
             [] { return Half(Good().bmp); },
             {},
             Opened("t.bmp", "cut short")},
        Case{"BmpMissingItsLastByte",
             "m.bmp",
             [] { return Good().bmp.substr(0, Good().bmp.size() - 1); },
             {},
             Opened("m.bmp", "cut short")},
        Case{"BmpHeaderClaimsMoreRows",
             "l.bmp",
             [] { return BmpOfSize(kWidth, 100 * kHeight); },
             {},
             Opened("l.bmp", "cut short")},
        Case{"BmpRowsBeyondTheEnd",
             "o.bmp",
             [] {
               std::string bytes = Good().bmp;
               PutLittleEndian(bytes, 10, 4, 1000000);
               return bytes;
             },
             {},
             Opened("o.bmp", "cut short")},
        Case{"ZeroWidthJpeg",
             "z.jpg",
             [] { return JpegOfSize(0, kHeight); },
             {},
             Opened("z.jpg")},
        Case{"ZeroWidthPng",
             "z.png",
             [] { return PngOfSize(0, kHeight); },
             {},
             Opened("z.png")},
        Case{"ZeroHeightBmp",
             "z.bmp",
             [] { return BmpOfSize(kWidth, 0); },
             {},
             Opened("z.bmp")},
        // The ending chooses the decoder; the wrong one refuses the data.
        Case{"PngNamedJpg", "p.jpg", [] { return Good().png; }, {}, Opened("p.jpg", "not a JPEG picture")},
        Case{"JpegNamedPng", "j.png", [] { return Good().jpeg; }, {}, Opened("j.png", "not a PNG picture")},
        Case{"BmpNamedJpeg", "b.jpeg", [] { return Good().bmp; }, {}, Opened("b.jpeg", "not a JPEG picture")},
        // A tiny file that declares a huge picture is refused from its header.
        Case{"HugeJpeg",
             "huge.jpg",
             [] { return JpegOfSize(60000, 60000); },
             {},
             "Input file huge.jpg is 60000 x 60000 pixels, " + kLimit},
        Case{"HugePng",
             "huge.png",
             [] { return PngOfSize(60000, 60000); },
             {},
             "Input file huge.png is 60000 x 60000 pixels, " + kLimit},
        Case{"HugeBmp",
             "huge.bmp",
             [] { return BmpOfSize(60000, 60000); },
             {},
             "Input file huge.bmp is 60000 x 60000 pixels, " + kLimit},
        // A JPEG that would be decoded reduced counts as it is stored.
        Case{"HugeJpegResizedSmall",
             "huge.jpg",
             [] { return JpegOfSize(60000, 60000); },
             {"-w", "16"},
             "Input file huge.jpg is 60000 x 60000 pixels, " + kLimit},
        // The limits count the sides as the picture displays.
        Case{"HugeSidewaysJpeg",
             "hs.jpg",
             [] {
               ExifBlock block(false);
               block.AddDirectory({{0x0112, 3, 1, block.Short(6)}});
               return WithApp1(JpegOfSize(60000, 30000), block.Bytes());
             },
             {},
             "Input file hs.jpg is 30000 x 60000 pixels, " + kLimit},
        Case{"JustOverTheLimitPng",
             "over.png",
             [] { return PngOfSize(16385, 16384); },
             {},
             "Input file over.png is 16385 x 16384 pixels, " + kLimit},
        // Results are bounded the same way, before FreeImage makes them.
        Case{"ResizedTooLarge",
             "r.png",
             [] { return Good().png; },
             {"-wh", "100000", "100000"},
             "Resized picture is 100000 x 100000 pixels, " + kLimit},
        Case{"ResizedJustOverTheLimit",
             "r.png",
             [] { return Good().png; },
             {"-wh", "16385", "16384"},
             "Resized picture is 16385 x 16384 pixels, " + kLimit},
        Case{"WidthInProportionTooLarge",
             "r.png",
             [] { return Good().png; },
             {"-w", "2000000"},
             "Resized picture is 2000000 x 1500000 pixels, " + kLimit},
        // A 23200 x 1 line turned by 45 degrees needs a square of 16407.
        Case{"RotatedTooLarge",
             "line.png",
             [] { return Good().long_png; },
             {"-r", "45"},
             "Rotated picture is 16407 x 16407 pixels, " + kLimit},
        // A 23169 x 1 line by 45 degrees: a box of 16384 x 16384, within the
        // limit, but FreeImage makes it a pixel larger each way.
        Case{"RotatedJustOverTheLimit",
             "line.png",
             [] { return PngLine(23169); },
             {"-r", "45"},
             "Rotated picture is 16385 x 16385 pixels, " + kLimit},
        // A cut JPEG is refused whatever the decoder reported first.
        Case{"JpegCutAfterAStrayByte",
             "s.jpg",
             [] { return JpegWithAStrayByte(1); },
             {},
             Opened("s.jpg", "cut short")},
        Case{"ProgressiveJpegCut",
             "p.jpg",
             [] { return Half(Good().progressive_jpeg); },
             {},
             Opened("p.jpg", "cut short")},
        // Within the pixel limit, beyond the byte limit: 16 bits per channel,
        // or a progressive JPEG's whole-picture coefficients beside the
        // bitmap (4:2:0: 1.5 x 2 bytes per pixel).
        Case{"SixteenBitPngBeyondTheByteLimit",
             "big16.png",
             [] { return PngOfSize(16384, 16384, Good().png16); },
             {},
             "Input file big16.png needs 2147483648 bytes for 16384 x 16384 "
             "pixels at 64 bits per pixel, " + kByteLimit},
        Case{"ProgressiveJpegBeyondTheByteLimit",
             "bigp.jpg",
             [] { return JpegOfSize(16384, 16384, Good().progressive_jpeg); },
             {},
             "Input file bigp.jpg needs 1610612736 bytes for 16384 x 16384 "
             "pixels at 24 bits per pixel, " + kByteLimit},
        Case{"ProgressiveJpegBeyondTheByteLimitResizedSmall",
             "bigp.jpg",
             [] { return JpegOfSize(16384, 16384, Good().progressive_jpeg); },
             {"-h", "16"},
             "Input file bigp.jpg needs 1610612736 bytes for 16384 x 16384 "
             "pixels at 24 bits per pixel, " + kByteLimit},
        Case{"ResizedBeyondTheByteLimit",
             "r16.png",
             [] { return Good().png16; },
             {"-wh", "16384", "16384"},
             "Resized picture needs 2147508224 bytes for 16384 x 16384 pixels "
             "at 64 bits per pixel, " + kByteLimit},
        // The shears on the way to the result: 17000 x 12023 at 8 bytes.
        Case{"RotatedBeyondTheByteLimit",
             "l16.png",
             [] { return Good().long_png16; },
             {"-r", "45"},
             "Rotated picture needs 1635128000 bytes for 17000 x 12023 pixels "
             "at 64 bits per pixel, " + kByteLimit},
        // FreeImage_Rescale's work tables grow with each side.
        Case{"ResizedSideTooLong",
             "r.png",
             [] { return Good().png; },
             {"-wh", "268435456", "1"},
             "Resized picture is 268435456 x 1 pixels, " + kSideLimit},
        Case{"ResizedSideJustTooLong",
             "r.png",
             [] { return Good().png; },
             {"-wh", "100000000", "1"},
             "Resized picture is 100000000 x 1 pixels, " + kSideLimit},
        // Kinds of BMP that FreeImage never reads are named.
        Case{"JpegCompressedBmp", "j.bmp", [] { return BmpWith(30, 4, 4); }, {},
             Unsupported("j.bmp", "JPEG-compressed BMPs")},
        Case{"PngCompressedBmp", "p.bmp", [] { return BmpWith(30, 4, 5); }, {},
             Unsupported("p.bmp", "PNG-compressed BMPs")},
        // Bit fields with alpha are read at 16 and 32 bits only.
        Case{"AlphaBitFieldsBmp", "a.bmp", [] { return BmpWith(30, 4, 6); }, {},
             Unsupported("a.bmp", "BMPs with bit fields at 24 bits per pixel")},
        Case{"NonContiguousMasksBmp", "m.bmp",
             [] { return MaskedBmp(32, {0xF0F00000, 0xFF00, 0xFF, 0}); }, {},
             Unsupported("m.bmp", "BMPs with bit-field masks that are not contiguous")},
        Case{"OverlappingMasksBmp", "m.bmp",
             [] { return MaskedBmp(32, {0xFF0000, 0xFFFF00, 0xFF, 0}); }, {},
             Unsupported("m.bmp", "BMPs with overlapping bit-field masks")},
        Case{"AlphaMaskOverlappingBmp", "m.bmp",
             [] { return MaskedBmp(32, {0xFF0000, 0xFF00, 0xFF, 0xFF}); }, {},
             Unsupported("m.bmp", "BMPs with overlapping bit-field masks")},
        Case{"MasksWiderThanSixteenBitsBmp", "m.bmp",
             [] { return MaskedBmp(16, {0x1F0000, 0x7E0, 0x1F, 0}); }, {},
             Unsupported("m.bmp", "BMPs with bit-field masks wider than their pixels")},
        Case{"Os2HuffmanBmp", "o.bmp", [] { return Os2Version2Bmp(3); }, {},
             Unsupported("o.bmp", "OS/2 2.x BMPs with Huffman compression")},
        Case{"Os2Rle24Bmp", "o.bmp", [] { return Os2Version2Bmp(4); }, {},
             Unsupported("o.bmp", "OS/2 2.x BMPs with RLE24 compression")},
        // Impossible fields of a header that FreeImage would take.
        Case{"BmpOfTwoPlanes", "p.bmp", [] { return BmpWith(26, 2, 2); }, {},
             Unsupported("p.bmp", "BMPs of 2 planes")},
        Case{"SixtyFourBitBmp", "s.bmp", [] { return BmpWith(28, 2, 64); }, {},
             Unsupported("s.bmp", "BMPs of 64 bits per pixel")},
        Case{"NegativeWidthBmp", "n.bmp", [] { return BmpOfSize(-kWidth, kHeight); }, {},
             Unsupported("n.bmp", "BMPs of negative width")},
        Case{"UnknownBmpHeader", "u.bmp", [] { return BmpWith(14, 4, 20); }, {},
             Unsupported("u.bmp", "BMPs with a 20-byte info header")},
        // The header that later Windows versions write is read; cut inside
        // it, the file is no picture.
        Case{"BmpWithV5Header", "v.bmp", V5Bmp, {}, ""},
        Case{"V5BmpWithBytesAfterItsRows", "w.bmp",
             [] { return V5Bmp() + std::string(100000, 'x'); }, {}, ""},
        // The later headers hold a 16-bit picture's masks inside: read as
        // the same picture behind the 40-byte header (not from the masks).
        Case{"V5Bmp565", "v.bmp", [] { return BmpWithInfoHeader(Good().bmp565, 124, 3); }, {},
             "", kAtOnce, 0, [] { return Good().bmp565; }},
        Case{"V4Bmp555", "v.bmp", [] { return BmpWithInfoHeader(Good().bmp555, 108, 3); }, {},
             "", kAtOnce, 0, [] { return Good().bmp555; }},
        Case{"V5HeaderCutShort", "c.bmp", [] { return V5Bmp().substr(0, 100); }, {},
             Opened("c.bmp")},
        Case{"TruncatedV5Bmp", "t5.bmp", [] { return Half(V5Bmp()); }, {}, Opened("t5.bmp", "cut short")},
        // The marker walk reads the file as libjpeg does: stray bytes before
        // a marker are skipped, FF 00 among them; the first frame header is
        // the picture's and a second one is refused.
        Case{"JpegWithAHiddenFrameHeader", "hf.jpg", JpegWithAHiddenFrame, {},
             "Input file hf.jpg is 60000 x 60000 pixels, " + kLimit},
        Case{"JpegWithASecondFrameHeader", "sf.jpg", JpegWithASecondFrame, {},
             Opened("sf.jpg")},
        // Sides beyond libjpeg's own limit of 65500 are no picture it reads,
        // whatever Tarnex's limits say of them.
        Case{"JpegBeyondLibjpegsSides", "ls.jpg", [] { return JpegOfSize(65501, 65501); }, {},
             Opened("ls.jpg")},
        // A first scan with fewer components than the frame: the decoder
        // keeps every component's coefficients, 6 bytes per pixel at 4:4:4.
        Case{"JpegScanOfOneComponentOfThree", "oc.jpg",
             [] { return JpegOf(0xC0, 16384, 16384, 3, {{1, 0, 63, 1024}}); }, {},
             "Input file oc.jpg needs 2415919104 bytes for 16384 x 16384 pixels at 24 bits "
             "per pixel, " + kByteLimit},
        // A sequential scan has at least two bits for each block: the good
        // JPEG's scan, with its real tables, is no picture of 16384 x 16384,
        // which the decoder would work through and fill in with grey.
        Case{"JpegWithTooLittleData", "tl.jpg", [] { return JpegOfSize(16384, 16384); }, {},
             Opened("tl.jpg", "cut short")},
        Case{"ProgressiveJpegWithAShortLastScan", "ps.jpg", ProgressiveJpegWithAShortLastScan,
             {}, Opened("ps.jpg", "cut short")},
        // Many scans over a large picture cost time, whatever their bytes.
        Case{"JpegWithTooManyScans", "ms.jpg", [] { return ProgressiveJpegOf(16384, 1000); },
             {}, "Input file ms.jpg has 1001 scans, more than the limit of 100 scans"},
        Case{"JpegWithJustTooManyScans", "js.jpg", [] { return ProgressiveJpegOf(16384, 100); },
             {}, "Input file js.jpg has 101 scans, more than the limit of 100 scans"},
        Case{"JpegWithTooManySamplesOverItsScans", "mp.jpg",
             [] { return ProgressiveJpegOf(16384, 39); }, {},
             "Input file mp.jpg has 10737418240 samples to decode over its scans, more than "
             "the limit of 8589934592 samples"},
        // libjpeg's (and TurboJPEG's) list of the segments it saves costs
        // time that grows with the square of their number, wherever they
        // are, whatever their bytes: 80,000 of 4 bytes took 6.4 s.
        Case{"JpegWithManyTinySegments", "mt.jpg",
             [] { return JpegWithTinySegments(Good().jpeg, 80000); }, {},
             SegmentLimit("mt.jpg", 80000), kSegmentWalk},
        Case{"JpegWithJustTooManySegments", "jt.jpg",
             [] { return JpegWithTinySegments(Good().jpeg, 1001); }, {},
             SegmentLimit("jt.jpg", 1001), kSegmentWalk},
        Case{"JpegWithAsManySegmentsAsTheLimit", "as.jpg",
             [] { return JpegWithTinySegments(Good().jpeg, 1000); }, {}, "", kSegmentWalk},
        Case{"ProgressiveJpegWithManyTinySegmentsAfterItsFirstScan", "pt.jpg",
             [] { return JpegWithTinySegments(Good().progressive_jpeg, 80000, true); }, {},
             SegmentLimit("pt.jpg", 80000), kSegmentWalk},
        Case{"ProgressiveJpegWithJustTooManySegmentsAfterItsFirstScan", "pj.jpg",
             [] { return JpegWithTinySegments(Good().progressive_jpeg, 1001, true); }, {},
             SegmentLimit("pj.jpg", 1001), kSegmentWalk},
        Case{"ProgressiveJpegWithAsManySegmentsAsTheLimitAfterItsFirstScan", "pa.jpg",
             [] { return JpegWithTinySegments(Good().progressive_jpeg, 1000, true); }, {}, "",
             kSegmentWalk, 0, [] { return Good().progressive_jpeg; }},
        Case{"LosslessJpegWithManyTinySegments", "lt.jpg",
             [] { return JpegWithTinySegments(Good().jpeg, 80000); }, {"-lossless"},
             SegmentLimit("lt.jpg", 80000), kSegmentWalk},
        Case{"LosslessProgressiveJpegWithManyTinySegmentsAfterItsFirstScan", "lp.jpg",
             [] { return JpegWithTinySegments(Good().progressive_jpeg, 80000, true); },
             {"-lossless"}, SegmentLimit("lp.jpg", 80000), kSegmentWalk},
        // The headers tell how far the pixels may lie: beyond that nothing is
        // read: a file of 4 GB, all of it a hole but its header and pixels.
        Case{"BmpWithItsPixelsFarBeyondItsHeaders", "far.bmp",
             [] {
               std::string bytes = V5Bmp();
               PutLittleEndian(bytes, 10, 4, 4000000000u);
               return bytes.substr(0, 54 + 84);
             },
             {},
             Unsupported("far.bmp", "BMPs with more than 16777216 bytes between their headers "
                                    "and their pixels"),
             kAtOnce,
             4000000000 + kWidth * kHeight * 3},
        // What a BMP's decoding holds beside the bitmap counts: the file's
        // bytes, while Tarnex decodes it (32 bits) or FreeImage reads it
        // rewritten (a later info header). Each bitmap alone is within the
        // byte limit; the rows are all there, in a hole.
        Case{"ThirtyTwoBitBmpAtTheByteLimit", "big.bmp",
             [] { return LargeBmpHeaders(Good().bmp, 32); },
             {},
             "Input file big.bmp needs 2147483702 bytes for 16384 x 16384 pixels at 32 bits "
             "per pixel, " + kByteLimit,
             kAtOnce,
             54 + (int64_t{1} << 30)},
        Case{"RewrittenBmpBeyondTheByteLimit", "v5.bmp",
             [] { return LargeBmpHeaders(V5Bmp(), 24); },
             {},
             "Input file v5.bmp needs 1610612874 bytes for 16384 x 16384 pixels at 24 bits "
             "per pixel, " + kByteLimit,
             kAtOnce,
             138 + int64_t{49152} * 16384},
        Case{"BmpWithAnUnknownCompression", "c.bmp", [] { return BmpWith(30, 4, 7); }, {},
             Unsupported("c.bmp", "BMPs with compression 7")},
        // Millions of rows cost time out of proportion to their pixels.
        Case{"TallNarrowRle4Bmp", "tall.bmp",
             [] { return RleBmp(4, 2, 21, 8323085, RleData({char(0xFF), 0x11}, 100)); },
             {"-fh"},
             "Input file tall.bmp is 21 x 8323085 pixels, " + kSideLimit},
        // Deltas that skip rows far past the last one: counted without
        // overflowing. FreeImage decodes the 34 MB held rewritten into a
        // bitmap of 16 MB before the rows tell: those beside the start.
        Case{"Rle8BmpWithDeltasFarPastItsRows", "delta.bmp",
             [] { return RleBmp(8, 1, 16, 1000000, RleData({0, 2, 0, char(0xFF)}, 8500000)); },
             {},
             Opened("delta.bmp"),
             {kAtOnce.peak_kb + (34 + 16) * 1024, 0.5}},
        // The decoder reads and inflates every text chunk.
        Case{"PngWithTooMuchText", "text.png",
             [] {
               return PngWithChunks(std::vector<std::string>(
                   3, PngChunk("tEXt", "Comment\0"s + std::string(6 << 20, 'x'))));
             },
             {},
             "Input file text.png has 18874392 bytes of text chunks, more than the limit of "
             "16777216 bytes"},
        // 3.5 MB of compressed text that would inflate to 3.5 GB: inflated
        // to the limit and no further, before the decoder reads any of it.
        Case{"PngWithTooMuchCompressedText", "ztext.png",
             [] {
               return PngWithChunks(std::vector<std::string>(
                   500, PngChunk("zTXt", CompressedText(7 << 20))));
             },
             {},
             "Input file ztext.png has text chunks that inflate to more than the limit of "
             "16777216 bytes"},
        Case{"PngWithTooMuchCompressedInternationalText", "itext.png",
             [] {
               return PngWithChunks(std::vector<std::string>(
                   3, PngChunk("iTXt", CompressedInternationalText(7 << 20))));
             },
             {},
             "Input file itext.png has text chunks that inflate to more than the limit of "
             "16777216 bytes"},
        // A text chunk that runs past the end of the file is a file cut
        // short, whatever its length says.
        Case{"PngWithATextChunkLongerThanTheFile", "long.png",
             [] {
               std::string bytes = PngWithChunks({PngChunk("tEXt", "Comment\0x"s)});
               PutBigEndian(bytes, 33, 4, 0xFFFFFFF0);
               return bytes;
             },
             {},
             Opened("long.png")},
        Case{"PngCutInsideATextChunk", "cut.png",
             [] {
               return PngWithChunks({PngChunk("tEXt", "Comment\0"s + std::string(20 << 20, 'x'))})
                   .substr(0, 1 << 20);
             },
             {},
             Opened("cut.png")},
        Case{"PngCutInsideATextChunkAfterItsPixels", "end.png",
             [] {
               std::string bytes = Good().png;
               size_t end = bytes.size() - 12;  // the IEND chunk
               bytes.insert(end, PngChunk("tEXt", "Comment\0"s + std::string(20 << 20, 'x')));
               return bytes.substr(0, end + (1 << 20));
             },
             {},
             Opened("end.png", "cut short")},
        Case{"PngWithCompressedTextWithinTheLimit", "ctext.png",
             [] {
               return PngWithChunks({PngChunk("zTXt", CompressedText(1 << 20)),
                                     PngChunk("iTXt", CompressedInternationalText(1 << 20))});
             },
             {},
             ""},
        // Unusual but sound files still load.
        Case{"JpegWithAStrayByte", "w.jpg", [] { return JpegWithAStrayByte(3); }, {}, ""},
        Case{"JpegWithBytesAfterItsEnd",
             "a.jpg",
             [] { return Good().jpeg + "trailer"; },
             {},
             ""},
        Case{"JpegWithACutExifThumbnail", "c.jpg", JpegWithACutThumbnail, {}, ""},
        Case{"TopDownBmp", "d.bmp", TopDownBmp, {}, ""},
        Case{"BmpWithBytesAfterItsRows",
             "x.bmp",
             [] { return Good().bmp + "trailer"; },
             {},
             ""},
        Case{"PngWithCapitalEnding", "c.PNG", [] { return Good().png; }, {}, ""}),
    CaseName());

// A palette picture with transparency turned by an angle that is no quarter
// turn costs what the same picture in true colour costs to turn, and a
// mapping back to its palette whose lookup is bounded whatever the colours
// (README, Limits). A mapping that searched the palette for each new colour
// and kept every colour it met took 9 times the true-colour turn's time.
// The pictures are small here; bench/README.md has the figures of large
// ones.
class TarnexHostilePaletteTurn : public ::testing::TestWithParam<const char *>,
                                 public TarnexFolders {};

TEST_P(TarnexHostilePaletteTurn, CostsATrueColourTurnAndABoundedMapping) {
  constexpr int kSide = 500;
  // The lookup holds at most 16^4 cells, each a list of up to 256 entries:
  // 20 MB with the allocator's own. Under the sanitizers each list carries
  // a redzone and those it outgrew wait in the quarantine: 140 MB more than
  // the true-colour turn here, within 8 times the 20 MB. Filling the cells
  // costs about as much whatever the picture: measured, the palette turns
  // took 1.3 s in build/ (the true-colour ones 0.1 s), 3.0 s in build-asan/
  // and 0.3 s in build-release/, about half of the bounds below.
#if defined(__SANITIZE_ADDRESS__)
  constexpr long kLookupKb = 8 * 20 * 1024;
#else
  constexpr long kLookupKb = 20 * 1024;
#endif
  constexpr double kLookupSeconds = 3;
  FIBITMAP *palette = RandomPalettePicture(kSide);
  FIBITMAP *true_colour = FreeImage_ConvertTo32Bits(palette);
  FreeImage_Save(FIF_PNG, palette, Work("palette.png").c_str(), 0);
  FreeImage_Save(FIF_PNG, true_colour, Work("true.png").c_str(), 0);
  FreeImage_Unload(true_colour);
  FreeImage_Unload(palette);
  RunResult run = Tarnex({"-r", GetParam(), "-o", "out.png", "palette.png"});
  RunResult reference = Tarnex({"-r", GetParam(), "-o", "true-out.png", "true.png"});
  ASSERT_EQ(run.status, 0) << Output(run);
  ASSERT_EQ(reference.status, 0) << Output(reference);
  if (!TestingWindows()) {
    EXPECT_LE(run.peak_kb, reference.peak_kb + kLookupKb) << "peak resident KB";
    EXPECT_LE(run.cpu_seconds, 2 * reference.cpu_seconds + kLookupSeconds * kSanitizerCost)
        << "CPU seconds";
  }

  FIBITMAP *turned = FreeImage_Load(FIF_PNG, Work("out.png").c_str(), 0);
  ASSERT_NE(turned, nullptr);
  EXPECT_EQ(FreeImage_GetColorType(turned), FIC_PALETTE);
  EXPECT_EQ(FreeImage_GetBPP(turned), 8u);
  EXPECT_TRUE(FreeImage_IsTransparent(turned));
  EXPECT_GT(FreeImage_GetWidth(turned), unsigned(kSide));
  FreeImage_Unload(turned);
}

INSTANTIATE_TEST_SUITE_P(Angles, TarnexHostilePaletteTurn, ::testing::Values("45", "33"),
                         [](const ::testing::TestParamInfo<const char *> &angle) {
                           return std::string(angle.param) + "Degrees";
                         });

// EXIF and XMP blocks from which no orientation can be read: the picture is
// taken as stored, whatever the block would have turned it by.
std::vector<Case> MalformedMetadataCases() {
  std::vector<Case> cases;
  for (const MalformedMetadata &block : MalformedMetadataBlocks()) {
    std::vector<std::string> payloads = block.payloads;
    cases.push_back({block.name, "m.jpg", [payloads] { return WithApp1(Good().jpeg, payloads); },
                     {}, ""});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(MalformedMetadata, TarnexHostilePicture,
                         ::testing::ValuesIn(MalformedMetadataCases()), CaseName());

}  // namespace
