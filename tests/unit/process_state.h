// Test helpers that change process-wide state: environment variables, the
// current folder and the platform's swappable calls, each put back when the
// test ends, and a memory cap for the out-of-memory
// paths (used inside death tests, whose child process it affects alone).
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <type_traits>

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "platform.h"
#include "testutil.h"

// Sets or removes one variable and restores its old state on destruction.
class ScopedEnv {
 public:
  ScopedEnv(const char *name, const char *value) : name_(name) {
    if (const char *old = getenv(name)) old_ = old;
    if (value != nullptr) {
      SetEnv(name, value);
    } else {
      UnsetEnv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      SetEnv(name_.c_str(), old_->c_str());
    } else {
      UnsetEnv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv &) = delete;
  ScopedEnv &operator=(const ScopedEnv &) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Makes folder the current folder and restores the old one on destruction.
class ScopedCurrentFolder {
 public:
  explicit ScopedCurrentFolder(const std::filesystem::path &folder)
      : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~ScopedCurrentFolder() { std::filesystem::current_path(old_); }
  ScopedCurrentFolder(const ScopedCurrentFolder &) = delete;
  ScopedCurrentFolder &operator=(const ScopedCurrentFolder &) = delete;

 private:
  std::filesystem::path old_;
};

// Swaps one of the platform's calls (a member of PlatSystemCalls, reached
// through PlatCalls()) for the test's own and puts the old one back on
// destruction: ScopedCall<&PlatSystemCalls::now> clock(FakeNow);
template <auto Member>
class ScopedCall {
 public:
  using Call = std::remove_reference_t<decltype(PlatCalls().*Member)>;
  explicit ScopedCall(Call call) : old_(PlatCalls().*Member) { PlatCalls().*Member = call; }
  ~ScopedCall() { PlatCalls().*Member = old_; }
  ScopedCall(const ScopedCall &) = delete;
  ScopedCall &operator=(const ScopedCall &) = delete;

 private:
  Call old_;
};

// Whether LimitMemory works here: it caps the address space, which Windows
// has no per-process call for.
#ifndef _WIN32
inline constexpr bool kCanLimitMemory = true;
#else
inline constexpr bool kCanLimitMemory = false;
#endif

// A text of 64 MiB, made once and kept for the process.
inline const char *HugeText() {
  static std::string text(std::size_t{64} << 20, 'x');
  return text.c_str();
}

// Caps the process's address space at what it maps now plus 16 MiB, so that
// a copy of HugeText can no longer be allocated while small blocks still can.
inline void LimitMemory() {
#ifndef _WIN32
  long pages = 0;
  if (FILE *statm = fopen("/proc/self/statm", "r")) {
    if (fscanf(statm, "%ld", &pages) != 1) pages = 0;
    fclose(statm);
  }
  rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
               (rlim_t{16} << 20);
  struct rlimit limit = {cap, cap};
  setrlimit(RLIMIT_AS, &limit);
#endif
}
