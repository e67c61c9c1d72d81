// What the portable part of the platform layer (shared.cpp) asks of each
// side, platform/unix and platform/windows alike; not part of platform.h.
#pragma once

#include <string>

#include "platform.h"

namespace plat {

enum class Creation { kCreated, kNameTaken, kFailed };

// Creates the file path for reading and writing, new: kNameTaken when
// anything of that name is there already (a symbolic link too, which is
// never followed), kFailed for any other failure. The file is private to
// the user (mode 0600 on Linux; no sharing while it is open on Windows).
Creation CreateExclusively(const std::string &path, PlatFile **file);

// The folder part of path as a prefix for a name in that folder: with its
// separator, and on Linux "./" for a bare name.
std::string FolderPrefix(const char *path);

// How a temporary file's name begins on this side: "." (a hidden file) on
// Linux, "~" on Windows.
extern const char kTemporaryMark[];

}  // namespace plat
