// Portable helpers for the unit tests, which also run as Windows programs
// under Wine: environment changes and scratch folders.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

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

// A fresh folder below the system temp folder, removed with its contents.
//
// On Windows a death test runs again from its start in a new process, so a
// folder's name is made of what parent and child share: the run (the
// parent's process id, handed down through the environment), the test's
// name and the folder's place within the test. The child finds the
// parent's folder there and uses it, so both name the same files.
class ScratchFolder {
 public:
  ScratchFolder() {
    static std::string last_test;
    static int serial = 0;
    const ::testing::TestInfo *test =
        ::testing::UnitTest::GetInstance()->current_test_info();
    std::string test_name =
        test != nullptr ? std::string(test->test_suite_name()) + "." + test->name()
                        : "none";
    if (test_name != last_test) serial = 0;
    last_test = test_name;
    path_ = std::filesystem::temp_directory_path() /
            ("quillmarsh-unit-" + RunId() + "-" + test_name + "-" +
             std::to_string(++serial));
    std::error_code ignored;
    if (!InDeathTestChild()) std::filesystem::remove_all(path_, ignored);  // stale
    // A child that finds its parent's folder leaves it to the parent.
    owned_ = std::filesystem::create_directory(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (owned_) std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder &) = delete;
  ScratchFolder &operator=(const ScratchFolder &) = delete;

  const std::filesystem::path &path() const { return path_; }
  // The path of name inside the folder, in the platform's own spelling.
  std::string operator/(const std::string &name) const {
    return (path_ / name).string();
  }

 private:
  static std::string OwnId() {
#ifdef _WIN32
    return std::to_string(_getpid());
#else
    return std::to_string(getpid());
#endif
  }
  // The id of the process that started this test run.
  static std::string RunId() {
    static const std::string id = [] {
      const char *inherited = std::getenv("QUILLMARSH_UNIT_RUN");
      if (inherited != nullptr) return std::string(inherited);
      std::string own = OwnId();
      SetEnv("QUILLMARSH_UNIT_RUN", own.c_str());
      return own;
    }();
    return id;
  }
  static bool InDeathTestChild() { return RunId() != OwnId(); }

  std::filesystem::path path_;
  bool owned_;
};

inline std::string ReadBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void WriteBytes(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}
