// Photos as cameras and phones store them: the pixels sideways or mirrored,
// and a tag that tells viewers how to turn them. Tarnex works on the picture
// as it displays: every result is checked by how it displays (its own tag
// applied), against the same operation on the upright picture. exiftool
// reads what the results say of themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "pictures.h"
#include "run.h"
#include "tarnex.h"
#include "casename.h"

namespace {

constexpr char kExifTool[] = "/usr/bin/exiftool";
constexpr char kImageMagick[] = "/usr/bin/convert";

// The upright picture: odd sides, ramps that JPEG keeps closely, and no
// symmetry, so that each of the eight orientations stores it otherwise.
constexpr int kWidth = 37;
constexpr int kHeight = 23;

// A JPEG result may differ from the picture expected (the mean over pixels
// and channels, of 255) by what the expected picture loses in a JPEG of
// FreeImage's at quality 100, and one level more.
constexpr double kJpegMargin = 1;

struct BitmapRelease {
  void operator()(FIBITMAP *bitmap) const {
    if (bitmap != nullptr) FreeImage_Unload(bitmap);
  }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapRelease>;

// A 24-bit picture, rows from the top.
struct Picture {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;
  Rgb At(int x, int y) const { return pixels[size_t(y) * width + x]; }
  Rgb &At(int x, int y) { return pixels[size_t(y) * width + x]; }
};

Picture FromBitmap(FIBITMAP *bitmap) {
  if (bitmap == nullptr) throw std::runtime_error("no picture");
  Bitmap rgb(FreeImage_ConvertTo24Bits(bitmap));
  Picture picture{int(FreeImage_GetWidth(rgb.get())), int(FreeImage_GetHeight(rgb.get())), {}};
  picture.pixels.resize(size_t(picture.width) * picture.height);
  for (int y = 0; y < picture.height; y++) {
    const BYTE *line = FreeImage_GetScanLine(rgb.get(), picture.height - 1 - y);
    for (int x = 0; x < picture.width; x++) {
      const BYTE *p = line + 3 * x;
      picture.At(x, y) = Rgb(p[FI_RGBA_RED]) << 16 | Rgb(p[FI_RGBA_GREEN]) << 8 | p[FI_RGBA_BLUE];
    }
  }
  return picture;
}

Bitmap ToBitmap(const Picture &picture) {
  Bitmap bitmap(FreeImage_Allocate(picture.width, picture.height, 24));
  for (int y = 0; y < picture.height; y++) {
    BYTE *line = FreeImage_GetScanLine(bitmap.get(), picture.height - 1 - y);
    for (int x = 0; x < picture.width; x++) {
      Rgb c = picture.At(x, y);
      line[3 * x + FI_RGBA_RED] = BYTE(c >> 16);
      line[3 * x + FI_RGBA_GREEN] = BYTE(c >> 8);
      line[3 * x + FI_RGBA_BLUE] = BYTE(c);
    }
  }
  return bitmap;
}

Picture Load(const std::string &path) {
  FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.c_str());
  Bitmap bitmap(format == FIF_UNKNOWN ? nullptr : FreeImage_Load(format, path.c_str(), DecodeFlags(format)));
  return FromBitmap(bitmap.get());
}

void SaveJpeg(const Picture &picture, const std::string &path) {
  if (!FreeImage_Save(FIF_JPEG, ToBitmap(picture).get(), path.c_str(), 100)) {
    throw std::runtime_error("cannot write " + path);
  }
}

// A width x height picture whose pixel (x, y) is source's pixel at from(x, y).
Picture Moved(const Picture &source, int width, int height,
              const std::function<std::pair<int, int>(int, int)> &from) {
  Picture moved{width, height, std::vector<Rgb>(size_t(width) * height)};
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      auto [fx, fy] = from(x, y);
      moved.At(x, y) = source.At(fx, fy);
    }
  }
  return moved;
}

// ---------------------------------------------------------------- the eight

// Where the displayed pixel (x, y) lies in a picture stored w x h in
// orientation: the EXIF definitions, 1 to 8.
std::pair<int, int> StoredPlace(int orientation, int x, int y, int w, int h) {
  switch (orientation) {
    case 2:
      return {w - 1 - x, y};  // mirrored left to right
    case 3:
      return {w - 1 - x, h - 1 - y};  // turned half round
    case 4:
      return {x, h - 1 - y};  // mirrored top to bottom
    case 5:
      return {y, x};  // transposed
    case 6:
      return {y, h - 1 - x};  // to be turned clockwise
    case 7:
      return {w - 1 - y, h - 1 - x};  // transversed
    case 8:
      return {w - 1 - y, x};  // to be turned anticlockwise
    default:
      return {x, y};
  }
}

bool Sideways(int orientation) { return orientation >= 5; }

// How a picture stored in orientation displays.
Picture Displayed(const Picture &stored, int orientation) {
  bool sideways = Sideways(orientation);
  return Moved(
      stored, sideways ? stored.height : stored.width, sideways ? stored.width : stored.height,
      [&](int x, int y) { return StoredPlace(orientation, x, y, stored.width, stored.height); });
}

// How upright is stored in orientation, so that it displays as upright.
Picture Stored(const Picture &upright, int orientation) {
  bool sideways = Sideways(orientation);
  Picture stored{
      sideways ? upright.height : upright.width, sideways ? upright.width : upright.height, {}};
  stored.pixels.resize(upright.pixels.size());
  for (int y = 0; y < upright.height; y++) {
    for (int x = 0; x < upright.width; x++) {
      auto [sx, sy] = StoredPlace(orientation, x, y, stored.width, stored.height);
      stored.At(sx, sy) = upright.At(x, y);
    }
  }
  return stored;
}

Picture Upright() {
  Picture picture{kWidth, kHeight, {}};
  for (int y = 0; y < kHeight; y++) {
    for (int x = 0; x < kWidth; x++) {
      Rgb red = Rgb(x * 255 / (kWidth - 1));
      Rgb green = Rgb(y * 255 / (kHeight - 1));
      Rgb blue = Rgb((x + 2 * y) * 255 / (kWidth - 1 + 2 * (kHeight - 1)));
      picture.pixels.push_back(red << 16 | green << 8 | blue);
    }
  }
  return picture;
}

// ---------------------------------------------------------------- readers

RunResult RunChecked(const std::string &program, const Args &args) {
  RunResult run = RunProgram(program, args, {});
  if (run.status != 0) throw std::runtime_error(program + ": " + run.err);
  return run;
}

// exiftool's reading of tags (such as "IFD0:Orientation") in files, by
// file: numbers as they stand, "-" for a tag that a file lacks.
std::map<std::string, std::vector<std::string>> ExifTool(const std::vector<std::string> &tags,
                                                         const std::vector<std::string> &files) {
  Args args{"-T", "-f", "-n", "-FileName"};
  for (const std::string &tag : tags) args.push_back("-" + tag);
  args.insert(args.end(), files.begin(), files.end());
  std::istringstream lines(RunChecked(kExifTool, args).out);
  std::map<std::string, std::vector<std::string>> read;
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> values;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, '\t');) values.push_back(field);
    std::string name = values.at(0);
    read[name] = std::vector<std::string>(values.begin() + 1, values.end());
  }
  return read;
}

// The mean difference of the channels, of 255, and the first pixel that
// differs.
double MeanError(const Picture &actual, const Picture &expected, std::string *first = nullptr) {
  double total = 0;
  for (int y = 0; y < actual.height; y++) {
    for (int x = 0; x < actual.width; x++) {
      for (int shift : {16, 8, 0}) {
        int a = int(actual.At(x, y) >> shift & 0xFF), e = int(expected.At(x, y) >> shift & 0xFF);
        total += std::abs(a - e);
        if (a != e && first != nullptr && first->empty()) {
          // Through a stream: GCC 12 at -O2 and above takes the insertions
          // and assignments of strings built here for overlapping copies
          // (a false -Wrestrict).
          std::ostringstream text;
          text << "(" << x << ", " << y << ") is " << actual.At(x, y) << ", expected "
               << expected.At(x, y);
          *first = text.str();
        }
      }
    }
  }
  return total / (3.0 * actual.width * actual.height);
}

