// The segments that cameras, phones and photo programs write before a JPEG's
// first scan, through every kind of save: each kind kept, made true or
// removed as Tarnex's rules say, and nothing else changed, as exiftool reads
// the results. The inputs are small files built from those programs' layouts.
// Then the chroma subsampling that a re-encode keeps, as ImageMagick reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "casename.h"
#include "pictures.h"
#include "run.h"
#include "tarnex.h"
#include "tempfolder.h"

namespace {

constexpr char kExifTool[] = "/usr/bin/exiftool";
constexpr char kImageMagick[] = "/usr/bin/convert";
constexpr char kIdentify[] = "/usr/bin/identify";

// The input: a picture whose sides are whole blocks of any subsampling, so
// that -lossless turns it.
constexpr int kWidth = 64, kHeight = 48;

RunResult RunChecked(const std::string &program, const Args &args) {
  RunResult run = RunLinuxProgram(program, args, {});
  if (run.status != 0) throw std::runtime_error(program + ": " + run.err);
  return run;
}

std::string BigEndian(uint32_t value, int size) {
  std::string bytes;
  for (int i = size - 1; i >= 0; i--) bytes += static_cast<char>(value >> (8 * i));
  return bytes;
}

// ---------------------------------------------------------------- segments

struct Segment {
  int code;
  std::string payload;
  bool operator==(const Segment &) const = default;
};

std::string SegmentBytes(const Segment &segment) {
  return "\xff" + std::string(1, static_cast<char>(segment.code)) +
         BigEndian(static_cast<uint32_t>(segment.payload.size() + 2), 2) + segment.payload;
}

// The APPn and COM segments of jpeg before its first scan, in order.
std::vector<Segment> SegmentsOf(const std::string &jpeg) {
  std::vector<Segment> segments;
  size_t at = 2;
  while (at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF) {
    int code = static_cast<unsigned char>(jpeg[at + 1]);
    if (code == 0xDA) break;
    size_t length = static_cast<unsigned char>(jpeg[at + 2]) << 8 |
                    static_cast<unsigned char>(jpeg[at + 3]);
    if ((code >= 0xE0 && code <= 0xEF) || code == 0xFE) {
      segments.push_back({code, jpeg.substr(at + 4, length - 2)});
    }
    at += 2 + length;
  }
  return segments;
}

// jpeg with segments after its first segment (the JFIF marker that
// FreeImage writes first, which a JFXX extension must follow).
std::string WithSegments(const std::string &jpeg, const std::vector<Segment> &segments) {
  size_t first = 4 + (static_cast<unsigned char>(jpeg[4]) << 8 | static_cast<unsigned char>(jpeg[5]));
  std::string bytes = jpeg.substr(0, first);
  for (const Segment &segment : segments) bytes += SegmentBytes(segment);
  return bytes + jpeg.substr(first);
}

bool Begins(const Segment &segment, int code, const std::string &signature) {
  return segment.code == code && segment.payload.starts_with(signature);
}

// What the rules do to a segment after a change; without one, every
// segment is kept as it was but those of the coding and the multi-picture
// index, whose pictures after the file's end a re-encode does not copy.
enum class Fate { kKept, kChanged, kRemoved, kCoding };

bool IsJfif(const Segment &segment) { return Begins(segment, 0xE0, std::string("JFIF\0", 5)); }

// The JFIF and Adobe markers are the coding's: the encoder's own on the
// decoding path, TurboJPEG's (as jpegtran's) on the lossless one.
bool IsMultiPicture(const Segment &segment) {
  return Begins(segment, 0xE2, std::string("MPF\0", 4));
}

Fate FateOf(const Segment &segment, bool changed = true) {
  if (IsJfif(segment) || Begins(segment, 0xEE, "Adobe")) return Fate::kCoding;
  if (IsMultiPicture(segment)) return Fate::kRemoved;
  if (!changed) return Fate::kKept;
  if (Begins(segment, 0xE0, std::string("JFXX\0", 5))) return Fate::kRemoved;
  if (Begins(segment, 0xE1, kExifSignature) || Begins(segment, 0xE1, kXmpSignature) ||
      Begins(segment, 0xED, std::string("Photoshop 3.0\0", 14))) {
    return Fate::kChanged;
  }
  return Fate::kKept;
}

// ---------------------------------------------------------------- layouts

// A small JPEG, as thumbnails are.
std::string Thumbnail(const TarnexFolders &folders) {
  std::string path = folders.Work("thumbnail.jpg");
  WritePatternPicture(path, FIF_JPEG, 16, 12);
  return ReadFileBytes(path);
}

// The file at path with tags written by exiftool.
void WriteTags(const std::string &path, Args tags) {
  Args args{"-q", "-n", "-overwrite_original"};
  args.insert(args.end(), tags.begin(), tags.end());
  args.push_back(path);
  RunChecked(kExifTool, args);
}

// Photoshop's APP13, as exiftool writes it: IPTC's caption and keywords and
// Photoshop's JPEG thumbnail resource (0x040C).
void PhotoshopIptcAndThumbnail(const TarnexFolders &folders, std::string &jpeg) {
  std::string path = folders.Work("photoshop.jpg");
  WriteFileBytes(folders.Work("thumbnail.jpg"), Thumbnail(folders));
  WriteFileBytes(path, jpeg);
  WriteTags(path, {"-IPTC:Caption-Abstract=A harbour at dawn", "-IPTC:Keywords=harbour",
                   "-IPTC:Keywords=dawn", "-IPTC:CopyrightNotice=(c) A. Photographer",
                   "-Photoshop:PhotoshopThumbnail<=" + folders.Work("thumbnail.jpg")});
  jpeg = ReadFileBytes(path);
}

// The same, the segment padded with zeros after its last resource, as some
// writers pad it.
void PhotoshopPaddedWithZeros(const TarnexFolders &folders, std::string &jpeg) {
  PhotoshopIptcAndThumbnail(folders, jpeg);
  std::string padded = jpeg.substr(0, 2);
  size_t at = 2;
  for (Segment segment : SegmentsOf(jpeg)) {
    at = jpeg.find(SegmentBytes(segment), at) + SegmentBytes(segment).size();
    if (segment.code == 0xED) segment.payload += std::string(4, '\0');
    padded += SegmentBytes(segment);
  }
  jpeg = padded + jpeg.substr(at);
}

// A JFXX extension after the JFIF marker holding a JPEG thumbnail (code
// 0x10), as some cameras and scanners write.
void Jfxx(const TarnexFolders &folders, std::string &jpeg) {
  jpeg = WithSegments(jpeg, {{0xE0, std::string("JFXX\0\x10", 6) + Thumbnail(folders)}});
}

// The 128-byte header of an ICC profile of size bytes and its tag table.
std::string IccProfile(uint32_t size) {
  std::string header = BigEndian(size, 4) + "none" + BigEndian(0x02100000, 4) + "mntrRGB XYZ " +
                       std::string(12, '\0') + "acsp" + std::string(24, '\0') +
                       BigEndian(0, 4) + BigEndian(0xF6D6, 4) + BigEndian(0x10000, 4) +
                       BigEndian(0xD32D, 4) + "none" + std::string(44, '\0');
  // Two tags: the white point and a block of private data that makes the
  // profile longer than a segment holds.
  std::string table = BigEndian(2, 4) + "wtpt" + BigEndian(128 + 4 + 24, 4) + BigEndian(20, 4) +
                      "zxml" + BigEndian(128 + 4 + 24 + 20, 4) +
                      BigEndian(size - (128 + 4 + 24 + 20), 4);
  std::string white = "XYZ " + std::string(4, '\0') + BigEndian(0xF6D6, 4) +
                      BigEndian(0x10000, 4) + BigEndian(0xD32D, 4);
  std::string data = "data" + std::string(4, '\0');
  std::string profile = header + table + white + data;
  for (uint32_t i = 0; profile.size() < size; i++) profile += static_cast<char>(i * 7);
  return profile;
}

// An ICC profile in two APP2 segments, each with its number and the count.
void TwoSegmentIcc(const TarnexFolders &, std::string &jpeg) {
  std::string profile = IccProfile(90000);
  const size_t kChunk = 65519;
  std::vector<Segment> segments;
  for (size_t at = 0, number = 1; at < profile.size(); at += kChunk, number++) {
    segments.push_back({0xE2, std::string("ICC_PROFILE\0", 12) +
                                  static_cast<char>(number) + '\x02' + profile.substr(at, kChunk)});
  }
  jpeg = WithSegments(jpeg, segments);
}

// The MD5 of bytes in upper-case hex, as extended XMP's GUID is.
std::string Md5(const TarnexFolders &folders, const std::string &bytes) {
  std::string path = folders.Work("md5.bin");
  WriteFileBytes(path, bytes);
  std::string sum = RunChecked("/usr/bin/md5sum", {path}).out.substr(0, 32);
  for (char &c : sum) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return sum;
}

// A phone's extended XMP: a depth map in an extended packet of three APP1
// segments, which the main packet's xmpNote:HasExtendedXMP names by the
// packet's MD5.
void ExtendedXmp(const TarnexFolders &folders, std::string &jpeg) {
  std::string depth;
  for (int i = 0; i < 140000; i++) depth += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef"[(i * 7 + i / 13) % 32];
  std::string extended =
      "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
      "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
      "xmlns:GDepth='http://ns.google.com/photos/1.0/depthmap/' GDepth:Data='" +
      depth + "'/></rdf:RDF></x:xmpmeta>";
  std::string guid = Md5(folders, extended);
  std::vector<Segment> segments{
      {0xE1, kXmpSignature + XmpPacket("xmlns:xmpNote='http://ns.adobe.com/xmp/note/' "
                                       "xmpNote:HasExtendedXMP='" + guid + "' "
                                       "xmlns:GDepth='http://ns.google.com/photos/1.0/depthmap/' "
                                       "GDepth:Format='RangeInverse' GDepth:Mime='image/jpeg'")}};
  const size_t kChunk = 65000;
  for (size_t at = 0; at < extended.size(); at += kChunk) {
    segments.push_back({0xE1, std::string("http://ns.adobe.com/xmp/extension/\0", 35) + guid +
                                  BigEndian(static_cast<uint32_t>(extended.size()), 4) +
                                  BigEndian(static_cast<uint32_t>(at), 4) +
                                  extended.substr(at, kChunk)});
  }
  jpeg = WithSegments(jpeg, segments);
}

// An APPn segment that Tarnex knows nothing of: a phone maker's APP7.
void UnknownApp7(const TarnexFolders &, std::string &jpeg) {
  std::string payload = std::string("Qualcomm Camera Attributes\0", 27);
  for (int i = 0; i < 300; i++) payload += static_cast<char>(i * 31);
  jpeg = WithSegments(jpeg, {{0xE7, payload}});
}

// Photoshop's and Adobe's programs' APP14: the colour transform (1, YCbCr).
void AdobeApp14(const TarnexFolders &, std::string &jpeg) {
  jpeg = WithSegments(jpeg, {{0xEE, std::string("Adobe\0\x64\x80\0\0\0\x01", 12)}});
}

void Comment(const TarnexFolders &folders, std::string &jpeg) {
  std::string path = folders.Work("comment.jpg");
  WriteFileBytes(path, jpeg);
  WriteTags(path, {"-Comment=Taken from the north pier"});
  jpeg = ReadFileBytes(path);
}

// A camera's EXIF block, with its sides and a thumbnail, and an XMP packet
// that repeats the sides and the orientation, as exiftool writes them.
void ExifAndXmp(const TarnexFolders &folders, std::string &jpeg) {
  std::string path = folders.Work("exif.jpg");
  WriteFileBytes(path, jpeg);
  WriteFileBytes(folders.Work("thumbnail.jpg"), Thumbnail(folders));
  std::string width = std::to_string(kWidth), height = std::to_string(kHeight);
  WriteTags(path, {"-IFD0:Make=Camera maker", "-IFD0:Orientation=1",
                   "-ExifIFD:ExifImageWidth=" + width, "-ExifIFD:ExifImageHeight=" + height,
                   "-ExifIFD:DateTimeOriginal=2026:05:01 06:07:08",
                   "-ThumbnailImage<=" + folders.Work("thumbnail.jpg"),
                   "-XMP-exif:ExifImageWidth=" + width, "-XMP-exif:ExifImageHeight=" + height,
                   "-XMP-tiff:Orientation=1", "-XMP-dc:Title=Harbour"});
  jpeg = ReadFileBytes(path);
}

// A camera's multi-picture index (APP2 "MPF"): the primary picture and a
// preview that follows it after its end, by its offset from the index's
// TIFF header.
void MultiPicturePreview(const TarnexFolders &folders, std::string &jpeg) {
  std::string preview = Thumbnail(folders);
  auto index = [&](uint32_t primary_size, uint32_t preview_offset) {
    std::string entries = BigEndian(0x20030000, 4) + BigEndian(primary_size, 4) +
                          BigEndian(0, 4) + BigEndian(0, 4) + BigEndian(0x00010001, 4) +
                          BigEndian(static_cast<uint32_t>(preview.size()), 4) +
                          BigEndian(preview_offset, 4) + BigEndian(0, 4);
    // The header, then 3 entries: MPFVersion, NumberOfImages, MPEntry
    // (its 32 bytes behind the directory).
    return std::string("MPF\0MM\0\x2a\0\0\0\x08", 12) + BigEndian(3, 2) +
           BigEndian(0xB000, 2) + BigEndian(7, 2) + BigEndian(4, 4) + "0100" +
           BigEndian(0xB001, 2) + BigEndian(4, 2) + BigEndian(1, 4) + BigEndian(2, 4) +
           BigEndian(0xB002, 2) + BigEndian(7, 2) + BigEndian(32, 4) +
           BigEndian(8 + 2 + 3 * 12 + 4, 4) + BigEndian(0, 4) + entries;
  };
  std::string with = WithSegments(jpeg, {{0xE2, index(0, 0)}});
  size_t header = with.find("MPF") + 4;
  jpeg = WithSegments(jpeg, {{0xE2, index(static_cast<uint32_t>(with.size()),
                                          static_cast<uint32_t>(with.size() - header))}}) +
         preview;
}

// An XMP packet that fills its segment, padding and all (as a writer that
// pads to the segment leaves it), whose sides are a digit short: the true
// sides fit only in place of some of its padding.
void XmpFillingItsSegment(const TarnexFolders &, std::string &jpeg) {
  std::string packet = XmpPacket("xmlns:exif='http://ns.adobe.com/exif/1.0/' "
                                 "exif:PixelXDimension='6' exif:PixelYDimension='4'");
  size_t end = packet.rfind("<?xpacket end");
  packet.insert(end, std::string(65533 - kXmpSignature.size() - packet.size(), ' '));
  jpeg = WithSegments(jpeg, {{0xE1, kXmpSignature + packet}});
}

constexpr uint16_t kSlong = 9;

// A camera's EXIF block laid out by hand: IFD0 with the make and the
// orientation (of type orientation_type), the Exif IFD with the stored
// sides (of type sides_type) and IFD1 with a JPEG thumbnail.
std::string CameraExif(const TarnexFolders &folders, const std::string &make,
                       uint16_t orientation_type, uint32_t orientation, uint16_t sides_type,
                       uint32_t width, uint32_t height) {
  ExifBlock block(false);
  auto value = [&](uint16_t type, uint32_t number) {
    return type == 3 ? block.Short(static_cast<uint16_t>(number)) : block.Long(number);
  };
  block.AddDirectory({ExifBlock::Ascii(0x010F, make),
                      {0x0112, orientation_type, 1, value(orientation_type, orientation)},
                      {0x8769, 4, 1, "", 1}},
                     2);
  block.AddDirectory({{0xA002, sides_type, 1, value(sides_type, width)},
                      {0xA003, sides_type, 1, value(sides_type, height)}});
  std::string thumbnail = Thumbnail(folders);
  block.AddDirectory(
      {{0x0201, 4, 1, "", 3}, {0x0202, 4, 1, block.Long(static_cast<uint32_t>(thumbnail.size()))}});
  block.AddBytes(thumbnail);
  return block.Bytes();
}

// FUJIFILM's, GIMP's and gThumb's sides as SLONGs.
void SlongSides(const TarnexFolders &folders, std::string &jpeg) {
  jpeg = WithSegments(
      jpeg, {{0xE1, CameraExif(folders, "FUJIFILM", 3, 1, kSlong, kWidth, kHeight)}});
}

// A Panasonic DMC-GF1's Orientation as an SLONG, 6: stored on its side, the
// picture displays with the input's sides.
void SlongOrientation(const TarnexFolders &folders, std::string &jpeg) {
  std::string stored = folders.Work("stored.jpg");
  WritePatternPicture(stored, FIF_JPEG, kHeight, kWidth);
  jpeg = WithSegments(ReadFileBytes(stored),
                      {{0xE1, CameraExif(folders, "Panasonic", kSlong, 6, 3, kHeight, kWidth)}});
}

// A JFIF marker with a thumbnail of its own (2 x 2 RGB) on a photo stored
// on its side (EXIF Orientation 6): a lossless turn that cancels the
// orientation leaves the blocks, and its JFIF marker, where they were.
void JfifThumbnail(const TarnexFolders &folders, std::string &jpeg) {
  std::string path = folders.Work("jfif.jpg");
  WritePatternPicture(path, FIF_JPEG, kHeight, kWidth);
  std::string stored = ReadFileBytes(path);
  size_t end = 4 + (static_cast<unsigned char>(stored[4]) << 8 | static_cast<unsigned char>(stored[5]));
  std::string jfif = stored.substr(6, 12) + '\x02' + '\x02' + std::string(12, '\x7f');
  WriteFileBytes(path, stored.substr(0, 2) + SegmentBytes({0xE0, jfif}) + stored.substr(end));
  WriteTags(path, {"-IFD0:Orientation=6"});
  jpeg = ReadFileBytes(path);
}

// A second JFIF marker after the first, as some editors leave one: the
// output still holds one, the encoder's (or TurboJPEG's) in the first's
// place.
void TwoJfifMarkers(const TarnexFolders &, std::string &jpeg) {
  std::string jfif = SegmentsOf(jpeg).at(0).payload;
  jpeg = WithSegments(jpeg, {{0xFE, "between"}, {0xE0, jfif}});
}

// An ICC profile's header alone, of the colour space space ("CMYK",
// "RGB ", "GRAY"), with no tags.
std::string IccProfile(const std::string &space) {
  std::string profile(132, '\0');
  profile.replace(0, 4, BigEndian(132, 4));
  profile.replace(8, 4, BigEndian(0x02100000, 4));
  profile.replace(12, 4, space == "CMYK" ? "prtr" : "mntr");
  profile.replace(16, 4, space);
  profile.replace(20, 4, space == "CMYK" ? "Lab " : "XYZ ");
  profile.replace(36, 4, "acsp");
  return profile;
}

// The picture made by ImageMagick in its colour space colourspace, the JFIF
// marker first and then a colour profile of space.
void WithProfile(const TarnexFolders &folders, std::string &jpeg, const std::string &colourspace,
                 const std::string &space) {
  std::string jfif = SegmentBytes(SegmentsOf(jpeg).at(0));
  WriteFileBytes(folders.Work("plain.jpg"), jpeg);
  RunChecked(kImageMagick, {folders.Work("plain.jpg"), "-colorspace", colourspace,
                            folders.Work("spaced.jpg")});
  std::string spaced = ReadFileBytes(folders.Work("spaced.jpg"));
  std::vector<Segment> segments = SegmentsOf(spaced);
  size_t rest = 2;
  if (!segments.empty() && IsJfif(segments[0])) rest += SegmentBytes(segments[0]).size();
  jpeg = spaced.substr(0, 2) + jfif +
         SegmentBytes({0xE2, std::string("ICC_PROFILE\0\x01\x01", 14) + IccProfile(space)}) +
         spaced.substr(rest);
}

// A CMYK JPEG with its CMYK profile, which describes none of the RGB
// pixels that a decoding saves: a lossless save alone keeps it.
void CmykWithCmykProfile(const TarnexFolders &folders, std::string &jpeg) {
  WithProfile(folders, jpeg, "CMYK", "CMYK");
}
// A greyscale JPEG with a grey profile, which every save keeps.
void GreyWithGreyProfile(const TarnexFolders &folders, std::string &jpeg) {
  WithProfile(folders, jpeg, "Gray", "GRAY");
}
// The same with an RGB profile, which describes no grey pixels.
void GreyWithRgbProfile(const TarnexFolders &folders, std::string &jpeg) {
  WithProfile(folders, jpeg, "Gray", "RGB ");
}

struct Layout {
  const char *name;
  void (*make)(const TarnexFolders &folders, std::string &jpeg);
  // Stored turned: every save turns it upright, a change.
  bool turned = false;
  // Its colour profile describes another colour space than the pixels a
  // decoding saves.
  bool foreign_profile = false;
};

void PrintTo(const Layout &layout, std::ostream *out) { *out << layout.name; }

// One row a layout.
const Layout kLayouts[] = {
    {"PhotoshopIptcAndThumbnail", PhotoshopIptcAndThumbnail},
    {"PhotoshopPaddedWithZeros", PhotoshopPaddedWithZeros},
    {"Jfxx", Jfxx},
    {"ExtendedXmp3", ExtendedXmp},
    {"Icc2", TwoSegmentIcc},
    {"UnknownApp7", UnknownApp7},
    {"AdobeApp14", AdobeApp14},
    {"Comment", Comment},
    {"ExifAndXmp", ExifAndXmp},
    {"XmpFillingItsSegment", XmpFillingItsSegment},
    {"MultiPicturePreview", MultiPicturePreview},
    {"JfifThumbnail", JfifThumbnail, true},
    {"TwoJfifMarkers", TwoJfifMarkers},
    {"CmykWithCmykProfile", CmykWithCmykProfile, false, true},
    {"GreyWithGreyProfile", GreyWithGreyProfile},
    {"GreyWithRgbProfile", GreyWithRgbProfile, false, true},
    {"SlongSides", SlongSides},
    {"SlongOrientation", SlongOrientation, true},
};

// ---------------------------------------------------------------- saves

struct Save {
  const char *name;
  Args args;
  const char *output;
  // The sides of the result.
  int width, height;
  bool lossless;
  bool changed = true;
};

void PrintTo(const Save &save, std::ostream *out) { *out << save.name; }

const Save kSaves[] = {
    {"Turned", {"-r", "90"}, "out.jpg", kHeight, kWidth, false},
    {"Cropped", {"-c", "16", "8", "32", "16"}, "out.jpg", 32, 16, false},
    {"Resized", {"-w", "32"}, "out.jpg", 32, 24, false},
    {"TurnedLosslessly", {"-lossless", "-r", "90"}, "out.jpg", kHeight, kWidth, true},
    {"Png", {}, "out.png", kWidth, kHeight, false},
    {"Resaved", {}, "out.jpg", kWidth, kHeight, false, false},
};

// exiftool's reading of a file ("-a -G1 -validate"): tag by group:name, and
// its warnings.
struct Tags {
  std::map<std::string, std::string> values;
  std::set<std::string> warnings;
};

Tags ReadTags(const std::string &path) {
  RunResult run = RunChecked(kExifTool, {"-a", "-G1", "-s", "-n", "-all", "-validate", path});
  Tags tags;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    size_t close = line.find(']'), colon = line.find(" : ");
    if (line.empty() || line[0] != '[' || close == std::string::npos || colon == std::string::npos) {
      continue;
    }
    std::string group = line.substr(1, close - 1);
    std::string name = line.substr(close + 1, colon - close - 1);
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    std::string value = line.substr(colon + 3);
    if (group == "ExifTool" && name == "Warning") {
      tags.warnings.insert(value);
    } else if ((group != "ExifTool" && group != "System" && group != "File" &&
                group != "Composite") ||
               (group == "File" && name == "Comment")) {
      tags.values[group + ":" + name] = value;
    }
  }
  return tags;
}

