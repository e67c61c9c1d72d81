// Picture words with wildcards, as the C runtime of a Windows program
// would expand them: Tarnex expands them itself, on every platform alike.
#pragma once

#include <string>
#include <vector>

// True when word holds "*" or "?" and names no existing file or folder:
// a pattern to expand.
bool IsPicturePattern(const char *word);

// The files (not folders) that pattern names, found through the platform's
// directory search (Windows' wildcard rules: letters without case), each
// with the folder part of pattern in front as written, sorted. Empty when
// nothing matches.
std::vector<std::string> ExpandPicturePattern(const char *pattern);
