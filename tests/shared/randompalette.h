// An 8-bit palette picture of side x side, its 256 entries of random colours
// and transparency, its pixels random, always the same ones: turned by an
// angle that is no quarter turn, its blends come back to the palette from
// millions of colours. The hostile tests turn a small one, bench/memory a
// large one.
#pragma once

#include <FreeImage.h>

#include <cstdint>

// NULL without the memory.
inline FIBITMAP *RandomPalettePicture(int side) {
  FIBITMAP *bitmap = FreeImage_Allocate(side, side, 8);
  if (bitmap == nullptr) return nullptr;
  uint32_t seed = 1;
  auto random = [&seed] {
    seed = seed * 1103515245 + 12345;
    return static_cast<BYTE>(seed >> 16);
  };
  RGBQUAD *palette = FreeImage_GetPalette(bitmap);
  BYTE alpha[256];
  for (int i = 0; i < 256; i++) {
    palette[i] = {random(), random(), random(), 0};
    alpha[i] = random();
  }
  FreeImage_SetTransparencyTable(bitmap, alpha, 256);
  for (int y = 0; y < side; y++) {
    BYTE *row = FreeImage_GetScanLine(bitmap, y);
    for (int x = 0; x < side; x++) row[x] = random();
  }
  return bitmap;
}
