/*
 * Checks the string list, an array of char pointers closed by a null pointer, by running one
 * operation at a time and comparing the whole content afterwards. MakeList builds a list from a
 * vector and ItemsOf turns a list back into one, so the tables of cases can state expected
 * contents as plain strings. Operations that may replace the array take the list's address, so a
 * test has to read the list variable again after such a call. The tests free the lists they make,
 * except in the death test, whose child process exits.
 */
#include "stringlist.h"

#include <gtest/gtest.h>

#include "process_state.h"

#include <string>
#include <vector>

namespace {

using Items = std::vector<std::string>;

// Stops at the null pointer and not at an empty text, so padding items show up as "" in the
// result. The texts are copied and the list stays the caller's to free.
Items ItemsOf(StringList list) {
  Items items;
  for (char **p = list; *p != nullptr; p++) items.emplace_back(*p);
  return items;
}

StringList MakeList(const Items &items) {
  StringList list = NewStringList(0);
  for (const std::string &item : items) AppendStringListItem(&list, item.c_str());
  return list;
}

TEST(StringListTest, NewGivesCountEmptyItems) {
  struct Case {
    int count;
    Items expected;
  } cases[] = {{-5, {}}, {0, {}}, {3, {"", "", ""}}};
  for (const Case &c : cases) {
    StringList list = NewStringList(c.count);
    EXPECT_EQ(ItemsOf(list), c.expected) << c.count;
    EXPECT_EQ(CountStringList(list), static_cast<int>(c.expected.size()));
    FreeStringList(list);
  }
}

TEST(StringListTest, CopySharesNothing) {
  for (const Items &items : {Items{}, Items{"a", "b"}}) {
    StringList list = MakeList(items);
    StringList copy = CopyStringList(list);
    EXPECT_NE(copy, list);
    EXPECT_EQ(ItemsOf(copy), items);
    // Compared before the set below, which may replace copy[0].
    for (size_t i = 0; i < items.size(); i++) EXPECT_NE(copy[i], list[i]);
    // With no items, index 0 lies past the end, so the copy grows to one item; with two, "a" is
    // replaced. The original must show neither.
    SetStringListItem(&copy, 0, "changed");
    EXPECT_EQ(ItemsOf(list), items);
    FreeStringList(copy);
    FreeStringList(list);
  }
}

TEST(StringListTest, ResizeKeepsFreesOrPads) {
  struct Case {
    int count;
    Items expected;
  } cases[] = {
      {0, {}},
      {-1, {}},  // a negative count empties the list
      {2, {"a", "b"}},
      {3, {"a", "b", "c"}},
      {5, {"a", "b", "c", "", ""}},
  };
  for (const Case &c : cases) {
    StringList list = MakeList({"a", "b", "c"});
    // Kept for its address alone, as the resize may free this array. The addresses are sure to
    // differ only if the new array is allocated while the old one still exists.
    StringList before = list;
    char *first = list[0];
    ResizeStringList(&list, c.count);
    EXPECT_NE(list, before) << "a resize always builds a new array";
    EXPECT_EQ(ItemsOf(list), c.expected) << c.count;
    // An emptied list has only the closing null at index 0, so there is no item to compare.
    if (!c.expected.empty()) {
      EXPECT_EQ(list[0], first) << "items are moved";
    }
    FreeStringList(list);
  }
}

TEST(StringListTest, SetReplacesOrPads) {
  struct Case {
    int index;
    Items expected;
  } cases[] = {
      {0, {"x", "b"}},
      {1, {"a", "x"}},
      {2, {"a", "b", "x"}},
      {5, {"a", "b", "", "", "", "x"}},
  };
  for (const Case &c : cases) {
    StringList list = MakeList({"a", "b"});
    char *stored = SetStringListItem(&list, c.index, "x");
    EXPECT_EQ(ItemsOf(list), c.expected) << c.index;
    EXPECT_EQ(stored, list[c.index]) << "the list's own copy is returned";
    FreeStringList(list);
  }
}

TEST(StringListTest, NegativeIndexChangesNothing) {
  StringList list = MakeList({"a", "b"});
  EXPECT_EQ(SetStringListItem(&list, -1, "x"), nullptr);
  EXPECT_EQ(GetStringListItem(&list, -1), nullptr);
  InsertStringListItem(&list, -1, "x");
  RemoveStringListItem(&list, -1);
  EXPECT_EQ(ItemsOf(list), (Items{"a", "b"}));
  FreeStringList(list);
}

// The text points into the list being changed, so an operation has to copy it before freeing the
// old item. "set same" shows this best: item 0 is both the source and the item replaced.
TEST(StringListTest, TextMayBeOneOfTheItems) {
  struct Case {
    const char *name;
    void (*operation)(StringList *list);
    Items expected;
  } cases[] = {
      {"set same", [](StringList *l) { SetStringListItem(l, 0, (*l)[0]); }, {"a", "b"}},
      {"set other", [](StringList *l) { SetStringListItem(l, 0, (*l)[1]); }, {"b", "b"}},
      {"set past end", [](StringList *l) { SetStringListItem(l, 3, (*l)[0]); },
       {"a", "b", "", "a"}},
      {"insert", [](StringList *l) { InsertStringListItem(l, 0, (*l)[1]); },
       {"b", "a", "b"}},
      {"append", [](StringList *l) { AppendStringListItem(l, (*l)[0]); },
       {"a", "b", "a"}},
  };
  for (const Case &c : cases) {
    StringList list = MakeList({"a", "b"});
    c.operation(&list);
    EXPECT_EQ(ItemsOf(list), c.expected) << c.name;
    FreeStringList(list);
  }
}

TEST(StringListTest, GetReadsOrExtends) {
  StringList list = MakeList({"a", "b"});
  char *second = list[1];
  EXPECT_EQ(GetStringListItem(&list, 1), second);
  EXPECT_EQ(CountStringList(list), 2);
  // Reading past the end grows the list: index 4 on two items adds three empty ones, making five.
  char *far = GetStringListItem(&list, 4);
  EXPECT_STREQ(far, "");
  EXPECT_EQ(far, list[4]);
  EXPECT_EQ(ItemsOf(list), (Items{"a", "b", "", "", ""}));
  FreeStringList(list);
}

TEST(StringListTest, InsertBeforeOrPads) {
  struct Case {
    int index;
    Items expected;
  } cases[] = {
      {0, {"x", "a", "b"}},
      {1, {"a", "x", "b"}},
      {2, {"a", "b", "x"}},
      {4, {"a", "b", "", "", "x"}},
  };
  for (const Case &c : cases) {
    StringList list = MakeList({"a", "b"});
    InsertStringListItem(&list, c.index, "x");
    EXPECT_EQ(ItemsOf(list), c.expected) << c.index;
    FreeStringList(list);
  }
}

TEST(StringListTest, RemoveClosesTheGapInPlace) {
  struct Case {
    int index;
    Items expected;
  } cases[] = {
      {0, {"b", "c"}},
      {1, {"a", "c"}},
      {2, {"a", "b"}},
      {3, {"a", "b", "c"}},
      {99, {"a", "b", "c"}},
  };
  for (const Case &c : cases) {
    StringList list = MakeList({"a", "b", "c"});
    StringList before = list;
    RemoveStringListItem(&list, c.index);
    EXPECT_EQ(list, before) << "removal keeps the array";
    EXPECT_EQ(ItemsOf(list), c.expected) << c.index;
    FreeStringList(list);
  }
  StringList empty = NewStringList(0);
  RemoveStringListItem(&empty, 0);
  EXPECT_EQ(CountStringList(empty), 0);
  FreeStringList(empty);
}

TEST(StringListTest, ItemPointersSurviveAppends) {
  StringList list = NewStringList(0);
  AppendStringListItem(&list, "first");
  EXPECT_EQ(ItemsOf(list), (Items{"first"}));
  char *first = list[0];
  for (int i = 0; i < 20; i++) AppendStringListItem(&list, std::to_string(i).c_str());
  EXPECT_EQ(list[0], first);
  EXPECT_STREQ(first, "first");
  EXPECT_EQ(CountStringList(list), 21);
  // "first" holds index 0, so number i lies at i + 1 and "19" at 20.
  EXPECT_STREQ(list[20], "19");
  FreeStringList(list);
}

TEST(StringListTest, ExhaustedMemoryForTheArrayIsFatal) {
  if (!kCanLimitMemory) GTEST_SKIP() << "no memory cap on this platform";
  struct Case {
    const char *name;
    void (*allocate)();
  } cases[] = {
      {"new", [] { NewStringList(1 << 24); }},
      {"resize",
       [] {
         StringList list = NewStringList(0);
         ResizeStringList(&list, 1 << 24);
       }},
  };
  for (const Case &c : cases) {
    // The statement runs in a child process, so the memory cap does not stay on the test runner.
    // The pattern is anchored at both ends, so further output on stderr fails the test.
    EXPECT_EXIT(
        {
          LimitMemory();
          c.allocate();
        },
        testing::ExitedWithCode(1), "^Test Ver 0: warning: Out of memory\n$")
        << c.name;
  }
}

TEST(StringListTest, FreeCountedStringsSkipsNullEntries) {
  // The array itself is on the stack, so only its entries may be freed. The null between two
  // allocations shows that the count, not the first null, ends the walk.
  char *strings[] = {static_cast<char *>(malloc(1)), nullptr, static_cast<char *>(malloc(1)),
                     nullptr};
  // Counts of 0 and -1 must free nothing, or the call with 3 would free the same entries again.
  FreeCountedStrings(0, strings);
  FreeCountedStrings(-1, strings);
  FreeCountedStrings(3, strings);  // the sanitizer build reports a leak or a double free
  FreeStrings(nullptr);
}

}  // namespace
