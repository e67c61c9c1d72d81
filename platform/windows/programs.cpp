// Starting programs and documents through the shell.
#define PLAT_WIN32_IMPLEMENTATION
#include "platform.h"

#include <windows.h>
#include <shellapi.h>

int PlatOpenDocument(const char *path) {
  // ShellExecute's result is an error number up to 32, such as
  // SE_ERR_NOASSOC when no application is registered for the file's type.
  HINSTANCE result = ShellExecuteA(nullptr, "", path, "", "C:\\", SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(result) > 32 ? 0 : -1;
}

int PlatRunAndWait(const char *file, const char *parameters,
                   const char *const *, int show) {
  SHELLEXECUTEINFOA request = {};
  request.cbSize = sizeof request;
  // SEE_MASK_FLAG_NO_UI: a file that cannot be started is reported by the
  // result, not by a shell error box that would stop the program until a
  // user answers it.
  request.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  request.lpFile = file;
  request.lpParameters = parameters;
  request.nShow = show;
  ShellExecuteExA(&request);
  if (request.hProcess == nullptr) return -1;  // nothing new was started
  WaitForSingleObject(request.hProcess, INFINITE);
  DWORD code;
  int result = GetExitCodeProcess(request.hProcess, &code)
                   ? static_cast<int>(code)
                   : -1;
  CloseHandle(request.hProcess);
  return result;
}

