// The caption of the library's message boxes inside the fuzz targets.
#include "messages.h"

const char *ProgramTitle(void) { return "Fuzz Ver 0"; }
