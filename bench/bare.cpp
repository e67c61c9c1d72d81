// The floor for Tarnex's benchmarks: each pipeline as the very FreeImage
// calls that Tarnex makes for it, in the same order, and nothing else (no
// command line, run folders, checks or atomic save: FreeImage reads and
// writes the files by name itself, and nothing is synced).
//
//   bare start                       returns at once (a bare process start)
//   bare save IN OUT                 load + save
//   bare resize IN OUT               resize to 1600 wide + save, the 4000 x
//                                    3000 JPEG decoded at half its size
//   bare rotate-resize IN OUT        rotate 90 + resize to 1600 wide + save:
//                                    the resize made first, then the turn
//   bare crop-flip IN OUT            crop 1000 x 1000 + flip + save
//   bare upright IN OUT              a quarter turn clockwise + save: a photo
//                                    stored in EXIF orientation 6, upright
// A JPEG saved from a JPEG keeps its chroma subsampling, as Tarnex keeps it.
#include <FreeImage.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

FREE_IMAGE_FORMAT FormatOf(const char *path) {
  const char *dot = strrchr(path, '.');
  if (dot == nullptr) return FIF_UNKNOWN;
  if (strcmp(dot, ".jpg") == 0) return FIF_JPEG;
  if (strcmp(dot, ".png") == 0) return FIF_PNG;
  if (strcmp(dot, ".bmp") == 0) return FIF_BMP;
  return FIF_UNKNOWN;
}

void IgnoreMessage(FREE_IMAGE_FORMAT, const char *) {}

// Tarnex probes a PNG's or BMP's header through FreeImage before it loads
// the pixels (a JPEG's it reads from the markers itself). A JPEG may be
// decoded reduced, to a size of its longer side (FreeImage's flags' high 16
// bits), which FreeImage then notes among the picture's texts, and Tarnex
// removes.
FIBITMAP *Load(const char *path, int size = 0) {
  FREE_IMAGE_FORMAT format = FormatOf(path);
  if (format != FIF_JPEG) {
    FIBITMAP *header = FreeImage_Load(format, path, FIF_LOAD_NOPIXELS);
    if (header == nullptr) return nullptr;
    FreeImage_GetWidth(header);
    FreeImage_GetHeight(header);
    FreeImage_Unload(header);
  }
  FreeImage_SetOutputMessage(IgnoreMessage);
  FIBITMAP *bitmap =
      FreeImage_Load(format, path, format == FIF_JPEG ? JPEG_ACCURATE | size << 16 : 0);
  if (bitmap != nullptr && size != 0) FreeImage_SetMetadata(FIMD_COMMENTS, bitmap, nullptr, nullptr);
  return bitmap;
}

// Tarnex saves a JPEG made from a JPEG with the input's chroma subsampling
// (FreeImage's flag for it): its frame header's sampling factors, read
// from the file. Of colour JPEGs whose components all share the luma's
// sampling, 4:4:4; of 2 x 1 and 2 x 2, 4:2:2 and 4:2:0; else the default.
int SamplingFlag(const char *path) {
  FILE *file = fopen(path, "rb");
  if (file == nullptr) return 0;
  int flag = 0, previous = 0, code = 0;
  while ((code = fgetc(file)) != EOF) {
    if (previous == 0xFF && (code == 0xC0 || code == 0xC1 || code == 0xC2)) {
      unsigned char frame[11];
      if (fread(frame, 1, sizeof frame, file) == sizeof frame && frame[7] == 3) {
        int luma = frame[9];
        flag = luma == 0x11 ? JPEG_SUBSAMPLING_444 : luma == 0x21 ? JPEG_SUBSAMPLING_422
               : luma == 0x22 ? JPEG_SUBSAMPLING_420 : 0;
      }
      break;
    }
    previous = code;
  }
  fclose(file);
  return flag;
}

FIBITMAP *Replace(FIBITMAP *old, FIBITMAP *made) {
  FreeImage_Unload(old);
  return made;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 2 && strcmp(argv[1], "start") == 0) return 0;
  if (argc != 4) return 2;
  const char *pipeline = argv[1];
  bool reduced = strcmp(pipeline, "resize") == 0;
  FIBITMAP *bitmap = Load(argv[2], reduced ? 2000 : 0);
  if (bitmap == nullptr) return 1;
  if (reduced) {
    int width = static_cast<int>(FreeImage_GetWidth(bitmap));
    int height = static_cast<int>(FreeImage_GetHeight(bitmap));
    bitmap = Replace(
        bitmap, FreeImage_Rescale(bitmap, 1600, height * 1600 / width, FILTER_BSPLINE));
  } else if (strcmp(pipeline, "rotate-resize") == 0) {
    // The turned picture's width is the stored height.
    int width = static_cast<int>(FreeImage_GetWidth(bitmap));
    int height = static_cast<int>(FreeImage_GetHeight(bitmap));
    bitmap = Replace(
        bitmap, FreeImage_Rescale(bitmap, width * 1600 / height, 1600, FILTER_BSPLINE));
    bitmap = Replace(bitmap, FreeImage_Rotate(bitmap, std::fmod(90.0, 360.0), nullptr));
  } else if (strcmp(pipeline, "rotate") == 0) {
    bitmap = Replace(bitmap, FreeImage_Rotate(bitmap, std::fmod(90.0, 360.0), nullptr));
  } else if (strcmp(pipeline, "upright") == 0) {
    bitmap = Replace(bitmap, FreeImage_Rotate(bitmap, 270, nullptr));
  } else if (strcmp(pipeline, "crop-flip") == 0) {
    bitmap = Replace(bitmap, FreeImage_Copy(bitmap, 0, 0, 1000, 1000));
    FreeImage_FlipHorizontal(bitmap);
  } else if (strcmp(pipeline, "save") != 0) {
    return 2;
  }
  bool jpegs = FormatOf(argv[2]) == FIF_JPEG && FormatOf(argv[3]) == FIF_JPEG;
  int flags = 100 | (jpegs ? SamplingFlag(argv[2]) : 0);
  bool saved = FreeImage_Save(FormatOf(argv[3]), bitmap, argv[3], flags);
  FreeImage_Unload(bitmap);
  return saved ? 0 : 1;
}
