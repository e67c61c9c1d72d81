// The Wine prefix's stand-in viewer for .html files (registered by
// scripts/test-windows.sh): records what it was asked to open, as the
// xdg-open stand-in of the Linux process tests does. Writes its argument
// count and its arguments, one per line, to the file that the variable
// RECORD names (through RECORD.part, renamed when complete).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv) {
  const char *record = getenv("RECORD");
  if (record == nullptr) return 2;
  std::string part = std::string(record) + ".part";
  FILE *file = fopen(part.c_str(), "wb");
  if (file == nullptr) return 2;
  fprintf(file, "%d\n", argc - 1);
  for (int i = 1; i < argc; i++) fprintf(file, "%s\n", argv[i]);
  if (fclose(file) != 0) return 2;
  return MoveFileExA(part.c_str(), record, MOVEFILE_REPLACE_EXISTING) ? 0 : 2;
}
