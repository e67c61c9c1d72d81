// Byte rules that the library and the platform layer share, one definition
// each: the command line's blanks and the ASCII case fold. They depend on
// neither the system nor the runtime's locale.
#pragma once

// The four blanks that separate the elements of a command line: space, tab,
// line feed and carriage return. Splitting a command line and joining argv
// into one (Linux) must agree on them, or the round trip breaks.
inline bool IsCommandLineBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The letters A to Z as a to z; every other byte as it is. This is the
// library's one meaning of ignoring case.
inline char FoldAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}
