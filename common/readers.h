// Readers of whole files, section files and settings files.
#pragma once

char *ReadSetting(const char *path, const char *name, int size, char *buffer);
int LoadLines(const char *path, const char *section, char ***lines);
char *ReadAll(const char *path);
