// What Kelvardin's process tests share: the first lines of the store of the
// user's Environment key, and a home folder holding the store.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "run.h"

// The store file's header and the Environment key's line.
inline const std::string kHeader = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Environment]\n";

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
