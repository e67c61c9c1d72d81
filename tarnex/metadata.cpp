// Metadata kept true to the pixels.
#include "metadata.h"

#include <FreeImage.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert.h"
#include "exif.h"
#include "orientation.h"
#include "segments.h"
#include "xmp.h"

namespace {

// The keys under which FreeImage keeps the EXIF block and the XMP packet.
constexpr char kExifKey[] = "ExifRaw";
constexpr char kXmpKey[] = "XMLPacket";
// Tarnex's own, in FreeImage's custom model.
constexpr char kSegmentsKey[] = "TarnexJpegSegments";
constexpr char kSamplingKey[] = "TarnexJpegSampling";

// The tag's value as bytes, or NULL (tag too) when bitmap has no such tag.
FITAG *FindTag(FIBITMAP *bitmap, FREE_IMAGE_MDMODEL model, const char *key,
               std::string &bytes) {
  FITAG *tag = nullptr;
  if (!FreeImage_GetMetadata(model, bitmap, key, &tag) || tag == nullptr ||
      FreeImage_GetTagValue(tag) == nullptr) {
    return nullptr;
  }
  bytes.assign(static_cast<const char *>(FreeImage_GetTagValue(tag)),
               FreeImage_GetTagLength(tag));
  return tag;
}

void SetTag(FIBITMAP *bitmap, FREE_IMAGE_MDMODEL model, const char *key,
            FREE_IMAGE_MDTYPE type, const std::string &value) {
  FITAG *tag = FreeImage_CreateTag();
  if (tag == nullptr) return;
  DWORD length = static_cast<DWORD>(value.size());
  FreeImage_SetTagKey(tag, key);
  FreeImage_SetTagType(tag, type);
  FreeImage_SetTagLength(tag, length);
  FreeImage_SetTagCount(tag, length);
  FreeImage_SetTagValue(tag, value.data());
  FreeImage_SetMetadata(model, bitmap, key, tag);
  FreeImage_DeleteTag(tag);
}

// Changes the EXIF block that bitmap carries through change, on its TIFF
// structure in place (the block keeps its length, so the tag's value is
// replaced in place). A block that change refuses is dropped, and so is one
// without its identifier, which has no structure and is malformed.
template <typename Change>
void ChangeExif(FIBITMAP *bitmap, const Change &change) {
  std::string bytes;
  FITAG *exif = FindTag(bitmap, FIMD_EXIF_RAW, kExifKey, bytes);
  if (exif == nullptr) return;
  std::span<char> structure(bytes);
  if (bytes.starts_with(kExifSignature) && change(structure.subspan(kExifSignatureSize))) {
    FreeImage_SetTagValue(exif, bytes.data());
  } else {
    FreeImage_SetMetadata(FIMD_EXIF_RAW, bitmap, kExifKey, nullptr);
  }
}

}  // namespace

void KeepMetadataTrue(FIBITMAP *bitmap, bool upright) {
  FreeImage_SetThumbnail(bitmap, nullptr);
  uint32_t width = FreeImage_GetWidth(bitmap), height = FreeImage_GetHeight(bitmap);
  ChangeExif(bitmap, [&](std::span<char> structure) {
    return UpdateExif(structure, width, height, upright);
  });
  std::string bytes;
  if (FindTag(bitmap, FIMD_XMP, kXmpKey, bytes)) {
    KeepXmpTrue(bytes, width, height, upright);
    SetTag(bitmap, FIMD_XMP, kXmpKey, FIDT_ASCII, bytes);
  }
  if (FindTag(bitmap, FIMD_CUSTOM, kSegmentsKey, bytes)) {
    KeepCarriedSegmentsTrue(bytes, {width, height, upright});
    SetTag(bitmap, FIMD_CUSTOM, kSegmentsKey, FIDT_UNDEFINED, bytes);
  }
}

