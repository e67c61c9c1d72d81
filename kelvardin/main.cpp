// Kelvardin start-up.
#include "messages.h"
#include "platform.h"

const char *ProgramTitle(void) { return "Kelvardin Ver 0.01"; }

extern "C" int PLAT_WINAPI WinMain(PlatInstance *, PlatInstance *, char *,
                                   int) {
  return 0;
}
