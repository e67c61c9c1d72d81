/* The same jobs as Tarnex's pipelines, done by libvips as its users would
 * do them: a resize of a JPEG through vips_thumbnail, which decodes the
 * JPEG reduced where it can, and a turn through vips_rot. JPEGs are saved
 * at quality 100 with 4:2:0 chroma, as Tarnex saves them through FreeImage,
 * PNGs with libpng's default compression and adaptive filters. bench/run
 * runs it with VIPS_CONCURRENCY=1: single-threaded, as Tarnex is.
 *
 *   vips resize IN WIDTH OUT             -w WIDTH
 *   vips turn-resize IN WIDTH OUT        -r 90 -w WIDTH
 *   vips turn IN OUT                     -r 90
 */
#include <stdlib.h>
#include <string.h>
#include <vips/vips.h>

/* Saves image by the ending of path. */
static int Save(VipsImage *image, const char *path) {
  const char *dot = strrchr(path, '.');
  if (dot != NULL && strcmp(dot, ".png") == 0) {
    return vips_pngsave(image, path, "compression", 6, "filter", VIPS_FOREIGN_PNG_FILTER_ALL,
                        NULL);
  }
  return vips_jpegsave(image, path, "Q", 100, "subsample_mode", VIPS_FOREIGN_SUBSAMPLE_ON,
                       NULL);
}

int main(int argc, char **argv) {
  if (VIPS_INIT(argv[0])) vips_error_exit(NULL);
  VipsImage *result = NULL;
  const char *out = argv[argc - 1];
  if (argc == 5 && strcmp(argv[1], "resize") == 0) {
    /* No height to keep: the width alone decides. */
    if (vips_thumbnail(argv[2], &result, atoi(argv[3]), "height", VIPS_MAX_COORD, NULL)) {
      vips_error_exit(NULL);
    }
  } else if (argc == 5 && strcmp(argv[1], "turn-resize") == 0) {
    /* The turned picture's width is the stored height: the thumbnail is
     * made that high, then turned counter-clockwise. */
    VipsImage *small = NULL, *held = NULL;
    if (vips_thumbnail(argv[2], &small, VIPS_MAX_COORD, "height", atoi(argv[3]), NULL)) {
      vips_error_exit(NULL);
    }
    /* A turn reads its input out of order, which a thumbnail's pipeline of
     * a JPEG can't give: it is made in memory first. */
    held = vips_image_copy_memory(small);
    if (held == NULL || vips_rot(held, &result, VIPS_ANGLE_D270, NULL)) vips_error_exit(NULL);
    g_object_unref(held);
    g_object_unref(small);
  } else if (argc == 4 && strcmp(argv[1], "turn") == 0) {
    VipsImage *in = vips_image_new_from_file(argv[2], "access", VIPS_ACCESS_RANDOM, NULL);
    if (in == NULL || vips_rot(in, &result, VIPS_ANGLE_D270, NULL)) vips_error_exit(NULL);
    g_object_unref(in);
  } else {
    return 2;
  }
  if (Save(result, out)) vips_error_exit(NULL);
  g_object_unref(result);
  vips_shutdown();
  return 0;
}
