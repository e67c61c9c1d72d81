// Registry string values.
#pragma once

char *ReadRegString(const char *root, const char *key, const char *name);
int WriteRegString(const char *root, const char *key, const char *name,
                   const char *text);
