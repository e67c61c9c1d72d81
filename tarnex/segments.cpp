// The kinds of a JPEG's APPn and COM segments and their rules.
#include "segments.h"

#include <span>

#include "exif.h"
#include "icc.h"
#include "photoshop.h"
#include "xmp.h"

namespace {

constexpr size_t kLongestPayload = 0xFFFF - 2;

// Compared without the NUL that ends it, as FreeImage compares it; a
// segment that is this header alone holds no packet for FreeImage.
constexpr std::string_view kXmpSignature("http://ns.adobe.com/xap/1.0/");
constexpr size_t kXmpHeader = kXmpHeaderSize;
static_assert(kXmpHeader == kXmpSignature.size() + 1);

bool KeepExifTrue(std::string &payload, const SegmentChange &change) {
  std::span<char> structure = std::span<char>(payload).subspan(kExifSignatureSize);
  return UpdateExif(structure, change.width, change.height, change.upright);
}

bool KeepXmpPacketTrue(std::string &payload, const SegmentChange &change) {
  std::string packet = payload.substr(kXmpHeader);
  KeepXmpTrue(packet, change.width, change.height, change.upright);
  // A packet that no longer fits a segment, even without its padding, goes.
  if (!FitXmpPacket(packet, kLongestPayload - kXmpHeader)) return false;
  payload.replace(kXmpHeader, std::string::npos, packet);
  return true;
}

bool KeepPhotoshopTrue(std::string &payload, const SegmentChange &) {
  // Resources that can't be read are kept as they are, with whatever
  // they hold.
  DropPhotoshopThumbnails(payload);
  return true;
}

// A JFIF marker may hold a thumbnail of its own behind its 14 bytes (its
// sides in the last two), which goes; its density stays.
bool KeepJfifTrue(std::string &payload, const SegmentChange &) {
  constexpr size_t kJfifSize = 14;
  if (payload.size() >= kJfifSize) {
    payload.resize(kJfifSize);
    payload[kJfifSize - 2] = payload[kJfifSize - 1] = 0;
  }
  return true;
}

bool Keep(std::string &, const SegmentChange &) { return true; }
bool Drop(std::string &, const SegmentChange &) { return false; }

// What a decoded picture carries of a segment: the segment, its place alone
// (the bitmap holds its contents), or nothing.
enum class Carried { kSegment, kPlace, kNothing };

struct SegmentRule {
  int code;
  // The payload begins with it and is longer than shortest.
  std::string_view signature;
  size_t shortest;
  SegmentKind kind;
  bool (*keep_true)(std::string &payload, const SegmentChange &change);
  Carried carried;
};

constexpr SegmentRule kRules[] = {
    {kApp1, kExifSignature, 0, SegmentKind::kExif, KeepExifTrue, Carried::kPlace},
    {kApp1, kXmpSignature, kXmpHeader, SegmentKind::kXmp, KeepXmpPacketTrue, Carried::kPlace},
    {kApp1, std::string_view("http://ns.adobe.com/xmp/extension/\0", 35), 0,
     SegmentKind::kExtendedXmp, Keep, Carried::kSegment},
    {kApp0 + 2, std::string_view("ICC_PROFILE\0", 12), 0, SegmentKind::kIcc, Keep,
     Carried::kSegment},
    {kApp0 + 13, kPhotoshopSignature, 0, SegmentKind::kPhotoshop, KeepPhotoshopTrue,
     Carried::kSegment},
    {kApp0, std::string_view("JFXX\0", 5), 0, SegmentKind::kJfxx, Drop, Carried::kSegment},
    {kApp0 + 2, std::string_view("FPXR\0", 5), 0, SegmentKind::kFlashPix, Drop,
     Carried::kSegment},
    {kApp0 + 2, std::string_view("MPF\0", 4), 0, SegmentKind::kMultiPicture, Drop,
     Carried::kNothing},
    {kApp0, std::string_view("JFIF\0", 5), 0, SegmentKind::kJfif, KeepJfifTrue,
     Carried::kPlace},
    {kApp0 + 14, "Adobe", 0, SegmentKind::kAdobe, Keep, Carried::kNothing},
};

const SegmentRule *RuleOf(SegmentKind kind) {
  for (const SegmentRule &rule : kRules) {
    if (rule.kind == kind) return &rule;
  }
  return nullptr;
}

}  // namespace

SegmentKind KindOfSegment(int code, std::string_view payload) {
  for (const SegmentRule &rule : kRules) {
    if (code == rule.code && payload.starts_with(rule.signature) &&
        payload.size() > rule.shortest) {
      return rule.kind;
    }
  }
  return SegmentKind::kOther;
}

