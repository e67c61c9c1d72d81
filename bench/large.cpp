// Makes the large pictures of bench/memory, quickly: smooth tiles that
// compress well, so that a picture at the limits is a small file.
//
//   large png WIDTH HEIGHT BITS OUT     PNG of 24 or 32 bits per pixel
//   large progressive WIDTH HEIGHT OUT  progressive JPEG, 4:2:0
#include <FreeImage.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char **argv) {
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