bool InGroup(const std::string &key, const std::string &group) {
  return key.starts_with(group + ":");
}

// The tags that a save keeps: a JPEG all but the JFIF marker's, which is
// the encoder's on the decoding path; a PNG the XMP packet and the colour
// profile.
bool Compared(const std::string &key, const Save &save, bool png) {
  if (png) return key.starts_with("XMP-") || key.starts_with("ICC");
  return save.lossless || (!InGroup(key, "JFIF") && !InGroup(key, "Adobe"));
}

std::map<std::string, std::string> ComparedTags(const Tags &tags, const Save &save, bool png) {
  std::map<std::string, std::string> compared;
  for (const auto &[key, value] : tags.values) {
    if (Compared(key, save, png)) compared[key] = value;
  }
  return compared;
}

// What a save makes of the input's tags: the sides and orientation true,
// every thumbnail gone (a PNG's save changes nothing).
std::map<std::string, std::string> ExpectedTags(const Tags &input, const Save &save, bool png,
                                                bool changed) {
  std::map<std::string, std::string> expected;
  for (const auto &[key, value] : ComparedTags(input, save, png)) {
    bool multi_picture = key.starts_with("MPF") || key.starts_with("MPImage");
    if (png || (!changed && !multi_picture)) {
      expected[key] = value;
    } else if (InGroup(key, "IFD1") || key == "Photoshop:PhotoshopThumbnail" ||
               key.ends_with(":ThumbnailImage") || InGroup(key, "JFXX") || multi_picture ||
               key.starts_with("JFIF:Thumbnail")) {
      continue;
    } else if (key == "IFD0:Orientation" || key == "XMP-tiff:Orientation") {
      expected[key] = "1";
    } else if (key == "ExifIFD:ExifImageWidth" || key == "XMP-exif:ExifImageWidth") {
      expected[key] = std::to_string(save.width);
    } else if (key == "ExifIFD:ExifImageHeight" || key == "XMP-exif:ExifImageHeight") {
      expected[key] = std::to_string(save.height);
    } else {
      expected[key] = value;
    }
  }
  return expected;
}

