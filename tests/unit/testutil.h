// Portable helpers for the unit tests, which also run as Windows programs
// under Wine: environment changes, and the tests' temp folders (tempfolder.h).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "tempfolder.h"

inline void SetEnv(const char *name, const char *value) {
#ifdef _WIN32
  _putenv_s(name, value);
#else
  setenv(name, value, 1);
#endif
}

inline void UnsetEnv(const char *name) {
#ifdef _WIN32
  _putenv_s(name, "");  // an empty value removes the variable on Windows
#else
  unsetenv(name);
#endif
}
