// A rows-by-columns table of owned texts, kept in one heap block.
#pragma once

// One heap block: the cell count and the column count (two int32 values),
// then the cell pointers in row-major order and a NULL behind the last one.
// Each operation that changes the number of cells returns a new block; go on
// with the table it returns.
typedef struct StringTableBlock *StringTable;

StringTable NewStringTable(int rows, int columns);
StringTable NewBlankStringTable(int rows, int columns);
void FreeStringTable(StringTable table);

StringTable AppendStringTableCell(StringTable table, const char *text);
StringTable AppendStringTableRow(StringTable table, const char *const *values);
StringTable RemoveStringTableCell(StringTable table, int index);
StringTable RemoveStringTableRow(StringTable table, int row);

int GetStringTableColumns(StringTable table);
void GetStringTableSize(StringTable table, int *rows, int *leftover);
// Rows and columns count from 1. Outside the full rows: the shared "".
const char *GetStringTableCell(StringTable table, int row, int column);
int SetStringTableCell(StringTable table, int row, int column, const char *text);

StringTable ListFilesToTable(const char *folder, const char *pattern);
StringTable ListFoldersToTable(const char *folder, const char *pattern);