// jpeg without its extended XMP, which no PNG holds.
std::string WithoutExtendedXmp(const std::string &jpeg) {
  std::string bytes = jpeg.substr(0, 2);
  size_t at = 2;
  for (const Segment &segment : SegmentsOf(jpeg)) {
    if (!Begins(segment, 0xE1, "http://ns.adobe.com/xmp/extension/")) {
      bytes += SegmentBytes(segment);
    }
    at = jpeg.find(SegmentBytes(segment), at) + SegmentBytes(segment).size();
  }
  return bytes + jpeg.substr(at);
}

class TarnexSegments : public ::testing::TestWithParam<std::tuple<Layout, Save>>,
                       public TarnexFolders {};

TEST_P(TarnexSegments, AreKeptMadeTrueOrRemoved) {
  const auto &[layout, save] = GetParam();
  std::string input = Work("in.jpg");
  WritePatternPicture(input, FIF_JPEG, kWidth, kHeight);
  std::string jpeg = ReadFileBytes(input);
  layout.make(*this, jpeg);
  WriteFileBytes(input, jpeg);
  Args args = save.args;
  args.insert(args.end(), {"-o", save.output, "in.jpg"});
  RunResult run = Tarnex(args);
  ASSERT_EQ(run.status, 0) << run.err;
  std::string output = Work(save.output);
  bool png = std::string(save.output).ends_with(".png");

  std::string compared = Work("compared.jpg");
  WriteFileBytes(compared, png ? WithoutExtendedXmp(jpeg) : jpeg);
  Tags before = ReadTags(compared), after = ReadTags(output);
  bool changed = save.changed || layout.turned;
  // A profile of another colour space goes wherever the pixels are decoded.
  bool profile_goes = layout.foreign_profile && !save.lossless;
  std::map<std::string, std::string> expected_tags = ExpectedTags(before, save, png, changed);
  std::erase_if(expected_tags, [&](const auto &tag) {
    return profile_goes && tag.first.starts_with("ICC");
  });
  EXPECT_EQ(ComparedTags(after, save, png), expected_tags);
  for (const std::string &warning : after.warnings) {
    EXPECT_TRUE(before.warnings.contains(warning)) << "a new warning: " << warning;
  }
  if (png) return;
  // The segments, in their order: each as it was but those changed or
  // removed, and the encoder's JFIF marker where the input's was.
  std::vector<Segment> expected, kept;
  for (const Segment &segment : SegmentsOf(jpeg)) {
    Fate fate = FateOf(segment, changed);
    if (profile_goes && Begins(segment, 0xE2, "ICC_PROFILE")) continue;
    if (fate == Fate::kKept) expected.push_back(segment);
    if (fate == Fate::kChanged) expected.push_back({segment.code, "changed"});
  }
  for (const Segment &segment : SegmentsOf(ReadFileBytes(output))) {
    Fate fate = FateOf(segment, changed);
    if (fate == Fate::kKept || fate == Fate::kRemoved) kept.push_back(segment);
    if (fate == Fate::kChanged) kept.push_back({segment.code, "changed"});
  }
  EXPECT_EQ(kept, expected);
  // An XMP packet that filled its segment still does: its padding gave
  // only the room that its new sides took.
  for (const Segment &segment : SegmentsOf(jpeg)) {
    if (!Begins(segment, 0xE1, kXmpSignature) || segment.payload.size() != 65533) continue;
    for (const Segment &saved : SegmentsOf(ReadFileBytes(output))) {
      if (Begins(saved, 0xE1, kXmpSignature)) {
        EXPECT_EQ(saved.payload.size(), 65533u);
      }
    }
  }
  // One JFIF marker: the input's is not copied beside the encoder's.
  std::vector<Segment> out = SegmentsOf(ReadFileBytes(output));
  EXPECT_EQ(std::count_if(out.begin(), out.end(), IsJfif), 1);
  if (!save.lossless) {
    EXPECT_EQ(std::count_if(out.begin(), out.end(),
                            [](const Segment &segment) { return FateOf(segment) == Fate::kCoding; }),
              1);
  }
}