Picture ThroughJpeg(const Picture &picture) {
  FIMEMORY *memory = FreeImage_OpenMemory();
  FreeImage_SaveToMemory(FIF_JPEG, ToBitmap(picture).get(), memory, 100);
  FreeImage_SeekMemory(memory, 0, SEEK_SET);
  Bitmap back(FreeImage_LoadFromMemory(FIF_JPEG, memory, JPEG_ACCURATE));
  FreeImage_CloseMemory(memory);
  return FromBitmap(back.get());
}

// A result as it displays against the picture expected: a JPEG within what
// a JPEG of the expected picture loses (and a level more), any other
// exactly.
void ExpectShows(const Picture &displayed, const Picture &expected, bool jpeg) {
  ASSERT_EQ(displayed.width, expected.width);
  ASSERT_EQ(displayed.height, expected.height);
  std::string first;
  double error = MeanError(displayed, expected, &first);
  if (jpeg) {
    EXPECT_LE(error, MeanError(ThroughJpeg(expected), expected) + kJpegMargin) << first;
  } else {
    EXPECT_EQ(error, 0) << first;
  }
}

// ---------------------------------------------------------------- inputs

enum class Tags { kExif, kXmp, kExifAndXmp, kExifWithoutOrientation, kXmpAttribute };

struct Input {
  const char *name;
  int orientation;
  Tags tags;
  // The form of the XMP packet written by hand (kXmpAttribute): UTF-8,
  // UTF-16 or UTF-32 (a code unit of 1, 2 or 4 bytes), with a byte order
  // mark or none.
  int unit = 1;
  bool big_endian = false;
  bool mark = false;
};

void PrintTo(const Input &input, std::ostream *out) { *out << input.name; }

bool HasExif(const Input &input) {
  return input.tags != Tags::kXmp && input.tags != Tags::kXmpAttribute;
}
bool HasExifOrientation(const Input &input) {
  return HasExif(input) && input.tags != Tags::kExifWithoutOrientation;
}
bool HasXmp(const Input &input) {
  return input.tags == Tags::kXmp || input.tags == Tags::kExifAndXmp ||
         input.tags == Tags::kXmpAttribute;
}

const Input kInputs[] = {
    {"Exif1", 1, Tags::kExif},
    {"Exif2", 2, Tags::kExif},
    {"Exif3", 3, Tags::kExif},
    {"Exif4", 4, Tags::kExif},
    {"Exif5", 5, Tags::kExif},
    {"Exif6", 6, Tags::kExif},
    {"Exif7", 7, Tags::kExif},
    {"Exif8", 8, Tags::kExif},
    // XMP's tiff:Orientation counts where there is no EXIF orientation.
    {"Xmp6", 6, Tags::kXmp},
    {"XmpAttribute5", 5, Tags::kXmpAttribute},
    {"ExifAndXmp8", 8, Tags::kExifAndXmp},
    // Each form of packet that XMP allows.
    {"XmpUtf8Mark6", 6, Tags::kXmpAttribute, 1, false, true},
    {"XmpUtf16BigEndian6", 6, Tags::kXmpAttribute, 2, true},
    {"XmpUtf16LittleEndian7", 7, Tags::kXmpAttribute, 2, false},
    {"XmpUtf16BigEndianMark5", 5, Tags::kXmpAttribute, 2, true, true},
    {"XmpUtf16LittleEndianMark3", 3, Tags::kXmpAttribute, 2, false, true},
    {"XmpUtf32BigEndian8", 8, Tags::kXmpAttribute, 4, true},
    {"XmpUtf32LittleEndianMark6", 6, Tags::kXmpAttribute, 4, false, true},
    // EXIF without the tag: the picture is neither turned nor given one.
    {"ExifWithoutOrientation", 1, Tags::kExifWithoutOrientation},
};

// An ASCII packet in the input's form.
std::string InForm(const std::string &packet, const Input &input) {
  std::string bytes;
  auto put = [&](uint32_t code) {
    for (int i = 0; i < input.unit; i++) {
      int shift = 8 * (input.big_endian ? input.unit - 1 - i : i);
      bytes += static_cast<char>(code >> shift);
    }
  };
  if (input.mark && input.unit == 1) bytes += "\xEF\xBB\xBF";
  if (input.mark && input.unit > 1) put(0xFEFF);
  for (char c : packet) put(static_cast<unsigned char>(c));
  return bytes;
}

// Writes the upright picture stored in the input's orientation to path,
// with its tags written by exiftool (the EXIF ones with a thumbnail of the
// stored picture and the stored sides) or, for the attribute form of XMP,
// by hand. Returns the stored picture as FreeImage decodes it.
Picture WriteInput(const Input &input, const std::string &path, const TarnexFolders &folders) {
  Picture stored = Stored(Upright(), input.orientation);
  std::string plain = folders.Work("plain.jpg");
  SaveJpeg(stored, plain);
  if (input.tags == Tags::kXmpAttribute) {
    std::string packet =
        XmpPacket("tiff:Orientation=\"" + std::to_string(input.orientation) + "\"");
    WriteFileBytes(path, WithApp1(ReadFileBytes(plain), kXmpSignature + InForm(packet, input)));
    return Load(path);
  }
  Args args{"-q", "-n", "-o", path};
  if (HasExif(input)) {
    std::string thumbnail = folders.Work("thumbnail.jpg");
    Bitmap small(
        FreeImage_Rescale(ToBitmap(stored).get(), stored.width / 4, stored.height / 4, FILTER_BOX));
    FreeImage_Save(FIF_JPEG, small.get(), thumbnail.c_str(), 90);
    args.insert(args.end(), {"-ExifIFD:ExifImageWidth=" + std::to_string(stored.width),
                             "-ExifIFD:ExifImageHeight=" + std::to_string(stored.height),
                             "-ThumbnailImage<=" + thumbnail});
  }
  if (HasExifOrientation(input)) {
    args.push_back("-IFD0:Orientation=" + std::to_string(input.orientation));
  }
  if (HasXmp(input)) args.push_back("-XMP-tiff:Orientation=" + std::to_string(input.orientation));
  args.push_back(plain);
  RunChecked(kExifTool, args);
  return Load(path);
}

// ---------------------------------------------------------------- operations

struct Operation {
  const char *name;
  Args options;
  std::function<Picture(const Picture &)> apply;
  bool changes = true;  // the pixels are no longer those of the input
};

constexpr int kCropLeft = 3, kCropTop = 2, kCropWidth = 12, kCropHeight = 9;
constexpr int kResizedWidth = 20;

Picture ByFreeImage(const Picture &picture, const std::function<FIBITMAP *(FIBITMAP *)> &make) {
  Bitmap made(make(ToBitmap(picture).get()));
  return FromBitmap(made.get());
}

const Operation kOperations[] = {
    {"none", {}, [](const Picture &p) { return p; }, false},
    // Counter-clockwise, as the picture displays.
    {"rotate90",
     {"-r", "90"},
     [](const Picture &p) {
       return Moved(p, p.height, p.width, [&](int x, int y) {
         return std::pair{p.width - 1 - y, x};
       });
     }},
    {"rotate180",
     {"-r", "180"},
     [](const Picture &p) {
       return Moved(p, p.width, p.height, [&](int x, int y) {
         return std::pair{p.width - 1 - x, p.height - 1 - y};
       });
     }},
    {"rotate33",
     {"-r", "33"},
     [](const Picture &p) {
       return ByFreeImage(p, [](FIBITMAP *b) { return FreeImage_Rotate(b, 33, nullptr); });
     }},
    {"flipHorizontally",
     {"-fh"},
     [](const Picture &p) {
       return Moved(p, p.width, p.height, [&](int x, int y) {
         return std::pair{p.width - 1 - x, y};
       });
     }},
    {"flipVertically",
     {"-fv"},
     [](const Picture &p) {
       return Moved(p, p.width, p.height, [&](int x, int y) {
         return std::pair{x, p.height - 1 - y};
       });
     }},
    // The rectangle's corner is the displayed top left.
    {"crop",
     {"-c", std::to_string(kCropLeft), std::to_string(kCropTop), std::to_string(kCropWidth),
      std::to_string(kCropHeight)},
     [](const Picture &p) {
       return Moved(p, kCropWidth, kCropHeight, [](int x, int y) {
         return std::pair{x + kCropLeft, y + kCropTop};
       });
     }},
    // Against the displayed width.
    {"width",
     {"-w", std::to_string(kResizedWidth)},
     [](const Picture &p) {
       return ByFreeImage(p, [&](FIBITMAP *b) {
         return FreeImage_Rescale(b, kResizedWidth, p.height * kResizedWidth / p.width,
                                  FILTER_BSPLINE);
       });
     }},
};

