// What Kelvardin's process tests share: the first lines of the store of the
// user's Environment key, a home folder holding the store, the user's PATH
// where the Kelvardin under test keeps it, and another process that holds
// the registry lock.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>

#include "run.h"

// The store file's header and the Environment key's line.
inline const std::string kHeader = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Environment]\n";

// The store's line of a PATH value of type REG_SZ: the text in quotes, its
// backslashes and quotes escaped.
std::string PathLine(const std::string &value);

// A fresh home folder, where the store file lies, and the environment that
// points Kelvardin at it.
struct Home {
  TempFolder home;
  std::filesystem::path folder = home.path() / "config" / "Quillmarsh" / "registry";
  std::filesystem::path file = folder / "HKEY_CURRENT_USER.reg";
  std::map<std::string, std::string> env = {
      {"XDG_CONFIG_HOME", (home.path() / "config").string()},
      {"HOME", home.path().string()}};

  void Seed(const std::string &text) {
    std::filesystem::create_directories(folder);
    WriteFileBytes(file.string(), text);
  }
};

// The user's PATH value where the Kelvardin under test keeps it: in the
// store file of a fresh home on Linux; for Kelvardin.exe (wine.h) in
// HKCU\Environment of Wine's registry, set and read with Wine's reg.exe.
struct UserPath {
  Home home;  // the environment of the runs, on both

  // Sets the value, of type REG_SZ.
  void Seed(const std::string &value);
  // What holds the value now, to compare: the whole store file on Linux,
  // "TYPE|DATA" of the value (or "none") under Wine.
  std::string Stored() const;
  // What Stored() gives after Seed(value).
  std::string SeededAs(const std::string &value) const;
};

// Another process that holds the registry lock of the Kelvardin under test:
// on Linux flock(1) on registry.lock in the home's store folder; for
// Kelvardin.exe the build's tests/windows/lock_holder.exe, which takes the
// platform's named mutex in the same Wine prefix.
class LockHolder {
 public:
  // Starts it and waits until it holds the lock; with let_go_after_seconds
  // above 0 it lets go by itself after that time, else when destroyed.
  explicit LockHolder(const Home &home, int let_go_after_seconds = 0);
  // Holds the lock that Tarnex takes on the picture at path (PlatLockFile)
  // instead: on Linux flock(1) on the picture itself; for Tarnex.exe
  // lock_holder.exe --picture, which takes it through the platform. With
  // unshared (Windows only), lock_holder.exe --unshared holds the file open
  // shared with none instead, as a program that keeps it to itself.
  LockHolder(const std::string &picture, int let_go_after_seconds, bool unshared = false);
  ~LockHolder();  // lets go, and waits for its end
  LockHolder(const LockHolder &) = delete;
  LockHolder &operator=(const LockHolder &) = delete;

  // True once it said that it holds the lock.
  bool Holding() const { return holding_; }
  // Kills it (SIGKILL) while it holds the lock, and waits for its end.
  void Kill();

 private:
  pid_t pid_ = -1;
  int to_holder_ = -1;  // its standard input: closed, it lets go
  bool holding_ = false;

  // Starts command, which says "held" once it holds its lock.
  void Start(std::vector<std::string> command);
};
