// Readers of whole files, section files and settings files, all opened in
// text mode through the platform.
#include "readers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cmdline.h"
#include "messages.h"
#include "platform.h"
#include "text.h"

namespace {

// ---------------------------------------------------------------- settings

// The value of a settings line for name, or NULL when the line is blank, a
// comment, holds no "=" or has another key. Cuts the line in place.
char *SettingValue(char *line, const char *name) {
  char *key = line + (SkipBlanks(line) - line);
  if (*key == '\0' || *key == '#') return nullptr;
  char *equals = strchr(key, '=');
  if (equals == nullptr) return nullptr;
  *equals = '\0';
  TrimTrailingSpaces(key);
  char *value = TrimTrailingSpaces(equals + 1);
  if (strcmp(key, "*") == 0 || CompareNoCase(key, name) == 0) return value;
  return nullptr;
}

// ---------------------------------------------------------------- sections

// Lines of a section file are read in pieces of at most this many bytes.
constexpr int kPieceLength = 254;

struct PieceReader {
  FILE *file;
  char piece[kPieceLength + 1] = {};
  bool starts_line = true;  // the piece in hand begins a line
  bool ends_line = true;    // the piece in hand holds its line's end

  bool Next() {
    starts_line = ends_line;
    if (fgets(piece, sizeof piece, file) == nullptr) return false;
    size_t length = strlen(piece);
    ends_line = length > 0 && piece[length - 1] == '\n';
    return true;
  }

  // The next line of a section, without its line feed; false at the blank
  // piece or the end of the file that ends the section.
  bool NextSectionLine() { return Next() && !IsBlank(TrimNewline(piece)); }
};

// Moves the reader to the line after the header; false when there is none.
// Only a piece that begins a line can be a header, and the rest of the
// header line, however long, is passed over.
bool FindHeader(PieceReader &reader, const char *section) {
  std::string header = std::string("[") + section + "]";
  while (reader.Next()) {
    if (reader.starts_line &&
        SameNoCaseN(reader.piece, header.c_str(), header.size())) {
      while (!reader.ends_line && reader.Next()) {
      }
      return true;
    }
  }
  return false;
}

// Where the file can't be measured or read again (a pipe, a device), no
// result would be the file's text: that is reported as a read failure.
void SeekOrFail(FILE *file, long position, int whence, const char *path) {
  if (fseek(file, position, whence) != 0) Fatal("Can't read file: %s", path);
}

// The file's length in bytes, leaving it at its start.
long MeasureOrFail(FILE *file, const char *path) {
  SeekOrFail(file, 0, SEEK_END, path);
  long length = ftell(file);
  if (length < 0) Fatal("Can't read file: %s", path);
  SeekOrFail(file, 0, SEEK_SET, path);
  return length;
}

}  // namespace

char *ReadSetting(const char *path, const char *name, int size, char *buffer) {
  // With room for less than one character a read would make no progress.
  if (size < 2) return nullptr;
  FILE *file = PlatOpenText(path, "r");
  if (file == nullptr) return nullptr;
  char *value = nullptr;
  while (value == nullptr && fgets(buffer, size, file) != nullptr) {
    value = SettingValue(TrimNewline(buffer), name);
  }
  fclose(file);
  return value;
}

int LoadLines(const char *path, const char *section, char ***lines) {
  FILE *file = PlatOpenText(path, "r");
  if (file == nullptr) Fatal("LoadLines. %s file missing", path);
  // The first pass counts the lines to size the array, the second copies
  // them. Each pass finds the header from the start of the file: a position
  // taken in text mode after buffered reads is not exact on Windows when the
  // lines end in a bare LF, while the start of the file always is.
  PieceReader counter{file};
  int count = 0;
  if (FindHeader(counter, section)) {
    while (counter.NextSectionLine()) count++;
  }
  char **result = static_cast<char **>(XMalloc((count + 1) * sizeof(char *)));
  int kept = 0;
  if (count > 0) {
    SeekOrFail(file, 0, SEEK_SET, path);
    PieceReader reader{file};
    if (FindHeader(reader, section)) {
      while (kept < count && reader.NextSectionLine()) {
        result[kept++] = XStrDup(reader.piece);
      }
    }
  }
  result[kept] = nullptr;
  fclose(file);
  *lines = result;
  return kept;
}

char *ReadAll(const char *path) {
  FILE *file = PlatOpenText(path, "r");
  if (file == nullptr) Fatal("Can't read file: %s", path);
  long length = MeasureOrFail(file, path);
  char *text = static_cast<char *>(malloc(static_cast<size_t>(length) + 1));
  if (text == nullptr) Fatal("ReadAll: Out of memory");
  size_t got = fread(text, 1, static_cast<size_t>(length), file);
  text[got] = '\0';
  fclose(file);
  return text;
}
