// Catches the broadcasts that tell running programs of a changed setting
// (WM_SETTINGCHANGE), as Explorer catches them to reload the environment:
// a hidden top-level window, which a broadcast to HWND_BROADCAST reaches.
// Appends a line "ready" to the record file once the window exists, then
// one line per message, its text in UTF-8 ("Environment"), and ends after
// the given number of messages that name "Environment".
//
//   settings_catcher.exe RECORD_FILE COUNT
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "utf8.h"

namespace {

FILE *record;
int wanted;
int caught;

void Note(const char *line) {
  fprintf(record, "%s\n", line);
  fflush(record);
}

LRESULT CALLBACK Receive(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_SETTINGCHANGE) {
    const wchar_t *text = reinterpret_cast<const wchar_t *>(lparam);
    Note(text == nullptr ? "(none)" : Utf8(text).c_str());
    if (text != nullptr && wcscmp(text, L"Environment") == 0 && ++caught == wanted) {
      PostQuitMessage(0);
    }
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int main() {
  int count = 0;
  wchar_t **args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (args == nullptr || count != 3) {
    fprintf(stderr, "usage: settings_catcher RECORD_FILE COUNT\n");
    return 2;
  }
  record = _wfopen(args[1], L"ab");
  wanted = _wtoi(args[2]);
  if (record == nullptr || wanted < 1) return 2;
  WNDCLASSW window_class = {};
  window_class.lpfnWndProc = Receive;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"SettingsCatcher";
  if (RegisterClassW(&window_class) == 0) return 2;
  // Top-level and never shown: broadcasts reach hidden windows too.
  HWND window = CreateWindowExW(0, L"SettingsCatcher", L"Settings catcher", WS_OVERLAPPED,
                                0, 0, 10, 10, nullptr, nullptr, window_class.hInstance, nullptr);
  if (window == nullptr) return 2;
  Note("ready");
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  fclose(record);
  return 0;
}
