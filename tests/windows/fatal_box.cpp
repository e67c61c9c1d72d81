// A Windows program that ends through the library's fatal path, so that its
// real warning box can be found, read and closed under Wine.
#include "messages.h"
#include "platform.h"

const char *ProgramTitle(void) { return "Fatal Box Test"; }

extern "C" int PLAT_WINAPI WinMain(PlatInstance *, PlatInstance *, char *,
                                   int) {
  Fatal("Couldn't open input file: %s", "missing.jpg");
}
