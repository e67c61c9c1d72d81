// Kelvardin start-up.
#include <cstring>
#include <initializer_list>

#include "cmdline.h"
#include "messages.h"
#include "platform.h"
#include "userpath.h"

namespace {

constexpr int kMaxArgs = 60;

const char kUsage[] =
    "Usage:\nKelvardin folder\nKelvardin -remove folder\n\n"
    "Adds folder to the PATH value of the current user "
    "(HKEY_CURRENT_USER\\Environment) unless it is listed there already; "
    "-remove takes it off again. Programs started afterwards see the new PATH.\n";

// The words that ask for the usage instead of naming a folder, matched
// exactly as written, as "-remove" is.
bool AsksForUsage(const char *word) {
  for (const char *usage : {"-?", "/?", "--help"}) {
    if (strcmp(word, usage) == 0) return true;
  }
  return false;
}

// The argument vector lives until the process ends.
char *args[kMaxArgs + 1];

}  // namespace

const char *ProgramTitle(void) { return "Kelvardin Ver 0.01"; }

extern "C" int PLAT_WINAPI WinMain(PlatInstance *, PlatInstance *, char *,
                                   int) {
  int count = SplitCommandLine(PlatCommandLine(), kMaxArgs, args);
  // Without a folder the PATH value stays as it is, and the status is 1:
  // the installer that called the program learns that nothing was added.
  if (count < 2) return 1;
  if (AsksForUsage(args[1])) {
    ShowMessage(kUsage);
    return 0;
  }
  // "-remove <folder>" takes the folder off again, for uninstallers. The
  // word is matched exactly as written, so that only a folder named
  // "-remove" itself, in these letters, can no longer be added.
  if (strcmp(args[1], "-remove") == 0) {
    return count < 3 ? 1 : RemoveFromUserPath(args[2]);
  }
  return ExtendUserPath(args[1]);
}
