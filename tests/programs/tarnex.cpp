// What Tarnex's process tests share.
#include "tarnex.h"

#include <filesystem>

namespace fs = std::filesystem;

std::string Warning(const std::string &message) {
  return kCaption + "warning: " + message + "\n";
}

std::set<std::string> FilesIn(const std::string &folder) {
  std::set<std::string> names;
  for (const auto &entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Members are initialised in the order the class declares them: root_ must come before the two
// paths built from it, and home_ before env_, which takes its value.
TarnexFolders::TarnexFolders()
    : work_(root_ / "work"),
      home_(root_ / "home"),
      env_{{"APPDATA", home_}, {"TEMP", home_}, {"HOME", home_}} {
  fs::create_directory(work_);
  fs::create_directory(home_);
}

RunResult TarnexFolders::Tarnex(const Args &args) const {
  return RunProgram(TARNEX_EXE, args, env_, work_);
}

std::string TarnexFolders::Work(const std::string &name) const {
  return work_ + "/" + name;
}

std::set<std::string> TarnexFolders::Files() const { return FilesIn(work_); }

void TarnexFolders::OpenTo(const SpareUser &user) const {
  // This replaces the folder's mode: the owner keeps full rights and others get execute alone, so
  // user can reach a known path below it but can't list it. Only home_ changes owner.
  fs::permissions(root_.path(), fs::perms::owner_all | fs::perms::others_exec);
  GiveTo(home_, user);
}
