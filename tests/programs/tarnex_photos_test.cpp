// Real photos, as cameras, phones and photo programs wrote them (the JPEGs
// of exiftool's tests and of Pillow's, which scripts/fetch-suites.sh keeps
// in build-suites/photos/), through each pipeline: read back with exiftool,
// every tag of the input is kept with its value but for those that the
// change must make true (Orientation 1, the sides) and the thumbnails it
// makes stale (IFD1's, JFXX, Photoshop's, FlashPix's), which go;
// no new warning appears; and the picture is as ImageMagick shows the input
// (-auto-orient) changed the same way. Not carried anywhere, as jpegtran
// carries none: the encoder's own JFIF and Adobe segments (written afresh),
// and what follows the end of the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "run.h"
#include "tarnex.h"
#include "tempfolder.h"

namespace fs = std::filesystem;

namespace {

constexpr char kExifTool[] = "/usr/bin/exiftool";
constexpr char kConvert[] = "/usr/bin/convert";
constexpr char kCompare[] = "/usr/bin/compare";

struct Photo {
  const char *name;
  const char *file;  // below build-suites/photos/
};

const Photo kPhotos[] = {
    {"ExiftoolAFCP", "exiftool/AFCP.jpg"},
    {"ExiftoolApple", "exiftool/Apple.jpg"},
    {"ExiftoolCanon", "exiftool/Canon.jpg"},
    {"ExiftoolCanon1DmkIII", "exiftool/Canon1DmkIII.jpg"},
    {"ExiftoolCasio", "exiftool/Casio.jpg"},
    {"ExiftoolCasio2", "exiftool/Casio2.jpg"},
    {"ExiftoolCasioQVCI", "exiftool/CasioQVCI.jpg"},
    {"ExiftoolExifTool", "exiftool/ExifTool.jpg"},
    {"ExiftoolExtendedXMP", "exiftool/ExtendedXMP.jpg"},
    {"ExiftoolFLIR", "exiftool/FLIR.jpg"},
    {"ExiftoolFotoStation", "exiftool/FotoStation.jpg"},
    {"ExiftoolFujiFilm", "exiftool/FujiFilm.jpg"},
    {"ExiftoolGE", "exiftool/GE.jpg"},
    {"ExiftoolGPS", "exiftool/GPS.jpg"},
    {"ExiftoolGoPro", "exiftool/GoPro.jpg"},
    {"ExiftoolIPTC", "exiftool/IPTC.jpg"},
    {"ExiftoolInfiRay", "exiftool/InfiRay.jpg"},
    {"ExiftoolJVC", "exiftool/JVC.jpg"},
    {"ExiftoolJVC2", "exiftool/JVC2.jpg"},
    {"ExiftoolKodak", "exiftool/Kodak.jpg"},
    {"ExiftoolMWG", "exiftool/MWG.jpg"},
    {"ExiftoolMinolta", "exiftool/Minolta.jpg"},
    {"ExiftoolMotorola", "exiftool/Motorola.jpg"},
    {"ExiftoolNikon", "exiftool/Nikon.jpg"},
    {"ExiftoolNikonD2Hs", "exiftool/NikonD2Hs.jpg"},
    {"ExiftoolNikonD70", "exiftool/NikonD70.jpg"},
    {"ExiftoolOlympus", "exiftool/Olympus.jpg"},
    {"ExiftoolOlympus2", "exiftool/Olympus2.jpg"},
    {"ExiftoolOlympusE1", "exiftool/OlympusE1.jpg"},
    {"ExiftoolPanasonic", "exiftool/Panasonic.jpg"},
    {"ExiftoolPentax", "exiftool/Pentax.jpg"},
    {"ExiftoolPhotoMechanic", "exiftool/PhotoMechanic.jpg"},
    {"ExiftoolRicoh", "exiftool/Ricoh.jpg"},
    {"ExiftoolRicoh2", "exiftool/Ricoh2.jpg"},
    {"ExiftoolSanyo", "exiftool/Sanyo.jpg"},
    {"ExiftoolSigma", "exiftool/Sigma.jpg"},
    {"ExiftoolSony", "exiftool/Sony.jpg"},
    {"ExiftoolUnknown", "exiftool/Unknown.jpg"},
    {"ExiftoolWriter", "exiftool/Writer.jpg"},
    {"ExiftoolXMP", "exiftool/XMP.jpg"},
    {"PillowAppThirteenTwice", "pillow/app13-multiple.jpg"},
    {"PillowDpcm", "pillow/exif-200dpcm.jpg"},
    {"PillowDpiAsInteger", "pillow/exif-72dpi-int.jpg"},
    {"PillowGps", "pillow/exif_gps.jpg"},
    {"PillowEmptyGps", "pillow/empty_gps_ifd.jpg"},
    {"PillowFlower", "pillow/flower.jpg"},
    {"PillowFlowerPhotoshop", "pillow/flower2.jpg"},
    {"PillowMirrored", "pillow/hopper_orientation_2.jpg"},
    {"PillowUpsideDown", "pillow/hopper_orientation_3.jpg"},
    {"PillowFlippedVertically", "pillow/hopper_orientation_4.jpg"},
    {"PillowTransposed", "pillow/hopper_orientation_5.jpg"},
    {"PillowRotatedClockwise", "pillow/hopper_orientation_6.jpg"},
    {"PillowTransversed", "pillow/hopper_orientation_7.jpg"},
    {"PillowRotatedCounterClockwise", "pillow/hopper_orientation_8.jpg"},
    {"PillowIptc", "pillow/iptc.jpg"},
    {"PillowIptcRoundUp", "pillow/iptc_roundUp.jpg"},
    {"PillowNoDpi", "pillow/no-dpi-in-exif.jpg"},
    {"PillowPhotoshop", "pillow/photoshop-200dpi.jpg"},
    {"PillowSampleRgb", "pillow/pil_sample_rgb.jpg"},
    {"PillowSampleCmyk", "pillow/pil_sample_cmyk.jpg"},
    {"PillowRgb", "pillow/rgb.jpg"},
};

enum class Change { kTurn, kCrop, kResize, kLosslessTurn, kPng };

struct Pipeline {
  const char *name;
  Change change;
  double least_psnr;  // dB, of the picture against ImageMagick's
};

// A re-encode at quality 100 of a turn or crop stays well above 30 dB; a
// resize by another filter than ImageMagick's differs more on pictures of a
// few pixels; a lossless turn differs by the decoder's rounding only.
const Pipeline kPipelines[] = {
    {"Turn", Change::kTurn, 30},
    {"Crop", Change::kCrop, 30},
    {"Resize", Change::kResize, 20},
    {"LosslessTurn", Change::kLosslessTurn, 40},
    {"Png", Change::kPng, 30},
};

struct Row {
  std::string name;
  const Photo *photo;
  const Pipeline *pipeline;
};

void PrintTo(const Row &row, std::ostream *out) { *out << row.name; }

std::vector<Row> Rows() {
  std::vector<Row> rows;
  for (const Photo &photo : kPhotos) {
    for (const Pipeline &pipeline : kPipelines) {
      rows.push_back({std::string(photo.name) + pipeline.name, &photo, &pipeline});
    }
  }
  return rows;
}

// A tag as exiftool reads it: its value as JSON writes it (-n: numbers as
// numbers), and where it lies in the file (its family 5 group, such as
// "JPEG-APP1-IFD0-ExifIFD" or "JPEG-Trailer-AFCP-IPTC").
struct Tag {
  std::string value, path;
};

// exiftool's reading of a file: each tag by "family 0:family 1:name" (one
// name where both families are the same), duplicates kept; and the
// warnings' texts.
struct Tags {
  std::multimap<std::string, Tag> values;
  std::multiset<std::string> warnings;
};

// The end of the JSON value that starts at at.
size_t ValueEnd(const std::string &json, size_t at) {
  int depth = 0;
  for (size_t i = at; i < json.size(); i++) {
    char c = json[i];
    if (c == '"') {
      for (i++; i < json.size() && json[i] != '"'; i++) {
        if (json[i] == '\\') i++;
      }
      if (depth == 0) return i + 1;
    } else if (c == '[' || c == '{') {
      depth++;
    } else if (c == ']' || c == '}') {
      if (depth == 0) return i;
      if (--depth == 0) return i + 1;
    } else if (c == ',' && depth == 0) {
      return i;
    }
  }
  return json.size();
}

// exiftool's -j output of one file: [{"key": value, ...}].
Tags ParseTags(const std::string &json) {
  Tags tags;
  size_t at = json.find('{');
  while (at != std::string::npos) {
    size_t key = json.find('"', at);
    if (key == std::string::npos) break;
    size_t key_end = ValueEnd(json, key);
    std::string name = json.substr(key + 1, key_end - key - 2);
    size_t value = json.find_first_not_of(" :", key_end);
    if (value == std::string::npos) break;
    size_t value_end = ValueEnd(json, value);
    std::string text = json.substr(value, value_end - value);
    // The copy number (family 4) tells duplicates apart; the comparison
    // counts them instead. The path (family 5) is kept beside the name.
    std::vector<std::string> parts;
    std::string path;
    for (size_t from = 0;;) {
      size_t colon = name.find(':', from);
      std::string part = name.substr(from, colon - from);
      if (from > 0 && (part.starts_with("JPEG") || part.starts_with("PNG"))) {
        path = part;
      } else if (!part.starts_with("Copy")) {
        parts.push_back(part);
      }
      if (colon == std::string::npos) break;
      from = colon + 1;
    }
    std::string joined;
    for (const std::string &part : parts) joined += (joined.empty() ? "" : ":") + part;
    if (parts.back() == "Warning") {
      tags.warnings.insert(text);
    } else if (parts[0] != "SourceFile" && parts[0] != "File" && parts[0] != "Composite" &&
               parts[0] != "ExifTool") {
      tags.values.insert({joined, {text, path}});
    }
    at = json.find_first_of(",}", value_end);
    if (at == std::string::npos || json[at] == '}') break;
  }
  return tags;
}

std::string Family0(const std::string &key) { return key.substr(0, key.find(':')); }

std::string TagName(const std::string &key) { return key.substr(key.rfind(':') + 1); }

// Tags that a changed picture must lose: the thumbnails of the picture as
// it was (a FlashPix extension whole: the camera's preview streams, a
// screen nail of the picture as it was).
bool IsStaleThumbnail(const std::string &key) {
  std::string name = TagName(key);
  return key.find(":IFD1:") != std::string::npos || Family0(key) == "JFXX" ||
         (Family0(key) == "Photoshop" &&
          (name == "PhotoshopThumbnail" || name == "PhotoshopBGRThumbnail")) ||
         Family0(key) == "FlashPix";
}

// What a PNG carries of a JPEG's metadata: the EXIF block (maker notes
// among it) in eXIf, the XMP in iTXt, the ICC profile in iCCP; not what
// other segments hold, such as IPTC in Photoshop's, or a Casio's maker
// note in a segment of its own.
bool PngCarries(const std::string &key, const Tag &tag) {
  return tag.path.starts_with("JPEG-APP1-IFD0") || Family0(key) == "XMP" ||
         tag.path.starts_with("JPEG-APP2-ICC_Profile");
}

// What follows the end of the picture (AFCP's, FotoStation's, Photo
// Mechanic's, Canon's VRD data, the further pictures of a multi-picture
// file, which its MPF segment lists): no path carries it, as jpegtran
// carries none, which keeps APPn and COM segments only.
bool IsTrailer(const std::string &key, const Tag &tag) {
  return tag.path.find("-Trailer") != std::string::npos || Family0(key) == "MPF";
}

class TarnexPhotos : public ::testing::TestWithParam<Row>, public TarnexFolders {
 protected:
  // A PNG holds one XMP packet, the JPEG's main one: an extended XMP's
  // properties (in segments of their own, which the main packet names by
  // HasExtendedXMP) are left out of the tags it is to keep.
  void KeepMainXmpOnly(Tags &tags) {
    if (tags.values.count("XMP:XMP-xmpNote:HasExtendedXMP") == 0) return;
    RunResult packet = RunProgram(kExifTool, {"-b", "-XMP", Work("in.jpg")}, {});
    ASSERT_EQ(packet.status, 0) << Output(packet);
    WriteFileBytes(Work("main.xmp"), packet.out);
    std::set<std::string> main;
    // Read as a file of its own, a packet's tags have the path "XMP".
    for (const auto &[key, tag] : Read(Work("main.xmp")).values) {
      std::string family1 = key.substr(0, key.find(':', key.find(':') + 1));
      main.insert(family1 + ":" + TagName(key));
    }
    std::erase_if(tags.values, [&](const auto &entry) {
      return Family0(entry.first) == "XMP" && main.count(entry.first) == 0;
    });
  }

