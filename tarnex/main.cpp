// Tarnex start-up and the information commands.
#include <cstdio>
#include <cstdlib>

#include "cmdline.h"
#include "messages.h"
#include "platform.h"
#include "tarnex.h"

namespace {

const char ProgramName[] = "Tarnex";
constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 12;
constexpr int kMaxArgs = 30;

char VersionText[16];
char title_buffer[64];
char *program_folder;
char *data_folder;
int DebugLevel;
// The argument vector lives until the process ends.
char *arg_vector[kMaxArgs + 1];

// Without a program folder there is no page to open: a page looked for
// anywhere else (the current folder) could be any file planted there. The
// page is shown in a window of its own, not hidden, and a page that no
// application could be started for is no answer to the command.
void OpenHelpPage() {
  if (program_folder == nullptr) {
    Fatal("Couldn't find the program's folder, which holds the help page.");
  }
  char *page = Concat2(program_folder, "/Help/index.html");
  if (!PlatOpenDocument(page)) Fatal("Couldn't open the help page: %s", page);
}

void ShowVersion() {
  char message[256];
  snprintf(message, sizeof message,
           "Tarnex picture fixer, (C) 2017-2026 Quillmarsh"
           "\n\nBuild date:\t%s\nBuild time:\t%s\n",
           __DATE__, __TIME__);
  ShowMessage(message);
}

}  // namespace

const char *ProgramTitle(void) {
  snprintf(title_buffer, sizeof title_buffer, "%s Ver %s", ProgramName,
           VersionText);
  return title_buffer;
}

int ProcessCommandLine(int count, char **args) {
  if (count == 2) {
    if (TakeFlag(&count, args, "-?")) {
      ShowUsage();
      return 0;
    }
    if (TakeFlag(&count, args, "-help")) {
      OpenHelpPage();
      return 0;
    }
    if (TakeFlag(&count, args, "-ver")) {
      ShowVersion();
      return 0;
    }
  }
  return FixPicture(count, args);
}

extern "C" int PLAT_WINAPI WinMain(PlatInstance *, PlatInstance *, char *,
                                   int) {
  // The title shows the version, and any step from here on may be fatal.
  snprintf(VersionText, sizeof VersionText, "%d.%02d", kVersionMajor,
           kVersionMinor);
  int count = SplitCommandLine(PlatCommandLine(), kMaxArgs, arg_vector);
  program_folder = ProgramFolder();
  // No command reads the data folder. It is computed all the same because
  // DataFolder is what ends the run when APPDATA is missing: no command runs
  // without that variable, on every command line alike.
  data_folder = DataFolder("Quillmarsh", ProgramName);
  SetTempLogFile(Concat2(ProgramName, ".log"));
  DebugLevel = atoi(TakeOption(&count, arg_vector, "-dbg=", "0"));
  if (DebugLevel > 0) LogPrintf("Cmdline: %s", PlatCommandLine());
  return ProcessCommandLine(count, arg_vector);
}
