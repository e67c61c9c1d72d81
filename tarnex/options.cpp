// The option table's lookup and the usage text made from it.
#include "options.h"

#include <string>

#include "cmdline.h"

namespace {

// Walks kOptions both to match a word to its row and to join the rows' lines into a usage text
// that is built once.
const char kUsageHead[] = "Usage:\nTarnex [opt(s)] filename.jpg\n\nopt(s):\n";
const char kUsageTail[] =
    "\nThis software uses the FreeImage open source image library. See "
    "https://freeimage.sourceforge.io"
    " for details.\nFreeImage is used under the FIPL, version 1.0.\n";

std::string MakeUsageText() {
  std::string text = kUsageHead;
  // The false pass runs first, so the fix options come before the information commands, which
  // kOptions lists ahead of them.
  for (bool information : {false, true}) {
    for (const Option &option : kOptions) {
      if (IsInformation(option) == information && option.usage[0] != '\0') {
        text += option.usage;
        text += '\n';
      }
    }
  }
  return text + kUsageTail;
}

}  // namespace

const Option *FindOption(const char *word) {
  for (const Option &option : kOptions) {
    if (CompareNoCase(word, option.word) == 0) return &option;
  }
  return nullptr;
}

const char *UsageText() {
  // Static, so that the pointer returned stays valid after the call.
  static const std::string text = MakeUsageText();
  return text.c_str();
}