  Tags Read(const std::string &path) {
    RunResult run = RunLinuxProgram(
        kExifTool, {"-j", "-a", "-G0:1:4:5", "-n", "-validate", "-all:all", path}, {});
    EXPECT_EQ(run.status, 0) << run.err;
    return ParseTags(run.out);
  }

  // ImageMagick's picture of a file as it displays, changed by its
  // options, as a PNG in the work folder.
  std::string Shown(const std::string &path, const Args &options, const std::string &png) {
    Args args = {path, "-auto-orient"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"+repage", Work(png)});
    RunResult run = RunLinuxProgram(kConvert, args, {});
    EXPECT_EQ(run.status, 0) << run.err;
    return Work(png);
  }

  // The sides of a file as it displays.
  std::pair<int, int> ShownSides(const std::string &path) {
    RunResult run =
        RunLinuxProgram(kConvert, {path, "-auto-orient", "-format", "%w %h", "info:"}, {});
    int width = 0, height = 0;
    if (std::sscanf(run.out.c_str(), "%d %d", &width, &height) != 2) {
      ADD_FAILURE() << "no sides of " << path << ": " << run.err;
    }
    return {width, height};
  }

  // The PSNR of two pictures in dB (1000 for the same pixels), -1 when their
  // sides differ.
  double Psnr(const std::string &a, const std::string &b) {
    if (ShownSides(a) != ShownSides(b)) return -1;
    RunResult run = RunLinuxProgram(kCompare, {"-metric", "PSNR", a, b, "null:"}, {});
    if (run.err.starts_with("inf")) return 1000;
    return std::atof(run.err.c_str());
  }
};

