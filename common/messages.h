// Message boxes, the fatal path, checked allocation and the debug log.
#pragma once

#include <cstddef>

// Supplied by each program: the caption of every message box.
const char *ProgramTitle(void);

void ShowMessage(const char *text);
// A plain box that refuses a command line (the usage text after one that
// can't be used): on Linux on standard error, beside the warnings.
void ShowRefusal(const char *text);
void ShowMessageF(const char *format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void FatalMessage(const char *text);
[[noreturn]] void Fatal(const char *format, ...) __attribute__((format(printf, 1, 2)));

// While a trap is set, FatalMessage (and so Fatal and every checked
// allocation) hands it the message instead of showing a box and ending the
// process: a program that works through several items makes one item's
// fatal error that item's failure. The trap leaves by an exception of the
// program's own; one that returns is taken as no trap. Returns the trap set
// before; NULL sets none.
using FatalTrap = void (*)(const char *text);
FatalTrap SetFatalTrap(FatalTrap trap);

void *XMalloc(size_t size);
char *XStrDup(const char *text);
char *SetString(char **slot, const char *text);
char *Concat2(const char *a, const char *b);
char *Concat3(const char *a, const char *b, const char *c);
char *Concat5(const char *a, const char *b, const char *c, const char *d,
              const char *e);

const char *SetLogPath(const char *path);
const char *SetTempLogFile(const char *file_name);
int LogLine(const char *format, ...) __attribute__((format(printf, 1, 2)));
int LogPrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void LogArgs(const char *prefix, int count, char **args);
