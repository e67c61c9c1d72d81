// Photoshop's image resources, read to find the thumbnails among them.
#include "photoshop.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr uint16_t kThumbnailIds[] = {0x0409, 0x040C};

uint32_t BigEndian(std::string_view bytes, size_t at, size_t size) {
  uint32_t value = 0;
  for (size_t i = 0; i < size; i++) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The resource at at: its id and where the next one begins, or false when
// it runs beyond the bytes.
bool ReadResource(std::string_view bytes, size_t at, uint16_t &id, size_t &next) {
  // The signature (4 bytes), the id (2) and the name's length byte.
  if (bytes.size() - at < 7 || bytes.substr(at, 4) != "8BIM") return false;
  id = static_cast<uint16_t>(BigEndian(bytes, at + 4, 2));
  size_t name = static_cast<unsigned char>(bytes[at + 6]);
  size_t size_at = at + 6 + ((name + 2) & ~size_t{1});  // the name padded to even
  if (size_at > bytes.size() || bytes.size() - size_at < 4) return false;
  size_t size = BigEndian(bytes, size_at, 4);
  size_t data = size_at + 4;
  if (size > bytes.size() - data) return false;
  next = data + size + (size & 1);
  // The last resource's padding may be left out.
  if (next > bytes.size()) next = bytes.size();
  return true;
}

bool IsThumbnail(uint16_t id) {
  for (uint16_t thumbnail : kThumbnailIds) {
    if (id == thumbnail) return true;
  }
  return false;
}

}  // namespace

bool DropPhotoshopThumbnails(std::string &payload) {
  std::string_view bytes(payload);
  if (!bytes.starts_with(kPhotoshopSignature)) return false;
  std::string kept(kPhotoshopSignature);
  for (size_t at = kPhotoshopSignature.size(); at < bytes.size();) {
    // Zeros after the last resource pad the segment, as some writers pad it.
    if (bytes.find_first_not_of('\0', at) == std::string_view::npos) {
      kept.append(bytes.substr(at));
      break;
    }
    uint16_t id = 0;
    size_t next = 0;
    if (!ReadResource(bytes, at, id, next)) {
      // A resource that runs beyond the segment goes on in the next one,
      // as Photoshop splits its resources over several: it and the bytes
      // after it stay as they are. Anything else is not understood.
      if (bytes.substr(at, 4) != "8BIM") return false;
      kept.append(bytes.substr(at));
      break;
    }
    if (!IsThumbnail(id)) kept.append(bytes.substr(at, next - at));
    at = next;
  }
  payload = std::move(kept);
  return true;
}