// A decoded JPEG's segments are held until its save: beyond the limit of
// their bytes, the file is refused before it is decoded.
class TarnexSegmentLimit : public ::testing::Test, public TarnexFolders {};

TEST_F(TarnexSegmentLimit, RefusesMoreSegmentBytesThanTheLimit) {
  std::string input = Work("in.jpg");
  WritePatternPicture(input, FIF_JPEG, kWidth, kHeight);
  // 16 MiB is the limit; 257 full segments are 16 MiB and 256 bytes more.
  const size_t kFull = 65533;
  std::vector<Segment> segments(257, {0xE7, std::string(kFull, 'x')});
  std::string within = WithSegments(ReadFileBytes(input), std::vector<Segment>(
                                                              segments.begin(), segments.end() - 2));
  WriteFileBytes(Work("within.jpg"), within);
  RunResult kept = Tarnex({"-o", "within-out.jpg", "within.jpg"});
  ASSERT_EQ(kept.status, 0) << kept.err;
  EXPECT_EQ(SegmentsOf(ReadFileBytes(Work("within-out.jpg"))).size(), 256u);
  WriteFileBytes(input, WithSegments(ReadFileBytes(input), segments));
  RunResult run = Tarnex({"-o", "out.jpg", "in.jpg"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, Warning("Input file in.jpg has " + std::to_string(257 * (kFull + 4) + 18) +
                             " bytes of APPn and COM segments, more than the limit of 16777216 "
                             "bytes"));
  EXPECT_FALSE(Files().contains("out.jpg"));
}

std::string SegmentsCaseName(const ::testing::TestParamInfo<std::tuple<Layout, Save>> &test) {
  return std::string(std::get<0>(test.param).name) + "_" + std::get<1>(test.param).name;
}

INSTANTIATE_TEST_SUITE_P(Layouts, TarnexSegments,
                         ::testing::Combine(::testing::ValuesIn(kLayouts),
                                            ::testing::ValuesIn(kSaves)),
                         SegmentsCaseName);

// ---------------------------------------------------------------- chroma

struct Chroma {
  const char *name;
  // ImageMagick's sampling factor for the input ("" for greyscale), the
  // options of the save and the sampling expected.
  const char *input;
  Args options;
  const char *expected;
};

void PrintTo(const Chroma &chroma, std::ostream *out) { *out << chroma.name; }

// -oq 65636 is 100 with JPEG_SUBSAMPLING_444 (0x10000), 16484 100 with
// JPEG_SUBSAMPLING_420 (0x4000).
const Chroma kChromas[] = {
    {"Kept444", "1x1,1x1,1x1", {}, "1x1,1x1,1x1"},
    {"Kept422", "2x1,1x1,1x1", {"-c", "0", "0", "40", "30"}, "2x1,1x1,1x1"},
    {"Kept420", "2x2,1x1,1x1", {"-w", "40"}, "2x2,1x1,1x1"},
    {"Kept411", "4x1,1x1,1x1", {}, "4x1,1x1,1x1"},
    {"GreyStaysGrey", "", {"-r", "90"}, "1x1"},
    // FreeImage's encoder has no 4:4:0: the finer 4:4:4, never less colour.
    {"Kept440As444", "1x2,1x1,1x1", {}, "1x1,1x1,1x1"},
    // A quarter turn swaps the sides' colour detail: 4:2:2's becomes
    // 4:4:0's, and 4:4:0's 4:2:2's.
    {"Turned422As444", "2x1,1x1,1x1", {"-r", "90"}, "1x1,1x1,1x1"},
    {"Turned440As422", "1x2,1x1,1x1", {"-r", "270"}, "2x1,1x1,1x1"},
    {"TurnedTwice422", "2x1,1x1,1x1", {"-r", "90", "-r", "90"}, "2x1,1x1,1x1"},
    // Any other angle mixes the sides: the finer detail along both.
    {"Rotated422As444", "2x1,1x1,1x1", {"-r", "30"}, "1x1,1x1,1x1"},
    {"NamedBy444Flag", "2x2,1x1,1x1", {"-oq", "65636"}, "1x1,1x1,1x1"},
    {"NamedBy420Flag", "1x1,1x1,1x1", {"-oq", "16484"}, "2x2,1x1,1x1"},
    {"QualityAloneKeeps444", "1x1,1x1,1x1", {"-oq", "90"}, "1x1,1x1,1x1"},
};

class TarnexChroma : public ::testing::TestWithParam<Chroma>, public TarnexFolders {};
class TarnexChromaFromPng : public ::testing::Test, public TarnexFolders {};

std::string SamplingOf(const std::string &path) {
  return RunChecked(kIdentify, {"-format", "%[jpeg:sampling-factor]", path}).out;
}

TEST_P(TarnexChroma, ReEncodeKeepsTheInputsSubsampling) {
  const Chroma &chroma = GetParam();
  std::string input = Work("in.jpg");
  WritePatternPicture(Work("in.png"), FIF_PNG, kWidth, kHeight);
  Args make{Work("in.png"), "-quality", "95"};
  bool grey = std::string(chroma.input).empty();
  if (grey) {
    make.insert(make.end(), {"-colorspace", "Gray"});
  } else {
    make.insert(make.end(), {"-sampling-factor", chroma.input});
  }
  make.push_back(input);
  RunChecked(kImageMagick, make);
  ASSERT_EQ(SamplingOf(input), grey ? "1x1" : chroma.input);
  Args args = chroma.options;
  args.insert(args.end(), {"-o", "out.jpg", "in.jpg"});
  RunResult run = Tarnex(args);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(SamplingOf(Work("out.jpg")), chroma.expected);
}

// A JPEG made from a PNG keeps the encoder's default, 4:2:0.
TEST_F(TarnexChromaFromPng, KeepsTheEncodersDefault) {
  WritePatternPicture(Work("in.png"), FIF_PNG, kWidth, kHeight);
  RunResult run = Tarnex({"-o", "out.jpg", "in.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(SamplingOf(Work("out.jpg")), "2x2,1x1,1x1");
}

INSTANTIATE_TEST_SUITE_P(Samplings, TarnexChroma, ::testing::ValuesIn(kChromas), CaseName());

}  // namespace