void KeepMetadataUpright(FIBITMAP *bitmap) {
  // The sides made true even where nothing changed: the block may give
  // other sides than the file's pixels (a program that shrank the picture
  // and left them), and the PNG is the picture as it is.
  ChangeExif(bitmap, [&](std::span<char> structure) {
    int orientation = ExifOrientation(std::string_view(structure.data(), structure.size()));
    return (orientation == 1 || orientation == kNoOrientation) &&
           SetExifSides(structure, FreeImage_GetWidth(bitmap), FreeImage_GetHeight(bitmap));
  });
  std::string bytes;
  if (FindTag(bitmap, FIMD_XMP, kXmpKey, bytes)) {
    if (!XmpAsUtf8(bytes) || XmpOrientation(bytes) == kUnknownOrientation) {
      DropXmp(bitmap);
    } else {
      // Set again: the packet made UTF-8 is shorter.
      SetXmpOrientationNormal(bytes);
      SetTag(bitmap, FIMD_XMP, kXmpKey, FIDT_ASCII, bytes);
    }
  }
}

std::string ExifBlockOf(FIBITMAP *bitmap) {
  std::string bytes;
  FindTag(bitmap, FIMD_EXIF_RAW, kExifKey, bytes);
  return bytes;
}

void AttachExif(FIBITMAP *bitmap, const std::string &block) {
  SetTag(bitmap, FIMD_EXIF_RAW, kExifKey, FIDT_BYTE, block);
  std::string date_time = ExifDateTime(ExifStructureOf(block));
  // With its NUL, as FreeImage keeps ASCII tags.
  if (!date_time.empty()) {
    SetTag(bitmap, FIMD_EXIF_MAIN, "DateTime", FIDT_ASCII, date_time + '\0');
  }
}

void DropXmp(FIBITMAP *bitmap) { FreeImage_SetMetadata(FIMD_XMP, bitmap, kXmpKey, nullptr); }

void DropTexts(FIBITMAP *bitmap, bool (*drop)(const char *key)) {
  std::vector<FITAG *> kept;
  FITAG *tag = nullptr;
  FIMETADATA *search = FreeImage_FindFirstMetadata(FIMD_COMMENTS, bitmap, &tag);
  if (search == nullptr) return;
  do {
    if (!drop(FreeImage_GetTagKey(tag))) kept.push_back(FreeImage_CloneTag(tag));
  } while (FreeImage_FindNextMetadata(search, &tag));
  FreeImage_FindCloseMetadata(search);
  FreeImage_SetMetadata(FIMD_COMMENTS, bitmap, nullptr, nullptr);
  for (FITAG *text : kept) {
    FreeImage_SetMetadata(FIMD_COMMENTS, bitmap, FreeImage_GetTagKey(text), text);
    FreeImage_DeleteTag(text);
  }
}

void AttachJpegSegments(FIBITMAP *bitmap, const std::string &carried, ChromaSampling sampling) {
  SetTag(bitmap, FIMD_CUSTOM, kSegmentsKey, FIDT_UNDEFINED, carried);
  std::string factors{static_cast<char>(sampling.horizontal), static_cast<char>(sampling.vertical)};
  SetTag(bitmap, FIMD_CUSTOM, kSamplingKey, FIDT_BYTE, factors);
}

bool JpegSegmentsOf(FIBITMAP *bitmap, std::string &segments) {
  std::string carried, exif, xmp;
  if (!FindTag(bitmap, FIMD_CUSTOM, kSegmentsKey, carried)) return false;
  FindTag(bitmap, FIMD_EXIF_RAW, kExifKey, exif);
  FindTag(bitmap, FIMD_XMP, kXmpKey, xmp);
  segments = WriteCarriedSegments(carried, exif, xmp, IsGreyscale(bitmap));
  return true;
}

ChromaSampling JpegSamplingOf(FIBITMAP *bitmap) {
  std::string factors;
  if (!FindTag(bitmap, FIMD_CUSTOM, kSamplingKey, factors) || factors.size() != 2) return {};
  return {factors[0], factors[1]};
}

void TurnJpegSampling(FIBITMAP *bitmap, bool mixed) {
  ChromaSampling sampling = JpegSamplingOf(bitmap);
  ChromaSampling turned = {sampling.vertical, sampling.horizontal};
  if (mixed) {
    int finer = std::min(sampling.horizontal, sampling.vertical);
    turned = {finer, finer};
  }
  std::string factors{static_cast<char>(turned.horizontal), static_cast<char>(turned.vertical)};
  if (sampling.horizontal != 0) SetTag(bitmap, FIMD_CUSTOM, kSamplingKey, FIDT_BYTE, factors);
}
