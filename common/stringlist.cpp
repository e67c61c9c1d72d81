// Growable null-terminated lists of owned strings.
//
// A list is an exact-size array: the items, then one NULL. Every operation
// that adds items builds a new array, moves the item pointers into it and
// stores it through the caller's list variable, so item pointers stay valid
// while the old array address does not.
#include "stringlist.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "messages.h"

namespace {

// An uninitialised array of count + 1 slots. Running out of memory for the
// array ends the program like any other allocation of the library.
StringList NewSlots(size_t count) {
  if (count >= SIZE_MAX / sizeof(char *)) Fatal("Out of memory");
  return static_cast<StringList>(XMalloc((count + 1) * sizeof(char *)));
}

size_t Count(StringList list) {
  size_t count = 0;
  while (list[count] != nullptr) count++;
  return count;
}

void FillEmpty(StringList list, size_t from, size_t to) {
  for (size_t i = from; i < to; i++) list[i] = XStrDup("");
  list[to] = nullptr;
}

// Rebuilds *list to exactly count items: the first ones moved over, missing
// ones added empty, surplus ones freed.
void Rebuild(StringList *list, size_t count) {
  StringList old = *list;
  StringList fresh = NewSlots(count);
  size_t moved = 0;
  for (; moved < count && old[moved] != nullptr; moved++) fresh[moved] = old[moved];
  FillEmpty(fresh, moved, count);
  for (size_t i = moved; old[i] != nullptr; i++) free(old[i]);
  free(old);
  *list = fresh;
}

// The list grown, if needed, so that index is one of its items.
void Reach(StringList *list, size_t index) {
  if (index >= Count(*list)) Rebuild(list, index + 1);
}

}  // namespace

StringList NewStringList(int count) {
  size_t size = static_cast<size_t>(std::max(count, 0));
  StringList list = NewSlots(size);
  FillEmpty(list, 0, size);
  return list;
}

void FreeStringList(StringList list) {
  FreeStrings(list);
  free(list);
}

int CountStringList(StringList list) { return static_cast<int>(Count(list)); }

StringList CopyStringList(StringList list) {
  size_t count = Count(list);
  StringList copy = NewSlots(count);
  for (size_t i = 0; i < count; i++) copy[i] = XStrDup(list[i]);
  copy[count] = nullptr;
  return copy;
}

// A negative count is taken as 0: the list is emptied.
void ResizeStringList(StringList *list, int count) {
  Rebuild(list, static_cast<size_t>(std::max(count, 0)));
}

char *SetStringListItem(StringList *list, int index, const char *text) {
  if (index < 0) return nullptr;
  Reach(list, static_cast<size_t>(index));
  // SetString copies before it frees, so text may be this very item.
  return SetString(&(*list)[index], text);
}

char *GetStringListItem(StringList *list, int index) {
  if (index < 0) return nullptr;
  Reach(list, static_cast<size_t>(index));
  return (*list)[index];
}

void InsertStringListItem(StringList *list, int index, const char *text) {
  if (index < 0) return;
  // Copy first: text may be one of the items.
  char *copy = XStrDup(text);
  size_t at = static_cast<size_t>(index);
  size_t last = std::max(Count(*list), at);
  Rebuild(list, last + 1);
  StringList items = *list;
  free(items[last]);  // always one of the new empty items
  memmove(items + at + 1, items + at, (last - at) * sizeof(char *));
  items[at] = copy;
}

void RemoveStringListItem(StringList *list, int index) {
  if (index < 0) return;
  StringList items = *list;
  size_t at = static_cast<size_t>(index);
  size_t count = Count(items);
  if (at >= count) return;
  free(items[at]);
  // The terminator moves down with the items; the array keeps its size.
  memmove(items + at, items + at + 1, (count - at) * sizeof(char *));
}

void AppendStringListItem(StringList *list, const char *text) {
  InsertStringListItem(list, CountStringList(*list), text);
}

void FreeStrings(char **strings) {
  if (strings == nullptr) return;
  for (char **p = strings; *p != nullptr; p++) free(*p);
}

void FreeCountedStrings(int count, char **strings) {
  for (int i = 0; i < count; i++) free(strings[i]);  // free(NULL) is a no-op
}
