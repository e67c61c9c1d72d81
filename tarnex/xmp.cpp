// The orientation of an XMP packet.
#include "xmp.h"

#include <cctype>

#include "orientation.h"

namespace {

constexpr std::string_view kXmpName = "tiff:Orientation";

bool IsNameCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' ||
         c == '.' || c == ':';
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The orientation and the place of its one digit. Every use of the name
// counts: an element, an attribute, or anything else, which makes the
// orientation unknown.
int FindXmpOrientation(std::string_view packet, size_t &digit) {
  int orientation = kNoOrientation;
  for (size_t at = packet.find(kXmpName); at != std::string_view::npos;
       at = packet.find(kXmpName, at + 1)) {
    size_t end = at + kXmpName.size();
    bool whole = (at == 0 || !IsNameCharacter(packet[at - 1])) &&
                 (end == packet.size() || !IsNameCharacter(packet[end]));
    if (!whole) continue;
    if (at >= 2 && packet.substr(at - 2, 2) == "</") continue;  // an element's end
    size_t value = std::string_view::npos;
    if (at >= 1 && packet[at - 1] == '<') {
      // <tiff:Orientation>6</tiff:Orientation>
      if (end + 4 + kXmpName.size() <= packet.size() && packet[end] == '>' &&
          packet.substr(end + 2, 2) == "</" &&
          packet.substr(end + 4, kXmpName.size()) == kXmpName) {
        value = end + 1;
      }
    } else {
      // tiff:Orientation="6", with blanks around the equals sign
      size_t i = end;
      while (i < packet.size() && IsBlank(packet[i])) i++;
      if (i < packet.size() && packet[i] == '=') {
        i++;
        while (i < packet.size() && IsBlank(packet[i])) i++;
        if (i + 2 < packet.size() && (packet[i] == '"' || packet[i] == '\'') &&
            packet[i + 2] == packet[i]) {
          value = i + 1;
        }
      }
    }
    if (orientation != kNoOrientation || value == std::string_view::npos ||
        packet[value] < '1' || packet[value] > '8') {
      return kUnknownOrientation;
    }
    orientation = packet[value] - '0';
    digit = value;
  }
  return orientation;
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