const char *const kEndings[] = {".jpg", ".png", ".bmp"};

// The tags read from each result, in this order.
const std::vector<std::string> kTags = {"IFD0:Orientation",       "XMP-tiff:Orientation",
                                        "ExifIFD:ExifImageWidth", "ExifIFD:ExifImageHeight",
                                        "IFD1:ThumbnailLength",   "JFXX:ThumbnailImage",
                                        "ExifTool:Warning"};

class TarnexOrientation : public ::testing::TestWithParam<Input>, public TarnexFolders {};

TEST_P(TarnexOrientation, EveryOperationWorksOnThePictureAsItDisplays) {
  const Input &input = GetParam();
  Picture stored = WriteInput(input, Work("in.jpg"), *this);
  Picture shown = Displayed(stored, input.orientation);
  ASSERT_EQ(shown.width, kWidth);
  ASSERT_EQ(shown.height, kHeight);
  // The eight transforms by hand are ImageMagick's, which turns the input
  // upright by its EXIF tag (ImageMagick's own decoding of it, which may
  // differ from FreeImage's by a level).
  if (HasExifOrientation(input)) {
    RunChecked(kImageMagick, {Work("in.jpg"), "PNG24:" + Work("decoded.png")});
    RunChecked(kImageMagick, {Work("in.jpg"), "-auto-orient", "PNG24:" + Work("shown.png")});
    EXPECT_EQ(
        MeanError(Load(Work("shown.png")), Displayed(Load(Work("decoded.png")), input.orientation)),
        0)
        << "ImageMagick shows it otherwise";
  }
  std::string in_thumbnail = ExifTool({"IFD1:ThumbnailLength"}, {Work("in.jpg")})["in.jpg"].at(0);

  std::vector<std::string> outputs;
  for (const Operation &operation : kOperations) {
    for (const std::string ending : kEndings) {
      std::string output = std::string(operation.name) + ending;
      SCOPED_TRACE(std::string(input.name) + ", " + output);
      Args args = operation.options;
      args.insert(args.end(), {"-o", output, "in.jpg"});
      RunResult run = Tarnex(args);
      // A failed cell is reported, and the others still run.
      EXPECT_EQ(run.status, 0) << Output(run);
      EXPECT_EQ(run.err, "");
      if (run.status == 0) outputs.push_back(Work(output));
    }
  }

  // What the results say of themselves, read by exiftool.
  std::map<std::string, std::vector<std::string>> read = ExifTool(kTags, outputs);
  for (const Operation &operation : kOperations) {
    Picture expected = operation.apply(shown);
    for (const std::string ending : kEndings) {
      std::string output = std::string(operation.name) + ending;
      SCOPED_TRACE(std::string(input.name) + ", " + output);
      if (!read.contains(output)) continue;  // failed above
      const std::vector<std::string> &tags = read[output];
      bool jpeg = ending == ".jpg";
      Picture result = Load(Work(output));
      // A JPEG result says how it displays; the others hold upright pixels.
      Picture displayed = Displayed(result, tags[0] == "-" ? 1 : std::atoi(tags[0].c_str()));
      ExpectShows(displayed, expected, jpeg);
      // No viewer turns a result again; none gets a tag its input lacked. A
      // PNG carries the EXIF block in its eXIf chunk, and FreeImage writes
      // the XMP packet into it too.
      bool exif = (jpeg || ending == ".png") && HasExif(input);
      EXPECT_EQ(tags[0], exif && HasExifOrientation(input) ? "1" : "-") << "EXIF orientation";
      // exiftool reads no UTF-16 or UTF-32 packet without its mark: a JPEG
      // keeps the packet in its form, its orientation 1 and nothing else
      // changed.
      bool unmarked = input.unit > 1 && !input.mark;
      EXPECT_EQ(tags[1], HasXmp(input) && ((jpeg && !unmarked) || ending == ".png") ? "1" : "-")
          << "XMP orientation";
      // A PNG's packet is UTF-8 without a mark ("XMP is double UTF-encoded",
      // "[minor] Empty XMP" and "Invalid XMP" otherwise).
      if (ending == ".png") {
        EXPECT_EQ(tags[6], "-") << "exiftool's warning";
      }
      if (jpeg && unmarked) {
        EXPECT_EQ(App1Payloads(ReadFileBytes(Work(output)), kXmpSignature),
                  std::vector<std::string>{kXmpSignature +
                                           InForm(XmpPacket("tiff:Orientation=\"1\""), input)})
            << "XMP packet";
      }
      EXPECT_EQ(tags[2], exif ? std::to_string(result.width) : "-") << "ExifImageWidth";
      EXPECT_EQ(tags[3], exif ? std::to_string(result.height) : "-") << "ExifImageHeight";
      // The thumbnail stays only with the pixels it shows.
      bool same_pixels = !operation.changes && input.orientation == 1;
      EXPECT_EQ(tags[4], exif && same_pixels ? in_thumbnail : "-") << "EXIF thumbnail";
      if (!same_pixels) {
        EXPECT_EQ(tags[5], "-") << "JFXX thumbnail";
      }
    }
  }
}

// ---------------------------------------------------------------- a camera's file

// A file as a camera writes it, little-endian: IFD0 with the make, the
// orientation and links to the Exif and GPS IFDs, a maker note and an
// Interop IFD in the Exif IFD (the maker note an IFD of Canon's, whose
// values lie at offsets from the TIFF header, so that moving it would break
// them, one of them outside it), a GPS position and a thumbnail.
struct CameraFile {
  ExifBlock block{false};
  enum Part { kIfd0, kExifIfd, kGps, kMakerNote, kOwnerName, kInterop, kIfd1, kThumbnail };
  static constexpr char kDateTime[] = "2026:12:21 10:11:12";
  // Places of entries in their directories.
  static constexpr int kOrientationEntry = 2;
  static constexpr int kWidthEntry = 1, kHeightEntry = 2;
  std::string bytes;

  CameraFile(const Picture &stored, const std::string &thumbnail) {
    auto s = [&](uint16_t v) { return block.Short(v); };
    auto l = [&](uint32_t v) { return block.Long(v); };
    block.AddDirectory({ExifBlock::Ascii(0x010F, "Canon"),
                        ExifBlock::Ascii(0x0110, "Canon PowerShot S40"),
                        {0x0112, 3, 1, s(6)},
                        {0x011A, 5, 1, block.Rational(180, 1)},
                        ExifBlock::Ascii(0x0132, kDateTime),
                        {0x8769, 4, 1, "", kExifIfd},
                        {0x8825, 4, 1, "", kGps}},
                       kIfd1);
    block.AddDirectory({{0x829A, 5, 1, block.Rational(1, 60)},
                        {0xA002, 3, 1, s(uint16_t(stored.width))},
                        {0xA003, 3, 1, s(uint16_t(stored.height))},
                        {0x927C, 7, 0, "", kMakerNote},
                        {0xA005, 4, 1, "", kInterop}});
    block.AddDirectory(
        {{0x0000, 1, 4, std::string("\2\2\0\0", 4)},
         ExifBlock::Ascii(0x0001, "N"),
         {0x0002, 5, 3, block.Rational(48, 1) + block.Rational(51, 1) + block.Rational(2940, 100)},
         ExifBlock::Ascii(0x0003, "E"),
         {0x0004, 5, 3, block.Rational(2, 1) + block.Rational(21, 1) + block.Rational(780, 100)}});
    block.AddDirectory({ExifBlock::Ascii(0x0006, "IMG:PowerShot S40 JPEG"),
                        ExifBlock::Ascii(0x0007, "Firmware Version 1.10"),
                        {0x0009, 2, 0, "", kOwnerName},
                        {0x000C, 4, 1, l(560212345)}});
    block.AddBytes(std::string("Tarnex Tester", 14));
    block.AddDirectory({{0x0001, 2, 4, std::string("R98", 4)}, {0x0002, 7, 4, "0100"}});
    block.AddDirectory({{0x0103, 3, 1, s(6)},
                        {0x0201, 4, 1, "", kThumbnail},
                        {0x0202, 4, 1, l(uint32_t(thumbnail.size()))}});
    block.AddBytes(thumbnail);
    bytes = block.Bytes();
  }

