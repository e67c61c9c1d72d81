// Files, folders and programs.
#pragma once

#include "stringlist.h"

// Tests by opening for reading: an unreadable file counts as missing.
int FileExists(const char *path);
int CopyTextFile(const char *source, const char *target);
StringList ListFiles(const char *folder, const char *pattern);
StringList ListFolders(const char *folder, const char *pattern);
int RunAndWait(const char *file, const char *parameters, int show);
// Returns 1 even when a folder could not be made.
int MakeFolders(const char *path);
// An existing data file is kept; the caller frees the returned path.
char *EnsureDataFile(const char *source_folder, const char *company,
                     const char *product, const char *file_name);
