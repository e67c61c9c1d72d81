// The Linux entry: rebuilds one command line from argv, so that the
// library's splitting gives back exactly argv, and calls the program's
// WinMain as Windows would.
#include "platform.h"

int main(int argc, char **argv) {
  char *command_line = PlatJoinArgv(argc, argv);
  if (command_line == nullptr) return 1;  // no memory before the program starts
  PlatSetCommandLine(command_line);
  return WinMain(nullptr, nullptr, command_line, 1);
}