  // The TIFF structure's bytes [offset, offset + size) in a block.
  static std::string Span(const std::string &block, uint32_t offset, uint32_t size) {
    return block.substr(kExifSignature.size() + offset, size);
  }

  // Ranges (offset, size) of the TIFF structure.
  using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;

  // What a change of the picture may change: the orientation, the sides
  // and IFD0's link to IFD1; and the ranges given.
  Ranges Changeable(Ranges more) const {
    more.insert(more.end(), {{block.ValueOffsetOf(kIfd0, kOrientationEntry), 2},
                             {block.ValueOffsetOf(kExifIfd, kWidthEntry), 2},
                             {block.ValueOffsetOf(kExifIfd, kHeightEntry), 2},
                             {block.LinkOffsetOf(kIfd0), 4}});
    return more;
  }

  // The offsets at which a saved block differs from before outside ranges.
  static std::vector<uint32_t> ChangedOutside(const std::string &saved, const std::string &before,
                                              const Ranges &ranges) {
    std::vector<uint32_t> changed;
    for (size_t i = kExifSignature.size(); i < saved.size(); i++) {
      uint32_t offset = uint32_t(i - kExifSignature.size());
      bool may_change = std::any_of(ranges.begin(), ranges.end(), [&](auto range) {
        return offset >= range.first && offset < range.first + range.second;
      });
      if (!may_change && saved[i] != before[i]) changed.push_back(offset);
    }
    return changed;
  }

  // The offsets from begin on, up to end, at which a block holds no zero.
  static std::vector<uint32_t> Left(const std::string &block, uint32_t begin, uint32_t end) {
    std::vector<uint32_t> left;
    for (uint32_t offset = begin; offset < end && kExifSignature.size() + offset < block.size();
         offset++) {
      if (block[kExifSignature.size() + offset] != '\0') left.push_back(offset);
    }
    return left;
  }
};

// exiftool's lines ("-s -G1 -n") of the tags of the file at path.
std::string ExifToolLines(const std::vector<std::string> &tags, const std::string &path) {
  Args args{"-s", "-G1", "-n"};
  for (const std::string &tag : tags) args.push_back("-" + tag);
  args.push_back(path);
  return RunChecked(kExifTool, args).out;
}

class TarnexExif : public ::testing::Test, public TarnexFolders {};

TEST_F(TarnexExif, CameraFileKeepsItsMakerNoteAndGpsBlockByteForByte) {
  Picture stored = Stored(Upright(), 6);
  SaveJpeg(stored, Work("plain.jpg"));
  Bitmap small(FreeImage_Rescale(ToBitmap(stored).get(), 6, 9, FILTER_BOX));
  FreeImage_Save(FIF_JPEG, small.get(), Work("thumbnail.jpg").c_str(), 90);
  CameraFile camera(stored, ReadFileBytes(Work("thumbnail.jpg")));
  const ExifBlock &block = camera.block;
  WriteFileBytes(Work("in.jpg"), WithApp1(ReadFileBytes(Work("plain.jpg")), camera.bytes));
  const std::vector<std::string> kept = {"MakerNotes:all", "GPS:all", "IFD0:Make",
                                         "ExifIFD:ExposureTime", "InteropIFD:all"};
  std::string camera_tags = ExifToolLines(kept, Work("in.jpg"));
  ASSERT_NE(camera_tags.find("OwnerName"), std::string::npos) << "exiftool reads no maker note:\n"
                                                              << camera_tags;
  ASSERT_NE(camera_tags.find("GPSLatitude"), std::string::npos) << camera_tags;

  for (const Args &options : {Args{}, Args{"-r", "90"}, Args{"-c", "1", "2", "10", "8"}}) {
    Args args = options;
    args.insert(args.end(), {"-o", "out.jpg", "in.jpg"});
    SCOPED_TRACE(::testing::PrintToString(args));
    RunResult run = Tarnex(args);
    ASSERT_EQ(run.status, 0) << Output(run);
    std::vector<std::string> blocks = App1Payloads(ReadFileBytes(Work("out.jpg")), kExifSignature);
    ASSERT_EQ(blocks.size(), 1u);
    const std::string &saved = blocks[0];
    ASSERT_EQ(saved.size(), camera.bytes.size());
    // Byte for byte where nothing had to change: the maker note, the GPS
    // IFD and every value outside the few fields below.
    for (int part : {CameraFile::kMakerNote, CameraFile::kOwnerName, CameraFile::kInterop,
                     CameraFile::kGps}) {
      uint32_t offset = block.OffsetOf(part), size = block.SizeOf(part);
      EXPECT_EQ(CameraFile::Span(saved, offset, size), CameraFile::Span(camera.bytes, offset, size))
          << "part " << part;
    }
    uint32_t ifd1 = block.OffsetOf(CameraFile::kIfd1);
    uint32_t end = ifd1 + block.SizeOf(CameraFile::kIfd1) + block.SizeOf(CameraFile::kThumbnail);
    EXPECT_EQ(CameraFile::ChangedOutside(saved, camera.bytes, camera.Changeable({{ifd1, end - ifd1}})),
              std::vector<uint32_t>{})
        << "bytes changed at these offsets";
    // The old thumbnail is gone, not only unlinked.
    EXPECT_EQ(CameraFile::Left(saved, ifd1, end), std::vector<uint32_t>{})
        << "bytes of IFD1 or the thumbnail left";
    // exiftool reads the maker note and the GPS position as before, and the
    // rest as the result is.
    EXPECT_EQ(ExifToolLines(kept, Work("out.jpg")), camera_tags);
    Picture result = Load(Work("out.jpg"));
    std::vector<std::string> tags = ExifTool(kTags, {Work("out.jpg")})["out.jpg"];
    EXPECT_EQ(tags[0], "1");
    EXPECT_EQ(tags[2], std::to_string(result.width));
    EXPECT_EQ(tags[3], std::to_string(result.height));
    EXPECT_EQ(tags[4], "-");
    EXPECT_EQ(tags[5], "-");
  }
  // A PNG keeps the time the photo was taken, as FreeImage writes it.
  RunResult png_run = Tarnex({"-o", "out.png", "in.jpg"});
  ASSERT_EQ(png_run.status, 0) << Output(png_run);
  EXPECT_EQ(ExifTool({"PNG:ModifyDate"}, {Work("out.png")})["out.png"].at(0),
            CameraFile::kDateTime);
}

// A thumbnail whose offset and length cover bytes that something else in the
// block refers to: the link to it is cut, and none of those bytes is
// zeroed. Only IFD1, which nothing else refers to, is.
struct Overlap {
  const char *name;
  CameraFile::Part part;  // what the thumbnail covers
  bool values_only;       // the values behind the part's directory, not all of it
};

void PrintTo(const Overlap &overlap, std::ostream *out) { *out << overlap.name; }

class TarnexExifThumbnailOverlap : public ::testing::TestWithParam<Overlap>,
                                   public TarnexFolders {};

