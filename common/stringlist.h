// Growable null-terminated lists of owned strings.
#pragma once

// Keeps owned strings in a NULL-terminated array, which growing or resizing replaces through the
// caller's variable.
typedef char **StringList;

StringList NewStringList(int count);
void FreeStringList(StringList list);
int CountStringList(StringList list);
StringList CopyStringList(StringList list);
void ResizeStringList(StringList *list, int count);
char *SetStringListItem(StringList *list, int index, const char *text);
// An index past the end grows the list with empty strings; a negative one gives NULL.
char *GetStringListItem(StringList *list, int index);
void InsertStringListItem(StringList *list, int index, const char *text);
void RemoveStringListItem(StringList *list, int index);
void AppendStringListItem(StringList *list, const char *text);

// Frees the items of a NULL-terminated array of owned strings (not the
// array), or the first count entries of an array that may hold NULLs.
void FreeStrings(char **strings);
void FreeCountedStrings(int count, char **strings);
