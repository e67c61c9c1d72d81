// The debug log: time-stamped lines appended to a text file, with a date
// header whenever the date changes.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "cmdline.h"
#include "messages.h"
#include "platform.h"
#include "words.h"

namespace {

const char *log_path = nullptr;
char last_date[38] = "";

// Formats into a heap buffer measured by a first pass, so that no line is
// ever cut or overruns a buffer. NULL when memory is short: the log never
// reports its own failures.
char *FormatWhole(const char *format, va_list args) {
  va_list measure;
  va_copy(measure, args);
  int length = vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length < 0) return nullptr;
  char *text = static_cast<char *>(malloc(static_cast<size_t>(length) + 1));
  if (text != nullptr) vsnprintf(text, static_cast<size_t>(length) + 1, format, args);
  return text;
}

// One localtime conversion of when, formatted. A time that the runtime
// cannot convert (localtime gives NULL) leaves the text empty, and the
// entry is still written.
void FormatLocalTime(char *text, size_t size, const char *format, time_t when) {
  const struct tm *local = localtime(&when);
  if (local == nullptr || strftime(text, size, format, local) == 0) text[0] = '\0';
}

int WriteLogLine(const char *format, va_list args) {
  if (log_path == nullptr) return 0;
  FILE *file = PlatOpenLog(log_path);
  if (file == nullptr) return 0;
  char *text = FormatWhole(format, args);
  if (text != nullptr) {
    fputs(text, file);
    fputc('\n', file);
    free(text);
  }
  return fclose(file);
}

}  // namespace

const char *SetLogPath(const char *path) {
  log_path = path;
  last_date[0] = '\0';
  return path;
}

const char *SetTempLogFile(const char *file_name) {
  return SetLogPath(JoinPath(PlatTempFolder(), file_name));
}

int LogLine(const char *format, ...) {
  va_list args;
  va_start(args, format);
  int result = WriteLogLine(format, args);
  va_end(args);
  return result;
}

int LogPrintf(const char *format, ...) {
  time_t now = PlatCalls().now();
  char date[38];
  char clock[9];
  FormatLocalTime(date, sizeof date, "%a %d %b %Y", now);
  FormatLocalTime(clock, sizeof clock, "%H:%M:%S", now);

  va_list args;
  va_start(args, format);
  char *text = FormatWhole(format, args);
  va_end(args);
  if (text == nullptr) return 0;

  if (strcmp(date, last_date) != 0) {
    strcpy(last_date, date);
    LogLine("*\n* %s\n*", date);
  }
  int result = LogLine("%s %s", clock, text);
  free(text);
  return result;
}

void LogArgs(const char *prefix, int count, char **args) {
  char *words = JoinArgs(count, args);  // each word after one blank
  char *line = Concat2(prefix, words);
  LogPrintf("%s", line);
  free(line);
  free(words);
}
