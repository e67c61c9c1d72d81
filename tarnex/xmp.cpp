// The fields of an XMP packet.
#include "xmp.h"

#include <cctype>
#include <vector>

#include "orientation.h"

namespace {

constexpr std::string_view kOrientationName = "tiff:Orientation";
constexpr std::string_view kWidthName = "exif:PixelXDimension";
constexpr std::string_view kHeightName = "exif:PixelYDimension";

bool IsNameCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' ||
         c == '.' || c == ':';
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The value of a use of name that ends at end: an element's text or an
// attribute's quoted value, as [begin, end) of the packet; npos as begin
// when the use is neither.
size_t ValueAfter(std::string_view packet, std::string_view name, size_t at, size_t &end) {
  size_t after = at + name.size();
  if (at >= 1 && packet[at - 1] == '<') {
    // <tiff:Orientation>6</tiff:Orientation>
    if (after >= packet.size() || packet[after] != '>') return std::string_view::npos;
    size_t close = packet.find('<', after + 1);
    if (close == std::string_view::npos || packet.substr(close, 2) != "</" ||
        packet.substr(close + 2, name.size()) != name ||
        packet.substr(close + 2 + name.size(), 1) != ">") {
      return std::string_view::npos;
    }
    end = close;
    return after + 1;
  }
  // tiff:Orientation="6", with blanks around the equals sign
  size_t i = after;
  while (i < packet.size() && IsBlank(packet[i])) i++;
  if (i >= packet.size() || packet[i] != '=') return std::string_view::npos;
  i++;
  while (i < packet.size() && IsBlank(packet[i])) i++;
  if (i >= packet.size() || (packet[i] != '"' && packet[i] != '\'')) return std::string_view::npos;
  size_t close = packet.find(packet[i], i + 1);
  if (close == std::string_view::npos) return std::string_view::npos;
  end = close;
  return i + 1;
}

// The value of the packet's one use of name, as [begin, end). Every use of
// the name counts: an element, an attribute, or anything else, which makes
// the value unknown. False for none, or unknown (unknown set).
bool FindXmpValue(std::string_view packet, std::string_view name, size_t &begin, size_t &end,
                  bool &unknown) {
  unknown = false;
  bool found = false;
  for (size_t at = packet.find(name); at != std::string_view::npos;
       at = packet.find(name, at + 1)) {
    size_t after = at + name.size();
    bool whole = (at == 0 || !IsNameCharacter(packet[at - 1])) &&
                 (after == packet.size() || !IsNameCharacter(packet[after]));
    if (!whole) continue;
    if (at >= 2 && packet.substr(at - 2, 2) == "</") continue;  // an element's end
    size_t value_end = 0;
    size_t value = ValueAfter(packet, name, at, value_end);
    if (found || value == std::string_view::npos) {
      unknown = true;
      return false;
    }
    found = true;
    begin = value;
    end = value_end;
  }
  return found;
}

// The orientation and the place of its one digit.
int FindXmpOrientation(std::string_view packet, size_t &digit) {
  size_t begin = 0, end = 0;
  bool unknown = false;
  if (!FindXmpValue(packet, kOrientationName, begin, end, unknown)) {
    return unknown ? kUnknownOrientation : kNoOrientation;
  }
  if (end - begin != 1 || packet[begin] < '1' || packet[begin] > '8') return kUnknownOrientation;
  digit = begin;
  return packet[begin] - '0';
}

// Sets the one decimal value of name to side.
void SetSide(std::string &packet, std::string_view name, uint32_t side) {
  size_t begin = 0, end = 0;
  bool unknown = false;
  if (!FindXmpValue(packet, name, begin, end, unknown) || end == begin || end - begin > 10) {
    return;
  }
  for (size_t i = begin; i < end; i++) {
    if (!std::isdigit(static_cast<unsigned char>(packet[i]))) return;
  }
  packet.replace(begin, end - begin, std::to_string(side));
}


// How a packet is written: in code units of 1, 2 or 4 bytes, in a byte
// order, behind a byte order mark of bom bytes or none. XMP allows UTF-8,
// UTF-16 and UTF-32, the mark optional: without one, the packet's first
// character (the "<" of "<?xpacket" or "<x:xmpmeta", never a NUL) tells
// the unit and order by where its zero bytes are.
struct Encoding {
  size_t unit = 1;
  bool big_endian = false;
  size_t bom = 0;
};

Encoding EncodingOf(std::string_view packet) {
  auto starts = [&](std::string_view bytes) { return packet.starts_with(bytes); };
  auto zero = [&](size_t at) { return at < packet.size() && packet[at] == 0; };
  using namespace std::string_view_literals;
  // UTF-32's marks first: "FF FE" begins both little-endian ones.
  if (starts("\x00\x00\xFE\xFF"sv)) return {4, true, 4};
  if (starts("\xFF\xFE\x00\x00"sv)) return {4, false, 4};
  if (starts("\xFE\xFF"sv)) return {2, true, 2};
  if (starts("\xFF\xFE"sv)) return {2, false, 2};
  if (starts("\xEF\xBB\xBF"sv)) return {1, false, 3};
  if (packet.size() >= 4 && zero(0) && zero(1) && zero(2) && !zero(3)) return {4, true, 0};
  if (packet.size() >= 4 && !zero(0) && zero(1) && zero(2) && zero(3)) return {4, false, 0};
  if (packet.size() >= 2 && zero(0) && !zero(1)) return {2, true, 0};
  if (packet.size() >= 2 && !zero(0) && zero(1)) return {2, false, 0};
  return {};
}

// A packet as UTF-8 without its mark, and where each of its bytes came
// from: the first byte of its character's code units in the packet.
struct Decoded {
  Encoding encoding;
  std::string utf8;
  std::vector<size_t> from;
};

void AppendUtf8(std::string &utf8, uint32_t code) {
  if (code < 0x80) {
    utf8 += static_cast<char>(code);
  } else if (code < 0x800) {
    utf8 += static_cast<char>(0xC0 | code >> 6);
    utf8 += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    utf8 += static_cast<char>(0xE0 | code >> 12);
    utf8 += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    utf8 += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    utf8 += static_cast<char>(0xF0 | code >> 18);
    utf8 += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    utf8 += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    utf8 += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// False for UTF-16 or UTF-32 that can't be read: a length that is no whole
// number of code units, a lone surrogate, a code beyond Unicode's.
bool Decode(std::string_view packet, Decoded &decoded) {
  Encoding encoding = EncodingOf(packet);
  decoded.encoding = encoding;
  decoded.utf8.clear();
  decoded.from.clear();
  if (encoding.unit == 1) {
    decoded.utf8 = packet.substr(encoding.bom);
    for (size_t at = encoding.bom; at < packet.size(); at++) decoded.from.push_back(at);
    return true;
  }
  if ((packet.size() - encoding.bom) % encoding.unit != 0) return false;
  auto unit = [&](size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < encoding.unit; i++) {
      size_t index = encoding.big_endian ? i : encoding.unit - 1 - i;
      value = value << 8 | static_cast<unsigned char>(packet[at + index]);
    }
    return value;
  };
  decoded.utf8.reserve(packet.size() / encoding.unit);
  for (size_t at = encoding.bom; at < packet.size(); at += encoding.unit) {
    size_t first = at;
    uint32_t code = unit(at);
    if (code >= 0xDC00 && code <= 0xDFFF) return false;
    if (code >= 0xD800 && code <= 0xDBFF) {
      if (encoding.unit == 4 || at + 2 >= packet.size()) return false;
      uint32_t low = unit(at + 2);
      if (low < 0xDC00 || low > 0xDFFF) return false;
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
      at += 2;
    }
    if (code > 0x10FFFF) return false;
    size_t before = decoded.utf8.size();
    AppendUtf8(decoded.utf8, code);
    decoded.from.insert(decoded.from.end(), decoded.utf8.size() - before, first);
  }
  return true;
}

}  // namespace

int XmpOrientation(std::string_view packet) {
  Decoded decoded;
  if (!Decode(packet, decoded)) return kUnknownOrientation;
  size_t digit = 0;
  return FindXmpOrientation(decoded.utf8, digit);
}

void SetXmpOrientationNormal(std::string &packet) {
  Decoded decoded;
  size_t digit = 0;
  if (!Decode(packet, decoded) || FindXmpOrientation(decoded.utf8, digit) < 1) return;
  // The digit's code unit in the packet's own form: its other bytes are 0.
  const Encoding &encoding = decoded.encoding;
  size_t unit = decoded.from[digit];
  packet[encoding.big_endian ? unit + encoding.unit - 1 : unit] = '1';
}

void KeepXmpTrue(std::string &packet, uint32_t width, uint32_t height, bool upright) {
  // The sides' digits change the length: only in UTF-8, where a digit is
  // a byte.
  if (EncodingOf(packet).unit == 1) {
    SetSide(packet, kWidthName, width);
    SetSide(packet, kHeightName, height);
  }
  if (upright) SetXmpOrientationNormal(packet);
}

bool FitXmpPacket(std::string &packet, size_t size) {
  if (packet.size() <= size) return true;
  // Blanks are bytes of their own only in UTF-8.
  if (EncodingOf(packet).unit != 1) return false;
  size_t end = packet.rfind("<?xpacket end");
  if (end == std::string::npos) return false;
  size_t padding = end;
  while (padding > 0 && IsBlank(packet[padding - 1]) && packet.size() - (end - padding) > size) {
    padding--;
  }
  packet.erase(padding, end - padding);
  return packet.size() <= size;
}

bool XmpAsUtf8(std::string &packet) {
  Decoded decoded;
  if (!Decode(packet, decoded)) return false;
  packet = std::move(decoded.utf8);
  return true;
}
