// Adding a folder to the current user's PATH value, and taking it off.
#pragma once

// Appends folder to the user's PATH value unless it is listed there as a
// whole element, never adding an empty element: alone to an empty value,
// without a second ";" to a value that ends in one. 0 when it is listed at
// the end (added now, or already there); 1 when it could not be added: the
// folder argument is empty or holds an empty element (";", ";C:\T",
// "C:\T;", "C:\T;;C:\U"), the value cannot be
// read, is of another type than a string, would grow beyond 32,767 bytes, or
// the write failed. A value that cannot be read or added to is left as it is.
int ExtendUserPath(const char *folder);
// Takes every element equal to folder (letters a to z without case) off the
// user's PATH value, each with the one ";" that joined it to a neighbour;
// every other byte and the value's type stay. 0 when the folder is not
// listed at the end (taken off now, or never there); 1 when it could not be
// taken off, the value cannot be read or is not a string, or the folder
// argument is empty or holds an empty element. A value that cannot be read is left
// as it is.
int RemoveFromUserPath(const char *folder);
char *Surround(const char *text, const char *wrapper);
char *UpperCaseAscii(char *text);
