// Tarnex's JPEG marker walk against libjpeg's own reading of the same bytes
// (jpeg_read_header): wherever both take the file, they agree on its sides,
// its components and whether it is progressive, which the limits are
// checked on before the decoder allocates anything.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "fuzz.h"
#include "jpeg.h"

namespace {

struct Refusal {
  jpeg_error_mgr manager;
  jmp_buf back;
};

void Refuse(j_common_ptr info) { longjmp(reinterpret_cast<Refusal *>(info->err)->back, 1); }
void Quiet(j_common_ptr) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  JpegLayout layout = ReadInputFile(data, size, ReadJpegLayout);
  if (!layout.whole) return 0;

  jpeg_decompress_struct info;
  Refusal refusal;
  info.err = jpeg_std_error(&refusal.manager);
  refusal.manager.error_exit = Refuse;
  refusal.manager.output_message = Quiet;
  if (setjmp(refusal.back) != 0) {
    jpeg_destroy_decompress(&info);
    return 0;  // libjpeg refuses what the walk took: nothing is allocated
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  FUZZ_CHECK(layout.width == info.image_width);
  FUZZ_CHECK(layout.height == info.image_height);
  FUZZ_CHECK(layout.bits == 8 * info.num_components);
  FUZZ_CHECK(layout.progressive == (info.progressive_mode != 0));
  // The decoder keeps the whole picture's coefficients (jdinput.c's
  // has_multiple_scans) exactly when the walk counts them.
  bool multiple_scans = info.progressive_mode || info.comps_in_scan < info.num_components;
  FUZZ_CHECK((layout.coefficient_bytes > 0) == multiple_scans);
  jpeg_destroy_decompress(&info);
  return 0;
}
