// The library's texts, in the process's ANSI code page (UTF-8 where the
// manifest's code page is honoured), to and from the UTF-16 of the
// wide-character calls, which every call of this side makes: the A calls
// would put "?" or a look-alike letter in place of a character the code
// page lacks, and they stop at MAX_PATH characters.
#define PLAT_WIN32_IMPLEMENTATION
#include "platform.h"
#include "internal.h"

#include <windows.h>

#include <climits>
#include <cstring>

bool plat_windows::Widen(const char *text, size_t size, std::wstring *wide) {
  wide->clear();
  if (size == 0) return true;
  if (size > INT_MAX) return false;
  int count = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text, int(size),
                                  nullptr, 0);
  if (count <= 0) return false;
  wide->resize(size_t(count));
  return MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text, int(size),
                             wide->data(), count) == count;
}

bool plat_windows::Narrow(const wchar_t *text, size_t count, std::string *narrow) {
  narrow->clear();
  if (count == 0) return true;
  if (count > INT_MAX) return false;
  UINT page = GetACP();
  // UTF-8 holds every character; only a lone surrogate has no form.
  bool utf8 = page == CP_UTF8;
  DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL used_default = FALSE;
  BOOL *used = utf8 ? nullptr : &used_default;
  int size = WideCharToMultiByte(page, flags, text, int(count), nullptr, 0, nullptr, used);
  if (size <= 0 || used_default) return false;
  narrow->resize(size_t(size));
  if (WideCharToMultiByte(page, flags, text, int(count), narrow->data(), size,
                          nullptr, used) != size ||
      used_default) {
    return false;
  }
  std::wstring back;
  return Widen(narrow->data(), narrow->size(), &back) &&
         back.compare(0, back.npos, text, count) == 0;
}

namespace {

// The longest path that every call takes without the "\\?\" form: MAX_PATH
// less the 12 characters that CreateDirectory keeps for an 8.3 name.
constexpr size_t kLongestPlainPath = MAX_PATH - 12;

}  // namespace

std::wstring plat_windows::WidePath(const char *path) {
  std::wstring wide;
  if (!Widen(path, strlen(path), &wide)) return std::wstring();
  if (wide.size() < kLongestPlainPath || wide.compare(0, 4, L"\\\\?\\") == 0) return wide;
  // The "\\?\" form is taken as it is written, without the system's
  // rewriting of a path: the full path (relative parts, "." and "..", "/"
  // as a separator resolved) comes first.
  DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return wide;
  std::wstring full(size, L'\0');
  DWORD length = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return wide;
  full.resize(length);
  if (full.size() < kLongestPlainPath) return full;
  if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
  // A network share, \\server\share\...: \\?\UNC\server\share\...
  if (full.compare(0, 2, L"\\\\") == 0 && full.compare(0, 4, L"\\\\.\\") != 0) {
    return L"\\\\?\\UNC\\" + full.substr(2);
  }
  return full;
}

std::string plat_windows::PlainPath(const std::wstring &path) {
  std::wstring plain = path;
  if (plain.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
    plain = L"\\\\" + plain.substr(8);
  } else if (plain.compare(0, 4, L"\\\\?\\") == 0) {
    plain = plain.substr(4);
  }
  std::string narrow;
  if (!Narrow(plain.data(), plain.size(), &narrow)) return std::string();
  return narrow;
}
