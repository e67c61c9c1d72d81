// A rows-by-columns table of owned texts, kept in one heap block.
#include "stringtable.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "files.h"
#include "messages.h"

// The block's header; cell_count + 1 cell pointers follow it in the same
// allocation, the last one NULL.
struct StringTableBlock {
  int32_t cell_count;
  int32_t column_count;
};
static_assert(sizeof(StringTableBlock) % alignof(char *) == 0,
              "the cells follow the header without padding");

namespace {

char **Cells(StringTable table) { return reinterpret_cast<char **>(table + 1); }

// A block for count cells, their contents unset, the terminator written. A
// count past what the header can hold, or a block the allocator refuses,
// ends the program.
StringTable NewBlock(int64_t count, int32_t columns) {
  constexpr int64_t kMostCells =
      (SIZE_MAX - sizeof(StringTableBlock)) / sizeof(char *) - 1;
  if (count > INT32_MAX || count > kMostCells) Fatal("Out of memory");
  size_t cells = static_cast<size_t>(count);
  auto *table = static_cast<StringTable>(
      XMalloc(sizeof(StringTableBlock) + (cells + 1) * sizeof(char *)));
  table->cell_count = static_cast<int32_t>(count);
  table->column_count = columns;
  Cells(table)[cells] = nullptr;
  return table;
}

int32_t FullRows(StringTable table) {
  return table->cell_count / table->column_count;
}

// The cell at a 1-based row and column of the full rows, or NULL outside them.
char **CellAt(StringTable table, int row, int column) {
  if (row < 1 || row > FullRows(table)) return nullptr;
  if (column < 1 || column > table->column_count) return nullptr;
  return &Cells(table)[(row - 1) * table->column_count + (column - 1)];
}

void FreeTexts(char **from, char **to) {
  for (char **p = from; p < to; p++) free(*p);
}

// The names of a listing moved into a one-column table, a row a name.
StringTable NamesToTable(StringList names) {
  int count = CountStringList(names);
  StringTable table = NewBlock(count, 1);
  memcpy(Cells(table), names, static_cast<size_t>(count) * sizeof(char *));
  free(names);  // the texts now belong to the table
  return table;
}

}  // namespace

StringTable NewStringTable(int rows, int columns) {
  if (columns < 1) columns = 1;
  if (rows < 0) rows = 0;
  StringTable table = NewBlock(int64_t{rows} * columns, columns);
  char **cells = Cells(table);
  for (int32_t i = 0; i < table->cell_count; i++) cells[i] = nullptr;
  return table;
}

StringTable NewBlankStringTable(int rows, int columns) {
  StringTable table = NewStringTable(rows, columns);
  char **cells = Cells(table);
  for (int32_t i = 0; i < table->cell_count; i++) cells[i] = XStrDup("");
  return table;
}

// Stops at the first NULL cell: the texts of a table whose cells are not all
// set are released only up to the first unset one.
void FreeStringTable(StringTable table) {
  if (table == nullptr) return;
  FreeStrings(Cells(table));
  free(table);
}

StringTable AppendStringTableCell(StringTable table, const char *text) {
  int32_t count = table->cell_count;
  StringTable grown = NewBlock(int64_t{count} + 1, table->column_count);
  char **cells = Cells(grown);
  memcpy(cells, Cells(table), static_cast<size_t>(count) * sizeof(char *));
  cells[count] = XStrDup(text);  // text may be a cell: its text is not freed
  free(table);
  return grown;
}

// values is NULL-terminated (a StringList fits); NULL counts as no values.
StringTable AppendStringTableRow(StringTable table, const char *const *values) {
  int32_t count = table->cell_count;
  int32_t columns = table->column_count;
  StringTable grown = NewBlock(int64_t{count} + columns, columns);
  char **cells = Cells(grown);
  memcpy(cells, Cells(table), static_cast<size_t>(count) * sizeof(char *));
  bool more = values != nullptr;
  for (int32_t j = 0; j < columns; j++) {
    more = more && values[j] != nullptr;
    cells[count + j] = XStrDup(more ? values[j] : "");
  }
  free(table);
  return grown;
}

StringTable RemoveStringTableCell(StringTable table, int index) {
  int32_t count = table->cell_count;
  if (index < 0 || index >= count) return table;
  StringTable shrunk = NewBlock(count - 1, table->column_count);
  char **from = Cells(table);
  char **to = Cells(shrunk);
  size_t at = static_cast<size_t>(index);
  memcpy(to, from, at * sizeof(char *));
  memcpy(to + at, from + at + 1, (static_cast<size_t>(count) - at - 1) * sizeof(char *));
  free(from[at]);
  free(table);
  return shrunk;
}

// Leftover cells behind the full rows are released, not carried over.
StringTable RemoveStringTableRow(StringTable table, int row) {
  int32_t rows = FullRows(table);
  if (row < 0 || row >= rows) return table;
  size_t columns = static_cast<size_t>(table->column_count);
  size_t start = static_cast<size_t>(row) * columns;
  size_t kept = static_cast<size_t>(rows - 1) * columns;
  StringTable shrunk = NewBlock(static_cast<int64_t>(kept), table->column_count);
  char **from = Cells(table);
  char **to = Cells(shrunk);
  memcpy(to, from, start * sizeof(char *));
  memcpy(to + start, from + start + columns, (kept - start) * sizeof(char *));
  FreeTexts(from + start, from + start + columns);
  FreeTexts(from + kept + columns, from + table->cell_count);
  free(table);
  return shrunk;
}

int GetStringTableColumns(StringTable table) { return table->column_count; }

void GetStringTableSize(StringTable table, int *rows, int *leftover) {
  *rows = FullRows(table);
  *leftover = table->cell_count % table->column_count;
}

const char *GetStringTableCell(StringTable table, int row, int column) {
  char **cell = CellAt(table, row, column);
  return cell == nullptr ? "" : *cell;
}

int SetStringTableCell(StringTable table, int row, int column, const char *text) {
  char **cell = CellAt(table, row, column);
  if (cell == nullptr) return 0;
  SetString(cell, text);
  return 1;
}

StringTable ListFilesToTable(const char *folder, const char *pattern) {
  return NamesToTable(ListFiles(folder, pattern));
}

StringTable ListFoldersToTable(const char *folder, const char *pattern) {
  return NamesToTable(ListFolders(folder, pattern));
}