// Where a maker note's preview lies, which exiftool gives as a place in the
// file (it moves with the EXIF block), and the preview it reads from there
// (in a PNG's eXIf, from another base).
bool IsFilePosition(const std::string &key) {
  std::string name = TagName(key);
  return Family0(key) == "MakerNotes" &&
         (name.ends_with("Start") || name.ends_with("Offset") || name == "PreviewImage");
}

// The encoder's own segments: the JFIF header, and Adobe's, which tells the
// colour transform of the frame. libjpeg writes them on -lossless too (a
// JFIF header where the input had none, its own Adobe segment for a CMYK
// picture), as jpegtran does.
bool IsEncoders(const std::string &key) {
  return Family0(key) == "JFIF" || Family0(key) == "APP14";
}

// The tags of the result against the input's: each kept with its value, but
// for those the change makes true (the orientation 1, the sides of the
// result) and the stale thumbnails, which go after a change of the pixels
// (a PNG of the same pixels may keep them); a PNG keeps what it carries.
void ExpectTagsKept(const Tags &in, const Tags &out, int width, int height, bool png,
                    bool changed) {
  std::map<std::string, std::string> made_true = {
      {"EXIF:IFD0:Orientation", "1"},
      {"XMP:XMP-tiff:Orientation", "1"},
      {"EXIF:ExifIFD:ExifImageWidth", std::to_string(width)},
      {"EXIF:ExifIFD:ExifImageHeight", std::to_string(height)},
      // exiftool's names of PixelXDimension and PixelYDimension
      {"XMP:XMP-exif:ExifImageWidth", std::to_string(width)},
      {"XMP:XMP-exif:ExifImageHeight", std::to_string(height)},
  };
  std::multimap<std::string, std::string> expected;
  for (const auto &[key, tag] : in.values) {
    if (IsStaleThumbnail(key) || IsTrailer(key, tag) || IsEncoders(key) ||
        (png && !PngCarries(key, tag))) {
      continue;
    }
    auto made = made_true.find(key);
    expected.insert({key, made == made_true.end() ? tag.value : made->second});
  }
  std::multimap<std::string, std::string> got;
  for (const auto &[key, tag] : out.values) {
    // A PNG's chunks are its own; a thumbnail of the same pixels may stay.
    if (Family0(key) == "PNG" || IsEncoders(key) || (!changed && IsStaleThumbnail(key))) {
      continue;
    }
    got.insert({key, tag.value});
  }
  for (const auto &[key, value] : expected) {
    auto [first, last] = got.equal_range(key);
    bool found = std::any_of(first, last, [&](const auto &tag) {
      return tag.second == value || IsFilePosition(key);
    });
    EXPECT_TRUE(found) << key << " = " << value << " is "
                       << (first == last ? "gone" : "now " + first->second);
  }
  for (const auto &[key, value] : got) {
    if (IsStaleThumbnail(key)) ADD_FAILURE() << key << " stays: " << value;
    if (expected.count(key) == 0 && !IsStaleThumbnail(key) && !IsFilePosition(key)) {
      ADD_FAILURE() << key << " = " << value << " is new";
    }
  }
  for (const std::string &warning : out.warnings) {
    // A maker note's offset of data elsewhere in the JPEG file (a Canon's
    // original decision data) names no place in a PNG.
    if (png && warning == "\"Invalid original decision data\"") continue;
    EXPECT_GT(in.warnings.count(warning), 0u) << "new warning: " << warning;
  }
}