bool KeepSegmentTrue(SegmentKind kind, std::string &payload, const SegmentChange &change) {
  const SegmentRule *rule = RuleOf(kind);
  return rule == nullptr || rule->keep_true(payload, change);
}

bool ReadSegment(std::string_view bytes, size_t &at, Segment &segment) {
  if (at > bytes.size() || bytes.size() - at < 4 || static_cast<unsigned char>(bytes[at]) != 0xFF) {
    return false;
  }
  size_t length = static_cast<unsigned char>(bytes[at + 2]) << 8 |
                  static_cast<unsigned char>(bytes[at + 3]);
  if (length < 2 || length > bytes.size() - at - 2) return false;
  segment.code = static_cast<unsigned char>(bytes[at + 1]);
  segment.payload = bytes.substr(at + 4, length - 2);
  at += 2 + length;
  return true;
}

bool AppendSegment(std::string &out, int code, std::string_view payload) {
  if (payload.size() > kLongestPayload) return false;
  size_t length = payload.size() + 2;
  out += static_cast<char>(0xFF);
  out += static_cast<char>(code);
  out += static_cast<char>(length >> 8);
  out += static_cast<char>(length & 0xFF);
  out.append(payload);
  return true;
}

void CarrySegment(std::string &carried, int code, std::string_view payload) {
  SegmentKind kind = KindOfSegment(code, payload);
  const SegmentRule *rule = RuleOf(kind);
  Carried what = rule == nullptr ? Carried::kSegment : rule->carried;
  if (what == Carried::kSegment) AppendSegment(carried, code, payload);
  if (what == Carried::kPlace) {
    int place = kind == SegmentKind::kExif  ? kExifPlace
                : kind == SegmentKind::kXmp ? kXmpPlace
                                            : kJfifPlace;
    AppendSegment(carried, place, {});
  }
}

void KeepCarriedSegmentsTrue(std::string &carried, const SegmentChange &change) {
  std::string kept;
  Segment segment;
  for (size_t at = 0; ReadSegment(carried, at, segment);) {
    std::string payload(segment.payload);
    bool place = segment.code == kExifPlace || segment.code == kXmpPlace ||
                 segment.code == kJfifPlace;
    if (place || KeepSegmentTrue(KindOfSegment(segment.code, payload), payload, change)) {
      AppendSegment(kept, segment.code, payload);
    }
  }
  carried = std::move(kept);
}

namespace {

// Whether the ICC profile of the carried segments describes the pixels
// saved: the header in the segment of sequence number 1, behind the
// signature, that number and the count of segments.
bool ProfileDescribes(std::string_view carried, bool grey) {
  constexpr size_t kSequence = 12, kProfile = 14;
  Segment segment;
  for (size_t at = 0; ReadSegment(carried, at, segment);) {
    if (KindOfSegment(segment.code, segment.payload) == SegmentKind::kIcc &&
        segment.payload.size() > kProfile && segment.payload[kSequence] == 1) {
      return IccProfileDescribes(segment.payload.substr(kProfile), grey);
    }
  }
  return false;
}

}  // namespace

std::string WriteCarriedSegments(std::string_view carried, std::string_view exif,
                                 std::string_view xmp, bool grey) {
  std::string out;
  Segment segment;
  bool jfif_placed = false;
  // A profile of another colour space than the pixels' goes, every segment.
  bool profile = ProfileDescribes(carried, grey);
  for (size_t at = 0; ReadSegment(carried, at, segment);) {
    if (!profile && KindOfSegment(segment.code, segment.payload) == SegmentKind::kIcc) continue;
    // The encoder's JFIF marker takes the first place alone: of an input
    // with two, the output gets one.
    if (segment.code == kJfifPlace) {
      if (!jfif_placed) out.append(carried.substr(at - 4, 4));
      jfif_placed = true;
      continue;
    }
    if (segment.code == kExifPlace || segment.code == kXmpPlace) {
      std::string_view &held = segment.code == kExifPlace ? exif : xmp;
      if (held.empty()) continue;
      std::string payload(held);
      // A packet that no longer fits a segment, even without its padding,
      // goes (an EXIF block keeps its length).
      bool fits = segment.code == kExifPlace ||
                  FitXmpPacket(payload, kLongestPayload - kXmpHeader);
      if (segment.code == kXmpPlace) payload = std::string(kXmpSignature) + '\0' + payload;
      if (fits) AppendSegment(out, kApp1, payload);
      held = {};
      continue;
    }
    out.append(carried.substr(at - segment.payload.size() - 4, segment.payload.size() + 4));
  }
  return out;
}
