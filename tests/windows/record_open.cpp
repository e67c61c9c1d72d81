// The Wine prefix's stand-in viewer for .html files (registered by
// scripts/test-windows.sh): records what it was asked to open, as the
// xdg-open stand-in of the Linux process tests does. Writes its argument
// count and its arguments, one per line and in UTF-8, to the file that the
// variable RECORD names (through RECORD.part, renamed when complete). Reads
// everything in UTF-16, so that names beyond ASCII arrive whole. Before
// that it writes to RECORD.show the show command that it was started with
// (SW_SHOWNORMAL is 1), or -1 when its starter named none.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "utf8.h"

int main() {
  const wchar_t *record = _wgetenv(L"RECORD");
  if (record == nullptr) return 2;
  int count = 0;
  wchar_t **args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (args == nullptr) return 2;
  STARTUPINFOW startup;
  GetStartupInfoW(&startup);
  FILE *show = _wfopen((std::wstring(record) + L".show").c_str(), L"wb");
  if (show == nullptr) return 2;
  fprintf(show, "%d\n", (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : -1);
  if (fclose(show) != 0) return 2;
  std::wstring part = std::wstring(record) + L".part";
  FILE *file = _wfopen(part.c_str(), L"wb");
  if (file == nullptr) return 2;
  fprintf(file, "%d\n", count - 1);
  for (int i = 1; i < count; i++) fprintf(file, "%s\n", Utf8(args[i]).c_str());
  if (fclose(file) != 0) return 2;
  return MoveFileExW(part.c_str(), record, MOVEFILE_REPLACE_EXISTING) ? 0 : 2;
}
