// The fix pipeline over FreeImage.
#include "tarnex.h"

int FixPicture(int, char **) {
  ShowUsage();  // the pipeline itself is still to come
  return 1;
}
