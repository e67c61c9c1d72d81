// What Tarnex's process tests share: the caption and the warning form of its
// boxes, and the folders that a test runs it in.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "run.h"

using Args = std::vector<std::string>;
using Env = std::map<std::string, std::string>;

// The caption of every box Tarnex shows, as standard error carries it.
inline const std::string kCaption = "Tarnex Ver 1.12: ";

// A warning box with message, as standard error carries it.
std::string Warning(const std::string &message);

// The names in folder, not below it: shows stray temporary files.
std::set<std::string> FilesIn(const std::string &folder);

// A fresh folder holding work/, where Tarnex runs and the pictures lie, and
// home/, which its environment names as APPDATA, TEMP and HOME. The
// fixtures of the pipeline, save, matrix and start-up tests derive from it;
// a case of a table may also make one of its own.
class TarnexFolders {
 public:
  TarnexFolders();

  // Runs the Tarnex under test in the work folder, in env_.
  RunResult Tarnex(const Args &args) const;

  // The path of name in the work folder.
  std::string Work(const std::string &name) const;

  // The names in the work folder.
  std::set<std::string> Files() const;

  // Makes the folder enterable by user, who is given home/: for runs as
  // that user (RunProgramAs), who is given what else the case needs.
  void OpenTo(const SpareUser &user) const;

 protected:
  TempFolder root_;
  std::string work_;
  std::string home_;
  Env env_;
};
