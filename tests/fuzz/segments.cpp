// The rules of a JPEG's APPn and COM segments over any payload: the first
// byte chooses the marker (an APPn, or COM) and the change. Each rule ends,
// is done once and for all (a second pass changes nothing), and Photoshop's
// resources lose only whole resources. The segments carried by a decoded
// picture come back as whole segments, their places filled. An XMP packet
// in any form XMP allows is made UTF-8 as glibc's iconv makes it, and its
// orientation read and set as in UTF-8.
#include "segments.h"

#include <iconv.h>

#include <algorithm>

#include "exif.h"
#include "fuzz.h"
#include "photoshop.h"
#include "xmp.h"

namespace {

void CheckRule(int code, const std::string &payload, const SegmentChange &change) {
  SegmentKind kind = KindOfSegment(code, payload);
  std::string kept = payload;
  if (!KeepSegmentTrue(kind, kept, change)) return;
  FUZZ_CHECK(KindOfSegment(code, kept) == kind);
  std::string again = kept;
  FUZZ_CHECK(KeepSegmentTrue(kind, again, change));
  FUZZ_CHECK(again == kept);
}

void CheckPhotoshop(const std::string &payload) {
  std::string dropped = payload;
  if (!DropPhotoshopThumbnails(dropped)) {
    FUZZ_CHECK(dropped == payload);
    return;
  }
  FUZZ_CHECK(dropped.size() <= payload.size());
  FUZZ_CHECK(dropped.starts_with(kPhotoshopSignature));
  std::string again = dropped;
  FUZZ_CHECK(DropPhotoshopThumbnails(again));
  FUZZ_CHECK(again == dropped);
}

void CheckXmp(const std::string &packet, const SegmentChange &change) {
  std::string kept = packet;
  KeepXmpTrue(kept, change.width, change.height, change.upright);
  int before = XmpOrientation(packet);
  FUZZ_CHECK(XmpOrientation(kept) == (change.upright && before >= 1 ? 1 : before));
  std::string again = kept;
  KeepXmpTrue(again, change.width, change.height, change.upright);
  FUZZ_CHECK(again == kept);
  // Only blanks go, and only as many as the size asks.
  size_t size = packet.size() / 2;
  std::string fitted = packet;
  bool fits = FitXmpPacket(fitted, size);
  FUZZ_CHECK(!fits || fitted.size() <= size || packet.size() <= size);
  FUZZ_CHECK(fitted.size() <= packet.size() && fitted.size() >= std::min(size, packet.size()));
  FUZZ_CHECK(XmpOrientation(fitted) == XmpOrientation(packet));
}

// The forms of a packet by its first bytes, as XML's appendix F lists them:
// a byte order mark, or the zero bytes of a first character that is no NUL
// ('0' a zero byte, 'x' any other, '?' anything). The first form that
// matches counts; its mark is skipped, then iconv reads the rest.
struct Form {
  std::string_view start;
  size_t mark;
  const char *iconv_name;  // NULL: UTF-8, kept as it is
};

constexpr Form kForms[] = {
    {std::string_view("\x00\x00\xFE\xFF", 4), 4, "UTF-32BE"},
    {std::string_view("\xFF\xFE\x00\x00", 4), 4, "UTF-32LE"},
    {"\xFE\xFF", 2, "UTF-16BE"},
    {"\xFF\xFE", 2, "UTF-16LE"},
    {"\xEF\xBB\xBF", 3, nullptr},
    {"000x", 0, "UTF-32BE"},
    {"x000", 0, "UTF-32LE"},
    {"0x", 0, "UTF-16BE"},
    {"x0", 0, "UTF-16LE"},
    {"", 0, nullptr},
};

bool Matches(const Form &form, const std::string &packet) {
  if (packet.size() < form.start.size()) return false;
  bool pattern = form.mark == 0;
  for (size_t i = 0; i < form.start.size(); i++) {
    char want = form.start[i], got = packet[i];
    bool match = !pattern ? want == got
                 : want == '0' ? got == 0
                 : want == 'x' ? got != 0
                               : true;
    if (!match) return false;
  }
  return true;
}

// A packet made UTF-8 without its mark as glibc's iconv reads its form;
// UTF-8 as it was, but for its mark.
void CheckUtf8(const std::string &packet) {
  std::string made = packet;
  bool converted = XmpAsUtf8(made);
  const Form *form = kForms;
  while (!Matches(*form, packet)) form++;
  std::string in = packet.substr(form->mark);
  if (form->iconv_name == nullptr) {
    FUZZ_CHECK(converted && made == in);
    return;
  }
  iconv_t convert = iconv_open("UTF-8", form->iconv_name);
  FUZZ_CHECK(convert != reinterpret_cast<iconv_t>(-1));
  std::string out(in.size() * 2 + 4, '\0');
  char *from = in.data(), *to = out.data();
  size_t left = in.size(), room = out.size();
  bool read = iconv(convert, &from, &left, &to, &room) != static_cast<size_t>(-1) && left == 0;
  iconv_close(convert);
  out.resize(out.size() - room);
  FUZZ_CHECK(converted == read);
  FUZZ_CHECK(converted ? made == out : made == packet);
  // The orientation is read from the packet in its form as from the
  // packet made UTF-8, and set to 1 in its form.
  // (A packet made UTF-8 that would be taken for another form, its first
  // character a NUL, or a mark, is no packet to compare with.)
  const Form *again = kForms;
  while (!Matches(*again, made)) again++;
  if (!converted || again->iconv_name != nullptr || again->mark != 0) return;
  FUZZ_CHECK(XmpOrientation(packet) == XmpOrientation(made));
  std::string set = packet, set_made = made;
  SetXmpOrientationNormal(set);
  SetXmpOrientationNormal(set_made);
  FUZZ_CHECK(set.size() == packet.size());
  FUZZ_CHECK(XmpAsUtf8(set) && set == set_made);
}

// The payload cut in parts at each 0xFF byte, carried as segments of the
// codes that follow them, then written with an EXIF block and XMP packet.
void CheckCarried(const std::string &bytes, const SegmentChange &change) {
  std::string carried;
  size_t count = 0;
  for (size_t at = 0; at < bytes.size();) {
    size_t end = bytes.find('\xff', at + 1);
    if (end == std::string::npos) end = bytes.size();
    int code = kApp0 + (static_cast<unsigned char>(bytes[at]) & 15);
    if (static_cast<unsigned char>(bytes[at]) == 0xFE) code = kComment;
    CarrySegment(carried, code, std::string_view(bytes).substr(at, end - at));
    count++;
    at = end;
  }
  KeepCarriedSegmentsTrue(carried, change);
  std::string exif = std::string(kExifSignature) + "II*";
  std::string written = WriteCarriedSegments(carried, exif, "<x/>", change.upright);
  Segment segment;
  size_t at = 0, read = 0;
  while (ReadSegment(written, at, segment)) {
    FUZZ_CHECK(IsMetadataMarker(segment.code));
    read++;
  }
  FUZZ_CHECK(at == written.size());
  FUZZ_CHECK(read <= count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  int code = data[0] == 0xFE ? kComment : kApp0 + (data[0] & 15);
  SegmentChange change{(data[0] & 16) != 0 ? 70000u : 300u, (data[0] & 32) != 0 ? 1u : 400u,
                       (data[0] & 64) != 0};
  std::string rest(reinterpret_cast<const char *>(data + 1), size - 1);
  CheckRule(code, rest, change);
  CheckPhotoshop(rest);
  CheckXmp(rest, change);
  CheckUtf8(rest);
  CheckCarried(rest, change);
  return 0;
}
