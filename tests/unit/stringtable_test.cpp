/*
 * Checks a table of strings whose cells lie in one sequence, row after row, and are cut into rows
 * by the column count. Cells that do not fill a last row are counted as left over and cannot be
 * read until the row is complete. Reading and setting count rows and columns from 1, whereas
 * removing a row or a cell counts from 0. Calls that append or remove return the table to use from
 * then on, so the tests store the result over the old one.
 */
#include "stringtable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "process_state.h"
#include "testutil.h"

namespace {

using Row = std::vector<std::string>;
using Rows = std::vector<Row>;

// The full rows as read by row and column; a NULL cell reads as "<null>".
Rows RowsOf(StringTable table) {
  int rows = 0;
  int leftover = 0;
  // Gives the number of full rows and, apart from it, the cells after them. Those cells do not
  // appear in the result, so tests that care about them also call Leftover.
  GetStringTableSize(table, &rows, &leftover);
  Rows result;
  for (int r = 1; r <= rows; r++) {
    Row row;
    for (int c = 1; c <= GetStringTableColumns(table); c++) {
      const char *cell = GetStringTableCell(table, r, c);
      row.emplace_back(cell == nullptr ? "<null>" : cell);
    }
    result.push_back(row);
  }
  return result;
}

int Leftover(StringTable table) {
  int rows = 0;
  int leftover = 0;
  GetStringTableSize(table, &rows, &leftover);
  return leftover;
}

// Starts with no rows and appends, so the number of cells need not be a multiple of columns; the
// remainder is left over.
StringTable MakeTable(int columns, const Row &cells) {
  StringTable table = NewStringTable(0, columns);
  for (const std::string &cell : cells) table = AppendStringTableCell(table, cell.c_str());
  return table;
}

// The shared text that every out-of-range read gives.
const char *OutOfRange(StringTable table) { return GetStringTableCell(table, 0, 0); }

TEST(StringTableTest, NewTableShapes) {
  struct Case {
    int rows, columns;
    // Fewer than one column becomes one, and a negative row count becomes zero.
    int expected_columns, expected_rows;
  } cases[] = {
      {2, 0, 1, 2},
      {2, -4, 1, 2},
      {-3, 4, 4, 0},
      {2, 3, 3, 2},
  };
  for (const Case &c : cases) {
    StringTable table = NewStringTable(c.rows, c.columns);
    EXPECT_EQ(GetStringTableColumns(table), c.expected_columns);
    // NewStringTable leaves its cells NULL, unlike NewBlankStringTable, whose cells hold empty
    // texts.
    EXPECT_EQ(RowsOf(table),
              Rows(c.expected_rows, Row(c.expected_columns, "<null>")));
    EXPECT_EQ(Leftover(table), 0);
    FreeStringTable(table);  // all cells NULL: only the block goes
  }
}

TEST(StringTableTest, OutOfRangeReadsGiveTheSharedEmptyText) {
  StringTable table = NewBlankStringTable(2, 3);
  const char *shared = OutOfRange(table);
  EXPECT_STREQ(shared, "");
  struct Position {
    int row, column;
  } outside[] = {{3, 1}, {0, 1}, {1, 0}, {1, 4}, {-1, 1}, {1, -1}};
  for (const Position &p : outside) {
    // Compares addresses, not text: a blank cell also reads as "", so only the pointer tells it
    // from a read outside the table.
    EXPECT_EQ(GetStringTableCell(table, p.row, p.column), shared)
        << p.row << "," << p.column;
  }
  const char *corner = GetStringTableCell(table, 2, 3);
  EXPECT_STREQ(corner, "");
  EXPECT_NE(corner, shared) << "a blank cell holds its own empty text";
  EXPECT_NE(corner, GetStringTableCell(table, 1, 1));
  FreeStringTable(table);
}

TEST(StringTableTest, AppendedCellIsLeftOverUntilItsRowIsFull) {
  StringTable table = NewBlankStringTable(2, 3);
  SetStringTableCell(table, 1, 1, "kept");
  const char *kept = GetStringTableCell(table, 1, 1);
  table = AppendStringTableCell(table, "x");
  EXPECT_EQ(RowsOf(table).size(), 2u);
  EXPECT_EQ(Leftover(table), 1);
  // The cell "x" is stored but reads as outside the table until "y" and "z" complete row 3.
  EXPECT_EQ(GetStringTableCell(table, 3, 1), OutOfRange(table));
  EXPECT_EQ(GetStringTableCell(table, 1, 1), kept) << "appending moves pointers only";
  table = AppendStringTableCell(table, "y");
  table = AppendStringTableCell(table, "z");
  EXPECT_EQ(RowsOf(table).back(), (Row{"x", "y", "z"}));
  EXPECT_EQ(Leftover(table), 0);
  FreeStringTable(table);
}

TEST(StringTableTest, AppendRowTakesColumnsValues) {
  const char *two[] = {"a", "b", nullptr};
  const char *four[] = {"a", "b", "c", "d", nullptr};
  const char *none[] = {nullptr};
  struct Case {
    const char *const *values;
    Row expected;
  } cases[] = {
      {two, {"a", "b", ""}},
      {four, {"a", "b", "c"}},
      {none, {"", "", ""}},
      {nullptr, {"", "", ""}},
  };
  for (const Case &c : cases) {
    StringTable table = MakeTable(3, {"1", "2", "3"});
    table = AppendStringTableRow(table, c.values);
    EXPECT_EQ(RowsOf(table), (Rows{{"1", "2", "3"}, c.expected}));
    EXPECT_EQ(Leftover(table), 0);
    FreeStringTable(table);
  }
}

TEST(StringTableTest, AppendRowFollowsLeftoverCells) {
  StringTable table = MakeTable(2, {"x"});
  const char *values[] = {"a", "b", nullptr};
  table = AppendStringTableRow(table, values);
  // The row's values simply continue the sequence x, a, b. With two columns, "x" and "a" make the
  // full row and "b" is left over, so the new row does not start in column 1.
  EXPECT_EQ(RowsOf(table), (Rows{{"x", "a"}}));
  EXPECT_EQ(Leftover(table), 1);
  FreeStringTable(table);
}

TEST(StringTableTest, RemoveRowKeepsTheOthersInOrder) {
  const Rows full = {{"11", "12"}, {"21", "22"}, {"31", "32"}};
  struct Case {
    // Counted from 0, so 1 takes out the row that RowsOf reads as row 2, and 3 is already past the
    // end.
    int row;
    Rows expected;
  } cases[] = {
      {0, {full[1], full[2]}},
      {1, {full[0], full[2]}},
      {2, {full[0], full[1]}},
      {3, full},
      {-1, full},
  };
  for (const Case &c : cases) {
    StringTable table = MakeTable(2, {"11", "12", "21", "22", "31", "32"});
    StringTable before = table;
    table = RemoveStringTableRow(table, c.row);
    EXPECT_EQ(RowsOf(table), c.expected) << c.row;
    if (c.expected == full) {
      EXPECT_EQ(table, before) << "returned unchanged";
    }
    FreeStringTable(table);
  }
}

TEST(StringTableTest, RemoveRowDropsLeftoverCells) {
  // Seven cells in three columns make two full rows with "g" left over. Removing row 1, counted
  // from 0, takes "d", "e" and "f" and drops "g" as well, which leaves three cells.
  StringTable table = MakeTable(3, {"a", "b", "c", "d", "e", "f", "g"});
  table = RemoveStringTableRow(table, 1);
  EXPECT_EQ(RowsOf(table), (Rows{{"a", "b", "c"}}));
  EXPECT_EQ(Leftover(table), 0);
  table = AppendStringTableCell(table, "h");  // the next cell follows "c"
  EXPECT_EQ(Leftover(table), 1);
  FreeStringTable(table);
}

TEST(StringTableTest, RemoveCell) {
  struct Case {
    // Counted from 0 over the whole sequence, not within a row. With a single column each cell is
    // a row of its own, so the cells after the gap can be read back directly.
    int index;
    Row expected;
  } cases[] = {
      {0, {"b", "c"}},
      {1, {"a", "c"}},
      {2, {"a", "b"}},
      {3, {"a", "b", "c"}},
      {-1, {"a", "b", "c"}},
  };
  for (const Case &c : cases) {
    StringTable table = MakeTable(1, {"a", "b", "c"});
    table = RemoveStringTableCell(table, c.index);
    Row column;
    for (const Row &row : RowsOf(table)) column.push_back(row[0]);
    EXPECT_EQ(column, c.expected) << c.index;
    FreeStringTable(table);
  }
  // The one cell is left over in an unfinished row, yet it can be removed by its index. The empty
  // table that remains keeps its two columns.
  StringTable single = MakeTable(2, {"only"});
  single = RemoveStringTableCell(single, 0);
  EXPECT_EQ(GetStringTableColumns(single), 2);
  EXPECT_EQ(RowsOf(single).size(), 0u);
  EXPECT_EQ(Leftover(single), 0);
  FreeStringTable(single);
}

TEST(StringTableTest, SetWithinBoundsOnly) {
  StringTable table = NewStringTable(1, 2);
  // The result is 1 when the text was stored and 0 when the position is outside. Setting never
  // adds cells, so the table stays where it is and is not returned.
  EXPECT_EQ(SetStringTableCell(table, 1, 1, "x"), 1) << "on a NULL cell";
  EXPECT_EQ(SetStringTableCell(table, 1, 2, "y"), 1);
  struct Position {
    int row, column;
  } outside[] = {{2, 1}, {0, 1}, {1, 0}, {1, 3}};
  for (const Position &p : outside) {
    EXPECT_EQ(SetStringTableCell(table, p.row, p.column, "z"), 0);
  }
  EXPECT_EQ(RowsOf(table), (Rows{{"x", "y"}}));
  // The text may belong to the table itself, so it has to be copied before the old cell is
  // released; in the second call below, the old cell and the text are the same.
  EXPECT_EQ(SetStringTableCell(table, 1, 1, GetStringTableCell(table, 1, 2)), 1)
      << "the text may be another cell's";
  EXPECT_EQ(SetStringTableCell(table, 1, 2, GetStringTableCell(table, 1, 2)), 1)
      << "or the cell's own";
  EXPECT_EQ(RowsOf(table), (Rows{{"y", "y"}}));
  FreeStringTable(table);
}

TEST(StringTableTest, MoreCellsThanTheCountHoldsIsFatal) {
  // 2^20 rows of 2^20 columns are 2^40 cells, too many for a 32-bit int, so this has to fail
  // without any memory cap.
  EXPECT_EXIT(NewStringTable(1 << 20, 1 << 20), testing::ExitedWithCode(1),
              "^Test Ver 0: warning: Out of memory\n$");
}

TEST(StringTableTest, ExhaustedMemoryForTheBlockIsFatal) {
  if (!kCanLimitMemory) GTEST_SKIP() << "no memory cap on this platform";
  EXPECT_EXIT(
      {
        LimitMemory();
        NewStringTable(1 << 24, 1);
      },
      testing::ExitedWithCode(1), "^Test Ver 0: warning: Out of memory\n$");
}

TEST(StringTableTest, ListingsInOneColumn) {
  TempFolder folder;
  WriteFileBytes(folder / "a.txt", "a");
  WriteFileBytes(folder / "b.txt", "b");
  // With files and a folder side by side, each listing has to leave out the other kind.
  std::filesystem::create_directory(folder.path() / "sub");
  std::string path = folder.path().string();
  struct Case {
    StringTable (*list)(const char *folder, const char *pattern);
    std::string folder;
    Row expected;
  } cases[] = {
      {ListFilesToTable, path, {"a.txt", "b.txt"}},
      {ListFoldersToTable, path, {"sub"}},
      {ListFilesToTable, folder / "missing", {}},
      {ListFoldersToTable, folder / "missing", {}},
  };
  for (const Case &c : cases) {
    StringTable table = c.list(c.folder.c_str(), "");
    EXPECT_EQ(GetStringTableColumns(table), 1);
    EXPECT_EQ(Leftover(table), 0);
    Row names;
    for (const Row &row : RowsOf(table)) names.push_back(row[0]);
    // A folder's entries come in no fixed order, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.expected) << c.folder;
    FreeStringTable(table);
  }
}

}  // namespace
