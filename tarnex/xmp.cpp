// The fields of an XMP packet.
#include "xmp.h"

#include <cctype>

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

}  // namespace

int XmpOrientation(std::string_view packet) {
  size_t digit = 0;
  return FindXmpOrientation(packet, digit);
}

void SetXmpOrientationNormal(std::string &packet) {
  size_t digit = 0;
  if (FindXmpOrientation(packet, digit) >= 1) packet[digit] = '1';
}

void KeepXmpTrue(std::string &packet, uint32_t width, uint32_t height, bool upright) {
  SetSide(packet, kWidthName, width);
  SetSide(packet, kHeightName, height);
  if (upright) SetXmpOrientationNormal(packet);
}

bool FitXmpPacket(std::string &packet, size_t size) {
  if (packet.size() <= size) return true;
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
  // Every packet begins with "<" (of "<?xpacket" or "<x:xmpmeta"), or with
  // the byte order mark before it: in UTF-16 one of its bytes is 0.
  auto byte = [&](size_t at) { return static_cast<unsigned char>(packet[at]); };
  if (packet.size() < 2 || (byte(0) != 0 && byte(1) != 0)) return true;
  bool big_endian = byte(0) == 0 || (byte(0) == 0xFE && byte(1) == 0xFF);
  if (packet.size() % 2 != 0) return false;
  std::string utf8;
  utf8.reserve(packet.size() / 2);
  for (size_t at = 0; at < packet.size(); at += 2) {
    auto unit = [&](size_t i) -> uint32_t {
      return big_endian ? byte(i) << 8 | byte(i + 1) : byte(i + 1) << 8 | byte(i);
    };
    uint32_t code = unit(at);
    if (code >= 0xDC00 && code <= 0xDFFF) return false;
    if (code >= 0xD800 && code <= 0xDBFF) {
      if (at + 2 >= packet.size()) return false;
      uint32_t low = unit(at + 2);
      if (low < 0xDC00 || low > 0xDFFF) return false;
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
      at += 2;
    }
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
  packet = std::move(utf8);
  return true;
}