TEST_P(TarnexPhotos, KeepsWhatThePhotoCarries) {
  const Row &row = GetParam();
  std::string source = std::string(PICTURE_SUITES) + "/photos/" + row.photo->file;
  ASSERT_TRUE(fs::is_regular_file(source))
      << source << " is missing: scripts/fetch-suites.sh fetches the photos";
  std::string input = Work("in.jpg");
  fs::copy_file(source, input);
  auto [width, height] = ShownSides(input);
  std::string output = row.pipeline->change == Change::kPng ? "out.png" : "out.jpg";
  Args options, shown;
  switch (row.pipeline->change) {
    case Change::kTurn:
      options = {"-r", "90"};
      shown = {"-rotate", "270"};
      break;
    case Change::kCrop: {
      int left = width / 4, top = height / 4;
      int w = std::max(1, width / 2), h = std::max(1, height / 2);
      options = {"-c", std::to_string(left), std::to_string(top), std::to_string(w),
                 std::to_string(h)};
      shown = {"-crop",
               std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(left) + "+" +
                   std::to_string(top)};
      break;
    }
    case Change::kResize:
      options = {"-w", std::to_string(std::max(1, width / 2))};
      break;  // ImageMagick's resize to the result's sides, below
    case Change::kLosslessTurn:
      options = {"-lossless", "-r", "90"};
      shown = {"-rotate", "270"};
      break;
    case Change::kPng:
      break;
  }
  Args args = options;
  args.insert(args.end(), {"-o", output, "in.jpg"});
  std::set<std::string> files = Files();
  RunResult run = Tarnex(args);
  if (row.pipeline->change == Change::kLosslessTurn && run.status == 1) {
    // Sides that are not whole blocks: refused, with nothing written, and
    // the crop it names (where a side is longer than a block) allows it.
    EXPECT_TRUE(run.err.starts_with(kCaption + "warning: -lossless: a ")) << run.err;
    EXPECT_NE(run.err.find(" without re-encoding: its "), std::string::npos) << run.err;
    EXPECT_EQ(Files(), files);
    size_t crop = run.err.find("(a crop first, -c ");
    if (crop == std::string::npos) return;
    int l, t, w, h;
    ASSERT_EQ(std::sscanf(run.err.c_str() + crop, "(a crop first, -c %d %d %d %d", &l, &t, &w,
                          &h),
              4);
    args = {"-lossless", "-c", std::to_string(l), std::to_string(t), std::to_string(w),
            std::to_string(h), "-r", "90", "-o", output, "in.jpg"};
    shown = {"-crop", std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(l) +
                          "+" + std::to_string(t),
             "+repage", "-rotate", "270"};
    run = Tarnex(args);
  }
  ASSERT_EQ(run.status, 0) << Output(run);
  EXPECT_EQ(run.err, "");
  auto [out_width, out_height] = ShownSides(Work(output));
  if (row.pipeline->change == Change::kResize) {
    shown = {"-resize", std::to_string(out_width) + "x" + std::to_string(out_height) + "!"};
  }
  Tags in = Read(input);
  if (row.pipeline->change == Change::kPng) KeepMainXmpOnly(in);
  ExpectTagsKept(in, Read(Work(output)), out_width, out_height,
                 row.pipeline->change == Change::kPng,
                 row.pipeline->change != Change::kPng);
  double psnr = Psnr(Shown(Work(output), {}, "got.png"), Shown(input, shown, "expected.png"));
  EXPECT_GE(psnr, row.pipeline->least_psnr) << "(-1: the sides differ)";
}

INSTANTIATE_TEST_SUITE_P(Files, TarnexPhotos, ::testing::ValuesIn(Rows()),
                         [](const auto &row) { return row.param.name; });

}  // namespace
