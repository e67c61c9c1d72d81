// Command line splitting, options and run folders.
#pragma once

#include <cstddef>
#include <cstdint>

int SplitCommandLine(const char *text, int max, char **elements);
int TakeFlag(int *count, char **elements, const char *flag);
const char *TakeOption(int *count, char **elements, const char *prefix,
                       const char *default_text);
int CompareNoCase(const char *a, const char *b);
// 1 when a and b agree over their first n bytes with the ASCII letters
// folded, as _strnicmp compares: texts shorter than n must end together.
int SameNoCaseN(const char *a, const char *b, size_t n);
char *JoinPath(const char *folder, const char *name);
int JoinPathInto(int size, char *destination, const char *folder,
                 const char *name);
// The folder that holds the running executable; NULL when the system cannot
// tell the executable's path.
char *ProgramFolder(void);
char *DataFolder(const char *company, const char *product);
uint32_t ProcessId(void);

// The folder part of a full executable path, as ProgramFolder gives it.
char *FolderOfPath(const char *path);
