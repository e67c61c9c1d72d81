// Makes the large pictures of bench/memory, quickly: smooth tiles that
// compress well, so that a picture at the limits is a small file; and the
// palette pictures of bench/README.md's palette turns.
//
//   large png WIDTH HEIGHT BITS OUT     PNG of 24 or 32 bits per pixel
//   large progressive WIDTH HEIGHT OUT  progressive JPEG, 4:2:0
//   large palette SIDE BITS OUT         PNG of 8 bits, 256 random entries
//                                       with transparency and random
//                                       pixels; of 32 bits: the same colours
// The palette pictures do not compress: 11000 x 11000 is 121 MB of 8 bits.
#include <FreeImage.h>

#include <cstdlib>
#include <cstring>

#include "randompalette.h"

namespace {

int MakePalettePicture(int side, int bits, const char *out) {
  FIBITMAP *bitmap = RandomPalettePicture(side);
  if (bitmap == nullptr) return 1;
  FIBITMAP *saved_bitmap = bits == 32 ? FreeImage_ConvertTo32Bits(bitmap) : bitmap;
  bool saved = saved_bitmap != nullptr &&
               FreeImage_Save(FIF_PNG, saved_bitmap, out, PNG_Z_BEST_SPEED);
  if (saved_bitmap != bitmap && saved_bitmap != nullptr) FreeImage_Unload(saved_bitmap);
  FreeImage_Unload(bitmap);
  return saved ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 5 && strcmp(argv[1], "palette") == 0) {
    return MakePalettePicture(atoi(argv[2]), atoi(argv[3]), argv[4]);
  }
  bool progressive = argc == 5 && strcmp(argv[1], "progressive") == 0;
  if (!progressive && !(argc == 6 && strcmp(argv[1], "png") == 0)) return 2;
  int width = atoi(argv[2]);
  int height = atoi(argv[3]);
  int bits = progressive ? 24 : atoi(argv[4]);
  const char *out = argv[argc - 1];
  FIBITMAP *bitmap = FreeImage_Allocate(width, height, bits);
  if (bitmap == nullptr) return 1;
  unsigned pitch = FreeImage_GetPitch(bitmap);
  for (int y = 0; y < height; y++) {
    BYTE *row = FreeImage_GetScanLine(bitmap, y);
    for (unsigned x = 0; x < pitch; x++) row[x] = static_cast<BYTE>((x / 64 + y / 64) * 37);
  }
  bool saved = progressive
                   ? FreeImage_Save(FIF_JPEG, bitmap, out, JPEG_PROGRESSIVE | 90)
                   : FreeImage_Save(FIF_PNG, bitmap, out, PNG_Z_BEST_SPEED);
  FreeImage_Unload(bitmap);
  return saved ? 0 : 1;
}
