// In-place word splitting, line lookup and joining.
#pragma once

const char *LookupValue(const char *key, int count, char **lines);
int SplitWords(char *line, int max, char **words);
int SplitWordsAt(char separator, char *line, int max, char **words);
char *JoinArgs(int count, char **elements);
