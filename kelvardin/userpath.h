// Adding a folder to the current user's PATH value.
#pragma once

int ExtendUserPath(const char *folder);
char *Surround(const char *text, const char *wrapper);
char *UpperCaseAscii(char *text);
