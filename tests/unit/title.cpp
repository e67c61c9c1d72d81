// The caption of every message box the library shows inside the tests.
#include "messages.h"

const char *ProgramTitle(void) { return "Test Ver 0"; }
