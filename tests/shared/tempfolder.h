// The one temp-folder helper of the tests, unit and process tests alike,
// which also runs in the unit tests' Windows programs under Wine; and the
// reading and writing of a file's bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#ifdef _WIN32
#include <process.h>
#include <stdlib.h>
#else
#include <unistd.h>
#endif

// A fresh folder below the system temp folder, removed with everything in it
// (its owner's rights given back first, where a test took them away).
//
// On Windows a death test runs again from its start in a new process, so a
// folder's name is made of what parent and child share: the run (the
// parent's process id, handed down through the environment), the test's
// name and the folder's place within the test. The child finds the
// parent's folder there and uses it, so both name the same files.
class TempFolder {
 public:
  TempFolder() {
    // Tests that run programs from several threads at once make their
    // folders at the same time: each must get a place of its own.
    static std::mutex naming;
    std::lock_guard<std::mutex> named(naming);
    static std::string last_test;
    static int serial = 0;
    const ::testing::TestInfo *test =
        ::testing::UnitTest::GetInstance()->current_test_info();
    std::string test_name =
        test != nullptr ? std::string(test->test_suite_name()) + "." + test->name()
                        : "none";
    // A parameterized test's name holds a '/'.
    for (char &c : test_name) {
      if (c == '/') c = '.';
    }
    if (test_name != last_test) serial = 0;
    last_test = test_name;
    path_ = std::filesystem::temp_directory_path() /
            ("quillmarsh-test-" + RunId() + "-" + test_name + "-" +
             std::to_string(++serial));
    if (!InDeathTestChild()) Remove();  // stale
    // A child that finds its parent's folder leaves it to the parent.
    owned_ = std::filesystem::create_directory(path_);
  }
  ~TempFolder() {
    if (owned_) Remove();
  }
  TempFolder(const TempFolder &) = delete;
  TempFolder &operator=(const TempFolder &) = delete;

  const std::filesystem::path &path() const { return path_; }
  // The path of name inside the folder, in the platform's own spelling.
  std::string operator/(const std::string &name) const {
    return (path_ / name).string();
  }

 private:
  void Remove() const {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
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
      const char *inherited = std::getenv("QUILLMARSH_TEST_RUN");
      if (inherited != nullptr) return std::string(inherited);
      std::string own = OwnId();
#ifdef _WIN32
      _putenv_s("QUILLMARSH_TEST_RUN", own.c_str());
#else
      setenv("QUILLMARSH_TEST_RUN", own.c_str(), 1);
#endif
      return own;
    }();
    return id;
  }
  static bool InDeathTestChild() { return RunId() != OwnId(); }

  std::filesystem::path path_;
  bool owned_;
};

inline std::string ReadFileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void WriteFileBytes(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}