TEST_P(TarnexExifThumbnailOverlap, CutsTheLinkAndKeepsTheBytes) {
  const Overlap &overlap = GetParam();
  Picture stored = Stored(Upright(), 6);
  SaveJpeg(stored, Work("plain.jpg"));
  CameraFile camera(stored, "no thumbnail here");
  const ExifBlock &block = camera.block;
  uint32_t begin = block.OffsetOf(overlap.part);
  uint32_t end = begin + block.SizeOf(overlap.part);
  if (overlap.values_only) begin = block.LinkOffsetOf(overlap.part) + 4;
  std::string covering = camera.bytes;
  for (auto [entry, value] : {std::pair{1, begin}, std::pair{2, end - begin}}) {
    covering.replace(kExifSignature.size() + block.ValueOffsetOf(CameraFile::kIfd1, entry), 4,
                     block.Long(value));
  }
  WriteFileBytes(Work("in.jpg"), WithApp1(ReadFileBytes(Work("plain.jpg")), covering));
  const std::vector<std::string> kept = {"IFD0:all", "ExifIFD:ExposureTime", "MakerNotes:all",
                                         "GPS:all", "InteropIFD:all"};
  auto shown = [&](const std::string &file) {
    std::string out = ExifToolLines(kept, Work(file));
    // What the result changes: its orientation.
    size_t at = out.find("Orientation");
    if (at != std::string::npos) out.erase(at, out.find('\n', at) - at);
    return out;
  };
  RunResult run = Tarnex({"-c", "1", "2", "10", "8", "-o", "out.jpg", "in.jpg"});
  ASSERT_EQ(run.status, 0) << Output(run);
  std::vector<std::string> blocks = App1Payloads(ReadFileBytes(Work("out.jpg")), kExifSignature);
  ASSERT_EQ(blocks.size(), 1u);
  const std::string &saved = blocks[0];
  ASSERT_EQ(saved.size(), covering.size());
  uint32_t ifd1 = block.OffsetOf(CameraFile::kIfd1), ifd1_size = block.SizeOf(CameraFile::kIfd1);
  EXPECT_EQ(CameraFile::ChangedOutside(saved, covering, camera.Changeable({{ifd1, ifd1_size}})),
            std::vector<uint32_t>{})
      << "bytes changed at these offsets";
  EXPECT_EQ(CameraFile::Left(saved, ifd1, ifd1 + ifd1_size), std::vector<uint32_t>{})
      << "bytes of IFD1 left";
  EXPECT_EQ(shown("out.jpg"), shown("in.jpg"));
  EXPECT_EQ(ExifTool({"IFD1:ThumbnailLength"}, {Work("out.jpg")})["out.jpg"].at(0), "-");
}

INSTANTIATE_TEST_SUITE_P(
    Covered, TarnexExifThumbnailOverlap,
    ::testing::Values(Overlap{"Ifd0Values", CameraFile::kIfd0, true},
                      Overlap{"Ifd0", CameraFile::kIfd0, false},
                      Overlap{"ExifIfd", CameraFile::kExifIfd, false},
                      Overlap{"GpsIfd", CameraFile::kGps, false},
                      Overlap{"GpsValues", CameraFile::kGps, true},
                      Overlap{"MakerNote", CameraFile::kMakerNote, false},
                      Overlap{"MakerNoteValueOutsideIt", CameraFile::kOwnerName, false},
                      Overlap{"InteropIfd", CameraFile::kInterop, false}),
    CaseName());

// ---------------------------------------------------------------- types that viewers read

// exiftool's lines ("[IFD0] Orientation : 6") of the file at path, the
// metadata of the picture alone (the file's, the format's own, JFIF's and
// PNG's, and exiftool's composites left out), and apart from them the
// warnings of its validation.
struct MetadataRead {
  std::vector<std::string> lines;
  std::set<std::string> warnings;
};

MetadataRead ReadMetadata(const std::string &path) {
  RunResult run = RunChecked(
      kExifTool, {"-a", "-G1", "-s", "-n", "-api", "validate=1", "-all", "-warning", "--System:all",
                  "--File:all", "--Composite:all", "--JFIF:all", "--PNG:all", path});
  MetadataRead read;
  std::istringstream in(run.out);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("[ExifTool]")) {
      if (line.find("Warning") != std::string::npos) read.warnings.insert(line);
    } else {
      read.lines.push_back(line);
    }
  }
  return read;
}

// The tag of such a line ("[IFD0] Orientation"), without blanks.
std::string LineTag(const std::string &line) {
  std::string tag = line.substr(0, line.find(':'));
  std::erase(tag, ' ');
  return tag;
}

// An EXIF block laid out as a camera or photo program writes it, with the
// types and byte order of its sides and Orientation: IFD0 with the maker's
// names, the time and the link to the Exif IFD; the Exif IFD with the
// sides and the maker note; IFD1 with its thumbnail.
struct TypedLayout {
  const char *name;
  bool big_endian;
  const char *make, *model, *software;
  uint16_t orientation_type;  // 0: no Orientation
  int orientation;
  uint16_t side_type;
  // The maker note's bytes before its directory (FUJIFILM's hold the
  // directory's offset from their start, Panasonic's none); empty: none.
  std::string maker_header;
};

void PrintTo(const TypedLayout &layout, std::ostream *out) { *out << layout.name; }

constexpr uint16_t kSlong = 9;

// The block of layout for a picture stored width x height, with thumbnail.
std::string TypedBlock(const TypedLayout &layout, int width, int height,
                       const std::string &thumbnail) {
  ExifBlock block(layout.big_endian);
  auto value = [&](uint16_t type, uint32_t v) {
    std::string bytes = type == 3 || type == 8 ? block.Short(uint16_t(v)) : block.Long(v);
    return type == 1 || type == 6 ? std::string(1, char(v)) : bytes;
  };
  enum { kIfd0, kExifIfd, kIfd1, kMakerNote, kThumbnail };
  std::vector<ExifBlock::Field> ifd0 = {ExifBlock::Ascii(0x010F, layout.make),
                                        ExifBlock::Ascii(0x0110, layout.model)};
  if (layout.orientation_type != 0) {
    ifd0.push_back({0x0112, layout.orientation_type, 1,
                    value(layout.orientation_type, uint32_t(layout.orientation))});
  }
  ifd0.insert(ifd0.end(), {{0x011A, 5, 1, block.Rational(72, 1)},
                           {0x0128, 3, 1, block.Short(2)},
                           ExifBlock::Ascii(0x0131, layout.software),
                           ExifBlock::Ascii(0x0132, "2026:12:21 10:11:12"),
                           {0x8769, 4, 1, "", kExifIfd}});
  block.AddDirectory(ifd0, kIfd1);
  std::vector<ExifBlock::Field> exif = {
      {0x829A, 5, 1, block.Rational(1, 250)},
      {0x9000, 7, 4, "0230"},
      {0xA001, 3, 1, block.Short(1)},
      {0xA002, layout.side_type, 1, value(layout.side_type, width)},
      {0xA003, layout.side_type, 1, value(layout.side_type, height)}};
  if (!layout.maker_header.empty()) exif.push_back({0x927C, 7, 0, "", kMakerNote});
  block.AddDirectory(exif);
  block.AddDirectory({{0x0103, 3, 1, block.Short(6)},
                      {0x0201, 4, 1, "", kThumbnail},
                      {0x0202, 4, 1, block.Long(uint32_t(thumbnail.size()))}});
  // A maker note whose directory holds its values in its entries: three
  // entries, in the maker's byte order (FUJIFILM's is always Intel's).
  ExifBlock maker(layout.big_endian && layout.maker_header.starts_with("Panasonic"));
  std::string note = maker.Short(3);
  bool fujifilm = layout.maker_header.starts_with("FUJIFILM");
  // Sharpness, WhiteBalance, Saturation; ImageQuality, WhiteBalance, FocusMode.
  for (int tag : fujifilm ? std::vector{0x1001, 0x1002, 0x1003} : std::vector{1, 3, 7}) {
    note += maker.Short(uint16_t(tag)) + maker.Short(3) + maker.Long(1) + maker.Short(2) +
            maker.Short(0);
  }
  note += maker.Long(0);
  block.AddBytes(layout.maker_header.empty() ? "" : layout.maker_header + note);
  block.AddBytes(thumbnail);
  return block.Bytes();
}

