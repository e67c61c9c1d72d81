// Small operations on single texts.
#pragma once

// Trims and flattens texts in place, or builds changed copies on the heap for the caller to free.
char *CopyBounded(char *destination, const char *source, int n);
char *TrimNewline(char *text);
char *FlattenLineBreaks(char *text);
int IsBlank(const char *text);
char *TrimTrailingSpaces(char *text);
const char *SkipBlanks(const char *text);
// NULL when text is NULL or the result cannot be allocated; an empty search gives a plain copy.
char *ReplaceAll(const char *text, const char *search, const char *replacement);
char *ChangeExtension(const char *path, const char *extension);
char *Substring(const char *text, int start, int n);
char *Unquote(const char *text);
char *Quote(const char *text);
int StartsWithNumber(const char *text);
int IsNumber(const char *text);
