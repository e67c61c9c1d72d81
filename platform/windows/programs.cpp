// Starting programs and documents through the shell.
#define PLAT_WIN32_IMPLEMENTATION
#include "platform.h"
#include "internal.h"

#include <windows.h>
#include <shellapi.h>

#include <cstring>
#include <string>

namespace {

// A text for the shell in UTF-16; false when it is no valid text of the
// code page. Paths go to the shell in their plain form, not as "\\?\":
// the shell finds the application for a document by the name it is given.
bool ShellText(const char *text, std::wstring *wide) {
  return plat_windows::Widen(text, strlen(text), wide);
}

}  // namespace

bool PlatOpenDocument(const char *path) {
  std::wstring wide;
  if (!ShellText(path, &wide)) return false;
  // ShellExecute's result is an error number up to 32, such as
  // SE_ERR_NOASSOC when no application is registered for the file's type.
  HINSTANCE result = ShellExecuteW(nullptr, L"", wide.c_str(), L"", L"C:\\", SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(result) > 32;
}

int PlatRunAndWait(const char *file, const char *parameters,
                   const char *const *, int show) {
  std::wstring wide_file;
  std::wstring wide_parameters;
  if (!ShellText(file, &wide_file) ||
      (parameters != nullptr && !ShellText(parameters, &wide_parameters))) {
    return -1;
  }
  SHELLEXECUTEINFOW request = {};
  request.cbSize = sizeof request;
  // SEE_MASK_FLAG_NO_UI: a file that cannot be started is reported by the
  // result, not by a shell error box that would stop the program until a
  // user answers it.
  request.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  request.lpFile = wide_file.c_str();
  request.lpParameters = parameters != nullptr ? wide_parameters.c_str() : nullptr;
  request.nShow = show;
  ShellExecuteExW(&request);
  if (request.hProcess == nullptr) return -1;  // nothing new was started
  WaitForSingleObject(request.hProcess, INFINITE);
  DWORD code;
  int result = GetExitCodeProcess(request.hProcess, &code)
                   ? static_cast<int>(code)
                   : -1;
  CloseHandle(request.hProcess);
  return result;
}