const TypedLayout kTypedLayouts[] = {
    // FUJIFILM's X-T3 writes its sides as SLONG, upright.
    {"FujifilmSlongSides", false, "FUJIFILM", "X-T3", "Digital Camera X-T3 Ver3.20", 3, 1, kSlong,
     std::string("FUJIFILM\x0c\0\0\0", 12)},
    // GIMP 2.6 (libexif) writes big-endian blocks with SLONG sides.
    {"GimpSlongSides", true, "Canon", "Canon EOS 40D", "GIMP 2.6.12", 3, 6, kSlong, ""},
    // Panasonic's DMC-GF1 writes its Orientation as SLONG.
    {"PanasonicSlongOrientation", false, "Panasonic", "DMC-GF1", "Ver.1.1", kSlong, 6, 4,
     std::string("Panasonic\0\0\0", 12)},
    {"BigEndianLongOrientation", true, "NIKON CORPORATION", "NIKON D70", "Ver.2.00", 4, 8, 3, ""},
    {"SshortOrientation", false, "SAMSUNG", "SM-G960F", "G960FXXU2BRJ3", 8, 3, 4, ""},
    {"ShortSidesUpright", true, "Apple", "iPhone 6", "12.1", 3, 1, 3, ""},
};

class TarnexExifTypes : public ::testing::TestWithParam<TypedLayout>, public TarnexFolders {};

