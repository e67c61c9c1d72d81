// Tarnex start-up and the information commands.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "cmdline.h"
#include "messages.h"
#include "options.h"
#include "platform.h"
#include "tarnex.h"

namespace {

const char ProgramName[] = "Tarnex";
constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 12;
constexpr int kMaxArgs = 30;
// One word more is split than is used: a command line of more than kMaxArgs
// words is refused, never cut (its last word kept could be the wrong file).
constexpr int kSplitArgs = kMaxArgs + 1;

char VersionText[16];
char title_buffer[64];
char *program_folder;
char *data_folder;
int DebugLevel;
// The argument vector lives until the process ends, and so do its
// elements: those that TakeFlag and TakeOption take out of it (TakeOption's
// result points into one) stay listed in split_elements.
char *arg_vector[kSplitArgs + 1];
char *split_elements[kSplitArgs + 1];

// The page index.html in help, a folder given relative to folder.
char *HelpPage(const char *folder, const char *help) {
  char *help_folder = JoinPath(folder, help);
  char *page = JoinPath(help_folder, "index.html");
  free(help_folder);
  return page;
}

#ifdef TARNEX_INSTALLED_HELP
bool IsFile(const char *path) {
  PlatFile *file = PlatOpenRegularFile(path);
  if (file != nullptr) PlatCloseFile(file);
  return file != nullptr;
}
#endif

// Without a program folder there is no page to open: a page looked for
// anywhere else (the current folder) could be any file planted there. The
// page is shown in a window of its own, not hidden, and a page that no
// application could be started for is no answer to the command.
void OpenHelpPage() {
  if (program_folder == nullptr) {
    Fatal("Couldn't find the program's folder, which holds the help page.");
  }
  // Joined with the system's separator: "C:\...\Tarnex\Help\index.html"
  // on Windows.
  char *page = HelpPage(program_folder, "Help");
#ifdef TARNEX_INSTALLED_HELP
  // Installed (cmake --install), the page is in the prefix's data folder:
  // /usr/local/bin/Tarnex reads /usr/local/bin/../share/tarnex/Help.
  if (!IsFile(page)) {
    char *installed = HelpPage(program_folder, TARNEX_INSTALLED_HELP);
    if (IsFile(installed)) std::swap(page, installed);
    free(installed);
  }
#endif
  if (PlatOpenDocument(page) != 0) Fatal("Couldn't open the help page: %s", page);
  free(page);
}

void ShowVersion() {
  char message[256];
  snprintf(message, sizeof message,
           "Tarnex picture fixer, (C) 2017-2026 Quillmarsh"
           "\n\nBuild date:\t%s\nBuild time:\t%s\n",
           __DATE__, __TIME__);
  ShowMessage(message);
}

// Behind the picture limits, the system itself holds a run to this much
// memory (its address space on Linux, its commit on 64-bit Windows; the
// 32-bit Tarnex.exe has its 4 GB of address space): 5 GiB, 5368709120
// bytes. A run within the picture limits holds at most about 4 GiB of
// pictures (an arbitrary rotation: its source, a quarter-turned copy and two
// shears of up to 1 GiB each), beside the program, its libraries and their
// work tables (less than 100 MB); the worst accepted runs measured stay far
// below it (bench/memory). Should a file still get past the checks, an
// allocation beyond it fails and the run ends with "Out of memory". The
// tests build a Tarnex with a lower one (TARNEX_MEMORY_LIMIT).
#ifdef TARNEX_MEMORY_LIMIT
constexpr long long kMaxProcessBytes = TARNEX_MEMORY_LIMIT;
#else
constexpr long long kMaxProcessBytes = 5LL << 30;
#endif

}  // namespace

const char *ProgramTitle(void) {
  snprintf(title_buffer, sizeof title_buffer, "%s Ver %s", ProgramName,
           VersionText);
  return title_buffer;
}

int ProcessCommandLine(int count, char **args) {
  // The information commands of the option table, as the only word.
  const Option *command = count == 2 ? FindOption(args[1]) : nullptr;
  switch (command == nullptr ? Operation::kCrop : command->operation) {
    case Operation::kUsage: ShowUsage(); return 0;
    case Operation::kHelp: OpenHelpPage(); return 0;
    case Operation::kVersion: ShowVersion(); return 0;
    default: return FixPicture(count, args, kMaxProcessBytes);
  }
}

extern "C" int PLAT_WINAPI WinMain(PlatInstance *, PlatInstance *, char *,
                                   int) {
  // The title shows the version, and any step from here on may be fatal.
  snprintf(VersionText, sizeof VersionText, "%d.%02d", kVersionMajor,
           kVersionMinor);
  int count = SplitCommandLine(PlatCommandLine(), kSplitArgs, arg_vector);
  std::copy(arg_vector, arg_vector + count, split_elements);
  const int split_count = count;
  program_folder = ProgramFolder();
  // No command reads the data folder. On Windows it is computed all the
  // same because DataFolder is what ends the run when APPDATA is missing: no
  // command runs without that variable, on every command line alike. On
  // Linux, where Tarnex writes nothing below HOME, a run without HOME or its
  // other stand-ins is a run like any other.
  if (kDataFolderAlwaysSet || PlatDataFolderBase() != nullptr) {
    data_folder = DataFolder("Quillmarsh", ProgramName);
  }
  char *log_name = Concat2(ProgramName, ".log");
  SetTempLogFile(log_name);  // keeps a path of its own
  free(log_name);
  for (const Option &option : kOptions) {
    if (option.operation == Operation::kDebugLevel) {
      DebugLevel = atoi(TakeOption(&count, arg_vector, option.word, "0"));
    }
  }
  if (DebugLevel > 0) LogPrintf("Cmdline: %s", PlatCommandLine());
  if (split_count > kMaxArgs) {
    RefuseCommandLine();
    return 1;
  }
  return ProcessCommandLine(count, arg_vector);
}