// Each operation on a photo whose block uses these types works on the
// photo as it displays, and changes only what it must: the Orientation
// (to 1, in its own type, where the photo was turned), the sides, the
// thumbnail. Every other tag reads as before, and exiftool finds nothing
// new to warn of.
TEST_P(TarnexExifTypes, ChangeOnlyWhatTheyMust) {
  const TypedLayout &layout = GetParam();
  int orientation = layout.orientation_type == 0 ? 1 : layout.orientation;
  Picture stored = Stored(Upright(), orientation);
  SaveJpeg(stored, Work("plain.jpg"));
  Bitmap small(FreeImage_Rescale(ToBitmap(stored).get(), 6, 6, FILTER_BOX));
  FreeImage_Save(FIF_JPEG, small.get(), Work("thumbnail.jpg").c_str(), 90);
  WriteFileBytes(Work("in.jpg"), WithApp1(ReadFileBytes(Work("plain.jpg")),
                                          TypedBlock(layout, stored.width, stored.height,
                                                     ReadFileBytes(Work("thumbnail.jpg")))));
  MetadataRead in = ReadMetadata(Work("in.jpg"));
  const std::vector<std::string> &before = in.lines;
  std::string read = ::testing::PrintToString(before);
  // exiftool reads the block as the camera wrote it.
  ASSERT_EQ(ExifTool({"IFD0:Orientation"}, {Work("in.jpg")})["in.jpg"].at(0),
            std::to_string(orientation));
  ASSERT_NE(read.find("ThumbnailLength"), std::string::npos) << read;
  if (!layout.maker_header.empty()) {
    ASSERT_EQ(std::count_if(before.begin(), before.end(),
                            [](const std::string &line) {
                              return line.starts_with("[FujiFilm]") ||
                                     line.starts_with("[Panasonic]");
                            }),
              3)
        << read;
  }
  Picture shown = Displayed(Load(Work("in.jpg")), orientation);

  struct Case {
    const char *operation;  // of kOperations
    const char *ending;
  };
  for (Case c :
       {Case{"rotate90", ".jpg"}, Case{"crop", ".jpg"}, Case{"width", ".jpg"},
        Case{"flipHorizontally", ".jpg"}, Case{"none", ".png"}, Case{"rotate90", ".png"}}) {
    const Operation &operation =
        *std::find_if(std::begin(kOperations), std::end(kOperations),
                      [&](const Operation &o) { return std::string(o.name) == c.operation; });
    std::string output = std::string(c.operation) + c.ending;
    SCOPED_TRACE(output);
    Args args = operation.options;
    args.insert(args.end(), {"-o", output, "in.jpg"});
    RunResult run = Tarnex(args);
    ASSERT_EQ(run.status, 0) << Output(run);
    EXPECT_EQ(run.err, "");

    // The pixels as they display.
    bool jpeg = std::string(c.ending) == ".jpg";
    Picture result = Load(Work(output));
    std::string saved_orientation = ExifTool({"IFD0:Orientation"}, {Work(output)})[output].at(0);
    ExpectShows(Displayed(result, std::atoi(saved_orientation.c_str())), operation.apply(shown),
                jpeg);

    // The tags: as before, but for those the change makes untrue.
    bool changed = operation.changes || orientation != 1;
    std::vector<std::string> expected_lines;
    for (const std::string &line : before) {
      std::string tag = LineTag(line);
      if (changed && tag.starts_with("[IFD1]")) continue;
      // Counted from the file's start in a JPEG, from the block's in a PNG.
      if (tag == "[IFD1]ThumbnailOffset") continue;
      if (changed && (tag == "[ExifIFD]ExifImageWidth" || tag == "[ExifIFD]ExifImageHeight")) {
        int side = tag.ends_with("Width") ? result.width : result.height;
        expected_lines.push_back(line.substr(0, line.find(':') + 2) + std::to_string(side));
      } else if (tag == "[IFD0]Orientation") {
        expected_lines.push_back(line.substr(0, line.find(':') + 2) + "1");
      } else {
        expected_lines.push_back(line);
      }
    }
    MetadataRead out = ReadMetadata(Work(output));
    std::erase_if(out.lines,
                  [](const std::string &line) { return LineTag(line) == "[IFD1]ThumbnailOffset"; });
    EXPECT_EQ(out.lines, expected_lines);
    // No new warning; and each tag of a type other than EXIF's keeps it,
    // which exiftool names in a warning.
    for (const std::string &warning : out.warnings) {
      EXPECT_TRUE(in.warnings.contains(warning)) << "new: " << warning;
    }
    for (const std::string &warning : in.warnings) {
      if (warning.find("format") == std::string::npos) continue;
      EXPECT_TRUE(out.warnings.contains(warning)) << "gone: " << warning;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, TarnexExifTypes, ::testing::ValuesIn(kTypedLayouts), CaseName());

// ---------------------------------------------------------------- a PNG's eXIf chunk

void SavePng(const Picture &picture, const std::string &path) {
  if (!FreeImage_Save(FIF_PNG, ToBitmap(picture).get(), path.c_str(), 0)) {
    throw std::runtime_error("cannot write " + path);
  }
}

// The chunks of png (a file's bytes), whole, in order.
std::vector<std::string> PngChunks(const std::string &png) {
  std::vector<std::string> chunks;
  for (size_t at = 8; at + 12 <= png.size();) {
    uint32_t length = 0;
    for (int i = 0; i < 4; i++) length = length << 8 | uint8_t(png[at + i]);
    chunks.push_back(png.substr(at, 12 + length));
    at += 12 + length;
  }
  return chunks;
}

// png with chunks before its first IDAT and chunks after its last, before
// IEND.
std::string WithPngChunks(const std::string &png, const std::string &before,
                          const std::string &after) {
  std::string out = png.substr(0, 8);
  bool pixels = false;
  for (const std::string &chunk : PngChunks(png)) {
    std::string type = chunk.substr(4, 4);
    if (type == "IDAT" && !pixels) out += before;
    pixels = pixels || type == "IDAT";
    if (type == "IEND") out += after;
    out += chunk;
  }
  return out;
}

// The chunk types of png, in order.
std::vector<std::string> PngChunkTypes(const std::string &png) {
  std::vector<std::string> types;
  for (const std::string &chunk : PngChunks(png)) types.push_back(chunk.substr(4, 4));
  return types;
}

// The TIFF structure of an eXIf chunk for a picture stored width x height:
// IFD0 with the maker's name and an Orientation of type (none for 0), the
// Exif IFD with the sides, IFD1 with a thumbnail (bytes that are no JPEG).
std::string ExifStructure(uint16_t type, uint32_t orientation, int width, int height) {
  ExifBlock block(false);
  std::vector<ExifBlock::Field> ifd0 = {ExifBlock::Ascii(0x010F, "Tarnex Tester")};
  if (type != 0) {
    ifd0.push_back({0x0112, type, 1,
                    type == 3 ? block.Short(uint16_t(orientation)) : block.Long(orientation)});
  }
  ifd0.push_back({0x8769, 4, 1, "", 1});
  block.AddDirectory(ifd0, 2);
  block.AddDirectory({{0xA002, 3, 1, block.Short(uint16_t(width))},
                      {0xA003, 3, 1, block.Short(uint16_t(height))}});
  block.AddDirectory({{0x0201, 4, 1, "", 3}, {0x0202, 4, 1, block.Long(8)}});
  block.AddBytes("noJPEG!!");
  return block.Bytes().substr(kExifSignature.size());
}

std::string ExifChunk(const std::string &structure) { return PngChunk("eXIf", structure); }

struct PngExif {
  const char *name;
  int stored;  // the orientation the pixels are stored in
  // The chunks before the pixels and after them, for the picture's sides.
  std::function<std::pair<std::string, std::string>(int width, int height)> chunks;
  int obeyed;  // the orientation Tarnex turns it by
  // Whether the block is carried: by a save without a change to a JPEG,
  // to a PNG, and after -r 90 to a JPEG, to a PNG.
  bool plain_jpeg, plain_png, changed_jpeg, changed_png;
};

void PrintTo(const PngExif &row, std::ostream *out) { *out << row.name; }

std::pair<std::string, std::string> Before(std::string chunks) { return {chunks, ""}; }

// One chunk before the pixels, of an Orientation of type (none for 0).
std::function<std::pair<std::string, std::string>(int, int)> OneChunk(uint16_t type,
                                                                      uint32_t orientation) {
  return [=](int w, int h) { return Before(ExifChunk(ExifStructure(type, orientation, w, h))); };
}

const PngExif kPngExifRows[] = {
    {"Exif6", 6, OneChunk(3, 6), 6, true, true, true, true},
    {"SlongExif8", 8, OneChunk(9, 8), 8, true, true, true, true},
    {"Exif1", 1, OneChunk(3, 1), 1, true, true, true, true},
    {"ExifWithoutOrientation", 1, OneChunk(0, 0), 1, true, true, true, true},
    // Read before the pixels, as libpng reads it; one after them is not.
    {"ExifBeforeAndAfterThePixels", 6,
     [](int w, int h) {
       return std::pair{ExifChunk(ExifStructure(3, 6, w, h)), ExifChunk(ExifStructure(3, 3, w, h))};
     },
     6, true, true, true, true},
    {"ExifAfterThePixels", 6,
     [](int w, int h) {
       return std::pair{std::string(), ExifChunk(ExifStructure(3, 6, w, h))};
     },
     1, false, false, false, false},
    // libpng reads the first, Pillow the last.
    {"TwoExifChunks", 6,
     [](int w, int h) {
       return Before(ExifChunk(ExifStructure(3, 6, w, h)) + ExifChunk(ExifStructure(3, 8, w, h)));
     },
     1, false, false, false, false},
    // libpng drops it.
    {"ExifWithABadChecksum", 6,
     [](int w, int h) {
       std::string chunk = ExifChunk(ExifStructure(3, 6, w, h));
       chunk.back() = char(chunk.back() ^ 1);
       return Before(chunk);
     },
     1, false, false, false, false},
    // More than a JPEG's APP1 segment holds: neither obeyed nor carried.
    {"ExifLargerThanAJpegHolds", 6,
     [](int w, int h) {
       std::string structure = ExifStructure(3, 6, w, h);
       return Before(ExifChunk(structure + std::string(65528 - structure.size(), 'x')));
     },
     1, false, false, false, false},
    {"ExifAsLargeAsAJpegHolds", 6,
     [](int w, int h) {
       std::string structure = ExifStructure(3, 6, w, h);
       return Before(ExifChunk(structure + std::string(65527 - structure.size(), 'x')));
     },
     6, true, true, true, true},
    // A structure that does not hold: written back as it was to a JPEG,
    // dropped where it would have to change, and from a PNG.
    {"ExifIfd0BeyondTheBlock", 6,
     [](int w, int h) {
       std::string structure = ExifStructure(3, 6, w, h);
       structure[4] = char(0xF0);
       structure[5] = char(0xFF);
       return Before(ExifChunk(structure));
     },
     1, true, false, false, false},
    // An orientation that viewers disagree on: not obeyed, and never
    // written to a PNG.
    {"ExifOrientationAsByte", 6, OneChunk(1, 6), 1, true, false, true, false},
};

class TarnexPngExif : public ::testing::TestWithParam<PngExif>, public TarnexFolders {};

// Obeyed on load like a JPEG's block, carried as it is to either format
// where nothing changed, and made true (Orientation 1, the sides, no
// thumbnail) where the pixels did; never two, nor one Tarnex did not obey
// in a PNG.
TEST_P(TarnexPngExif, IsObeyedAndCarried) {
  const PngExif &row = GetParam();
  Picture stored = Stored(Upright(), row.stored);
  SavePng(stored, Work("plain.png"));
  auto [before, after] = row.chunks(stored.width, stored.height);
  WriteFileBytes(Work("in.png"), WithPngChunks(ReadFileBytes(Work("plain.png")), before, after));
  std::vector<std::string> in_tags = ExifTool({"IFD0:Orientation", "ExifIFD:ExifImageWidth",
                                               "ExifIFD:ExifImageHeight", "IFD1:ThumbnailLength"},
                                              {Work("in.png")})["in.png"];
  Picture shown = Displayed(Load(Work("in.png")), row.obeyed);
  bool turned = row.obeyed != 1;
  for (bool change : {false, true}) {
    for (std::string ending : {".png", ".jpg"}) {
      std::string output = std::string(change ? "turned" : "plain") + ending;
      SCOPED_TRACE(output);
      Args args = change ? Args{"-r", "90"} : Args{};
      args.insert(args.end(), {"-o", output, "in.png"});
      RunResult run = Tarnex(args);
      ASSERT_EQ(run.status, 0) << Output(run);
      EXPECT_EQ(run.err, "");
      // Stored as it displays, whatever a block it keeps says.
      bool jpeg = ending == ".jpg";
      Picture expected = change ? kOperations[1].apply(shown) : shown;
      Picture result = Load(Work(output));
      ExpectShows(result, expected, jpeg);

      bool kept = change ? (jpeg ? row.changed_jpeg : row.changed_png)
                         : (jpeg ? row.plain_jpeg : row.plain_png);
      std::vector<std::string> tags =
          ExifTool({"IFD0:Make", "IFD0:Orientation", "ExifIFD:ExifImageWidth",
                    "ExifIFD:ExifImageHeight", "IFD1:ThumbnailLength"},
                   {Work(output)})[output];
      std::string saved = ReadFileBytes(Work(output));
      if (!jpeg) {
        std::vector<std::string> types = PngChunkTypes(saved);
        auto exif = std::find(types.begin(), types.end(), "eXIf");
        EXPECT_EQ(std::count(types.begin(), types.end(), "eXIf"), kept ? 1 : 0);
        if (kept) {
          EXPECT_LT(exif - types.begin(),
                    std::find(types.begin(), types.end(), "IDAT") - types.begin())
              << "after the pixels";
        }
      }
      if (!kept) {
        EXPECT_EQ(tags, std::vector<std::string>(5, "-"));
        EXPECT_EQ(App1Payloads(saved, kExifSignature).size(), 0u);
        continue;
      }
      if (jpeg && !change && !turned) {
        // Written as it was.
        EXPECT_EQ(App1Payloads(saved, kExifSignature),
                  std::vector<std::string>{kExifSignature + before.substr(8, before.size() - 12)});
        continue;
      }
      EXPECT_EQ(tags[0], "Tarnex Tester");
      EXPECT_EQ(tags[1], turned ? "1" : in_tags[0]) << "Orientation";
      bool true_sides = change || turned;
      EXPECT_EQ(tags[2], true_sides ? std::to_string(result.width) : in_tags[1]);
      EXPECT_EQ(tags[3], true_sides ? std::to_string(result.height) : in_tags[2]);
      EXPECT_EQ(tags[4], true_sides ? "-" : in_tags[3]) << "thumbnail";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Chunks, TarnexPngExif, ::testing::ValuesIn(kPngExifRows), CaseName());

class TarnexPngOrientation : public ::testing::Test, public TarnexFolders {};

// A JPEG whose EXIF block says 1 and whose XMP packet says 6 displays
// unturned (the EXIF block counts first); as a PNG, its eXIf chunk and
// its XMP packet both say 1, so that no viewer turns it.
TEST_F(TarnexPngOrientation, NoneButOneIsWrittenToAPng) {
  Picture stored = Upright();
  SaveJpeg(stored, Work("plain.jpg"));
  std::string exif = kExifSignature + ExifStructure(3, 1, stored.width, stored.height);
  WriteFileBytes(Work("in.jpg"),
                 WithApp1(ReadFileBytes(Work("plain.jpg")),
                          {exif, kXmpSignature + XmpPacket("tiff:Orientation='6'")}));
  for (const Args &options : {Args{}, Args{"-r", "180"}}) {
    Args args = options;
    args.insert(args.end(), {"-o", "out.png", "in.jpg"});
    SCOPED_TRACE(::testing::PrintToString(args));
    RunResult run = Tarnex(args);
    ASSERT_EQ(run.status, 0) << Output(run);
    std::vector<std::string> tags =
        ExifTool({"IFD0:Orientation", "XMP-tiff:Orientation"}, {Work("out.png")})["out.png"];
    EXPECT_EQ(tags, (std::vector<std::string>{"1", "1"}));
    std::vector<std::string> types = PngChunkTypes(ReadFileBytes(Work("out.png")));
    EXPECT_EQ(std::count(types.begin(), types.end(), "iTXt"), 1);
    Picture result = Load(Work("out.png"));
    EXPECT_EQ(result.width, kWidth);
    EXPECT_EQ(result.height, kHeight);
  }
}

// An XMP orientation that Tarnex can't read, but some viewers may ("06"),
// is not written to a PNG: the packet is left out.
TEST_F(TarnexPngOrientation, XmpOfAnOrientationNotReadIsLeftOut) {
  SaveJpeg(Upright(), Work("plain.jpg"));
  WriteFileBytes(Work("in.jpg"), WithApp1(ReadFileBytes(Work("plain.jpg")),
                                          kXmpSignature + XmpPacket("tiff:Orientation='06'")));
  RunResult run = Tarnex({"-o", "out.png", "in.jpg"});
  ASSERT_EQ(run.status, 0) << Output(run);
  std::vector<std::string> types = PngChunkTypes(ReadFileBytes(Work("out.png")));
  EXPECT_EQ(std::count(types.begin(), types.end(), "iTXt"), 0);
  EXPECT_EQ(ExifTool({"XMP-tiff:Orientation"}, {Work("out.png")})["out.png"].at(0), "-");
}

// A side that the block's SHORT entry can't hold turns the entry into a
// LONG in its place, which EXIF allows.
TEST_F(TarnexPngOrientation, SideBeyondAShortBecomesALong) {
  constexpr int kWide = 70000;
  Bitmap wide(FreeImage_Allocate(kWide, 2, 24));
  ASSERT_TRUE(FreeImage_Save(FIF_PNG, wide.get(), Work("plain.png").c_str(), 0));
  WriteFileBytes(Work("in.png"), WithPngChunks(ReadFileBytes(Work("plain.png")),
                                               ExifChunk(ExifStructure(3, 1, 65535, 2)), ""));
  RunResult run = Tarnex({"-fh", "-o", "out.png", "in.png"});
  ASSERT_EQ(run.status, 0) << Output(run);
  EXPECT_EQ(ExifTool({"ExifIFD:ExifImageWidth"}, {Work("out.png")})["out.png"].at(0),
            std::to_string(kWide));
  MetadataRead read = ReadMetadata(Work("out.png"));
  EXPECT_EQ(read.warnings, std::set<std::string>{}) << ::testing::PrintToString(read.lines);
}

// ---------------------------------------------------------------- malformed blocks

class TarnexMalformedMetadata : public ::testing::TestWithParam<MalformedMetadata>,
                                public TarnexFolders {};

// Not turned; written back as it was, or dropped where it can't be kept
// true. (That the picture comes out as stored, pixel for pixel, is the
// hostile table's.)
TEST_P(TarnexMalformedMetadata, IsKeptAsItWasOrDropped) {
  const MalformedMetadata &block = GetParam();
  Picture stored = Upright();
  SaveJpeg(stored, Work("plain.jpg"));
  WriteFileBytes(Work("in.jpg"), WithApp1(ReadFileBytes(Work("plain.jpg")), block.payloads));
  const std::string &signature =
      block.payloads[0].starts_with(kExifSignature) ? kExifSignature : kXmpSignature;
  for (bool change : {false, true}) {
    Args args = change ? Args{"-r", "90"} : Args{};
    args.insert(args.end(), {"-o", "out.jpg", "in.jpg"});
    SCOPED_TRACE(::testing::PrintToString(args));
    RunResult run = Tarnex(args);
    ASSERT_EQ(run.status, 0) << Output(run);
    EXPECT_EQ(run.err, "");
    FIMEMORY *memory = FreeImage_OpenMemory();
    std::string pixels = WithoutApp1(ReadFileBytes(Work("out.jpg")));
    FreeImage_WriteMemory(pixels.data(), 1, unsigned(pixels.size()), memory);
    FreeImage_SeekMemory(memory, 0, SEEK_SET);
    Bitmap decoded(FreeImage_LoadFromMemory(FIF_JPEG, memory));
    FreeImage_CloseMemory(memory);
    Picture result = FromBitmap(decoded.get());
    EXPECT_EQ(result.width, change ? kHeight : kWidth) << "turned by the block";
    std::vector<std::string> saved = App1Payloads(ReadFileBytes(Work("out.jpg")), signature);
    bool kept = change ? block.kept_after_a_change : block.kept_as_it_was;
    ASSERT_EQ(saved.size(), kept ? 1u : 0u);
    if (!kept) continue;
    if (!change || signature == kXmpSignature) {
      EXPECT_EQ(saved[0], block.payloads[0]) << "not as it was";
      continue;
    }
    // Changed where it can be: the sides and the thumbnail, not the
    // orientation, which stays what it was.
    EXPECT_EQ(saved[0].size(), block.payloads[0].size());
    // A part that is off goes, and exiftool reads the rest (the date and
    // GPS) as in the input, with no warning of the block.
    const std::vector<std::string> tags = {
        "IFD0:Orientation",     "ExifIFD:ExifImageWidth", "ExifIFD:ExifImageHeight",
        "IFD1:ThumbnailLength", "IFD0:ModifyDate",        "GPS:GPSLatitude",
        "ExifTool:Warning"};
    std::map<std::string, std::vector<std::string>> read =
        ExifTool(tags, {Work("in.jpg"), Work("out.jpg")});
    EXPECT_EQ(read["out.jpg"][0], read["in.jpg"][0]);
    EXPECT_EQ(read["out.jpg"][1], block.width_dropped ? "-" : std::to_string(result.width));
    EXPECT_EQ(read["out.jpg"][2], block.height_dropped ? "-" : std::to_string(result.height));
    EXPECT_EQ(read["out.jpg"][3], "-");
    EXPECT_EQ(read["out.jpg"][4], read["in.jpg"][4]) << "the date";
    EXPECT_EQ(read["out.jpg"][5], read["in.jpg"][5]) << "GPS";
    EXPECT_EQ(read["out.jpg"][6], "-") << "exiftool's warning";
  }
}

INSTANTIATE_TEST_SUITE_P(Blocks, TarnexMalformedMetadata,
                         ::testing::ValuesIn(MalformedMetadataBlocks()),
                         CaseName());

INSTANTIATE_TEST_SUITE_P(Inputs, TarnexOrientation, ::testing::ValuesIn(kInputs),
                         CaseName());

}  // namespace
