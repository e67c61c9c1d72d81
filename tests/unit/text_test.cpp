// Text helpers: in-place trimming, bounded copies, replacing, extensions,
// substrings, quotes and the number tests.
#include "text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// An owned result as a std::string, released; NULL becomes "<null>".
std::string Take(char *owned) {
  // A std::string can't be built from a null pointer, so NULL gets a spelling of its own; a
  // missing result then fails the comparison with a readable text.
  if (owned == nullptr) return "<null>";
  std::string text = owned;
  free(owned);
  return text;
}

// TrimNewline takes off a single "\n" and leaves a "\r" before it. FlattenLineBreaks cuts the line
// breaks at the very end and turns each other one into a space; "a \n " ends in a space, so its
// "\n" is not at the end and the result is "a" with three spaces. TrimTrailingSpaces stops at a
// tab.
TEST(TextTest, InPlaceEditsReturnTheirTextWithTheEndsCut) {
  struct Case {
    char *(*edit)(char *);
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {TrimNewline, "a\r\n", "a\r"},
      {TrimNewline, "a\n\n", "a\n"},
      {TrimNewline, "a", "a"},
      {TrimNewline, "", ""},
      {FlattenLineBreaks, "a\r\nb\r\n", "a  b"},
      {FlattenLineBreaks, "\r\n\n\r", ""},
      {FlattenLineBreaks, "\na\rb", " a b"},
      {FlattenLineBreaks, "a \n ", "a   "},
      {TrimTrailingSpaces, "a \t", "a \t"},
      {TrimTrailingSpaces, "a  ", "a"},
      {TrimTrailingSpaces, "   ", ""},
      {TrimTrailingSpaces, " a", " a"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    std::string buffer = c.text;
    // Pointers are compared by address here: the edit must return the start of the buffer it was
    // given.
    EXPECT_EQ(c.edit(buffer.data()), buffer.data());
    // The edit shortens the text with a NUL but can't change the std::string's size, so the result
    // is read through c_str() up to that NUL.
    EXPECT_EQ(std::string(buffer.c_str()), c.expected);
  }
}

TEST(TextTest, CopyBoundedCopiesAtMostNBytesAndAlwaysEnds) {
  struct Case {
    const char *source;
    int n;
    const char *expected;
  };
  const Case cases[] = {
      {"abcdef", 3, "abc"}, {"ab", 3, "ab"},      {"abc", 3, "abc"},
      {"abc", 0, ""},       {"abc", -2, ""},      {"", 5, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.source) + " n=" + std::to_string(c.n));
    char buffer[8];
    // The filler shows a missing terminator as well as a write too far. The largest n here, 5,
    // needs 6 of the 8 bytes.
    memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(CopyBounded(buffer, c.source, c.n), buffer);
    EXPECT_STREQ(buffer, c.expected);
    // Nothing is written behind the n + 1 bytes the caller provides.
    size_t used = (c.n > 0 ? c.n : 0) + 1;
    // With n = 3 the bytes from index 4 on must still be '#'; with n = -2 only the terminator at
    // index 0 may be written. A short source doesn't move this limit.
    for (size_t i = used; i < sizeof buffer; i++) EXPECT_EQ(buffer[i], '#');
  }
}

// An empty text counts as blank, a line break does not. SkipBlanks gives a pointer into the same
// text, at its end when nothing else follows.
TEST(TextTest, BlankTestsTakeSpacesAndTabs) {
  struct Case {
    const char *text;
    int blank;
    size_t skipped;
  };
  const Case cases[] = {
      {"", 1, 0}, {" \t", 1, 2}, {"\t x", 0, 2}, {" x ", 0, 1},
      {"x", 0, 0}, {"\n", 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsBlank(c.text), c.blank);
    EXPECT_EQ(SkipBlanks(c.text), c.text + c.skipped);
  }
}

// The search runs from the left and goes on behind each match, so "aaa" with "aa" gives "ba".
// Inserted text is not searched again: "abab" with "ab" to "abab" ends at eight characters. A NULL
// replacement deletes the matches; an empty or NULL search text changes nothing.
TEST(TextTest, ReplaceAllReplacesEveryOccurrenceWithoutOverlap) {
  struct Case {
    const char *text;
    const char *search;
    const char *replacement;
    const char *expected;
  };
  const Case cases[] = {
      {"aaa", "aa", "b", "ba"},
      {"a.b.c", ".", nullptr, "abc"},
      {"a.b.c", ".", "", "abc"},
      {"a.b.c", ".", "--", "a--b--c"},
      {"abab", "ab", "abab", "abababab"},
      {"xyz", "q", "r", "xyz"},
      {"", "a", "b", ""},
      {"abc", "abc", "", ""},
      {"aaaa", "a", "aa", "aaaaaaaa"},
      {"abc", "", "x", "abc"},
      {"abc", nullptr, "x", "abc"},
      {"abc", nullptr, nullptr, "abc"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + (c.search ? c.search : "<null>"));
    EXPECT_EQ(Take(ReplaceAll(c.text, c.search, c.replacement)), c.expected);
  }
  // Kept out of the table because the trace above builds a std::string from the text, which can't
  // be NULL.
  EXPECT_EQ(ReplaceAll(nullptr, "a", "b"), nullptr);
}

TEST(TextTest, ReplaceAllResultIsANewText) {
  const char *text = "plain";
  char *copy = ReplaceAll(text, "q", "r");
  // Even without a match the caller gets memory of its own, so it can free the result in every
  // case.
  EXPECT_NE(copy, text);
  EXPECT_STREQ(copy, text);
  free(copy);
}

// Only the last dot of the last component counts, and it may be the first character: ".profile"
// becomes ".bak". A path ending in a separator has an empty last component, so the extension is
// appended there. An empty extension removes the old one with its dot.
TEST(TextTest, ChangeExtensionReplacesOrAddsTheLastDotPart) {
  struct Case {
    const char *path;
    const char *extension;
    const char *expected;
  };
  const Case cases[] = {
      {"photo.jpg", ".bmp", "photo.bmp"},
      {"archive.tar.gz", ".zip", "archive.tar.zip"},
      {"photo", ".bmp", "photo.bmp"},
      {".profile", ".bak", ".bak"},
      {"name.", ".txt", "name.txt"},
      {"", ".x", ".x"},
      {"a.b", "", "a"},
      {"short.c", ".much-longer", "short.much-longer"},
      // The last component starts behind the platform's separator only.
#ifdef _WIN32
      {"C:\\pics\\photo.jpg", ".bmp", "C:\\pics\\photo.bmp"},
      {"C:\\pics.old\\photo", ".bmp", "C:\\pics.old\\photo.bmp"},
      {"dir.x/name", ".y", "dir.y"},
      {"C:\\a.b\\c\\", ".d", "C:\\a.b\\c\\.d"},
#else
      {"/pics/photo.jpg", ".bmp", "/pics/photo.bmp"},
      {"/pics.old/photo", ".bmp", "/pics.old/photo.bmp"},
      {"dir.x\\name", ".y", "dir.y"},
      {"/a.b/c/", ".d", "/a.b/c/.d"},
#endif
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Take(ChangeExtension(c.path, c.extension)), c.expected);
  }
}

// A start at or behind the end, 6 or 7 here, gives an empty text. The INT_MAX rows need a limit
// found without overflow: start + n would exceed int for INT_MAX and 1.
TEST(TextTest, SubstringTakesAtMostNBytesFromStart) {
  struct Case {
    int start;
    int n;
    const char *expected;
  };
  const Case cases[] = {
      {2, 3, "cde"},  {4, 10, "ef"}, {0, 6, "abcdef"}, {6, 2, ""},
      {7, 2, ""},     {2, 0, ""},    {0, INT_MAX, "abcdef"},
      {INT_MAX, 1, ""},
      // Outside the contract; taken as 0.
      {-3, 2, "ab"},  {1, -1, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + "," + std::to_string(c.n));
    EXPECT_EQ(Take(Substring("abcdef", c.start, c.n)), c.expected);
  }
}

// Unquote looks at each end on its own and takes at most one quote there, so a lone quote gives an
// empty text and doubled outer quotes lose one layer. Quote adds the outer pair and leaves inner
// quotes unescaped.
TEST(TextTest, QuoteAndUnquote) {
  struct Case {
    char *(*change)(const char *);
    const char *text;
    const char *expected;
  };
  const Case cases[] = {
      {Unquote, "\"a b\"", "a b"},
      {Unquote, "\"", ""},
      {Unquote, "\"\"", ""},
      {Unquote, "abc\"", "abc"},
      {Unquote, "\"abc", "abc"},
      {Unquote, "\"\"a\"\"", "\"a\""},
      {Unquote, "a\"b", "a\"b"},
      {Unquote, "", ""},
      {Quote, "", "\"\""},
      {Quote, "a b", "\"a b\""},
      {Quote, "say \"hi\"", "\"say \"hi\"\""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Take(c.change(c.text)), c.expected);
  }
}

// StartsWithNumber wants a digit after optional spaces and a sign, so ".5" fails it but passes
// IsNumber. IsNumber judges the whole text, allows spaces but no tabs around it, and also takes
// "1e-" and "12-5".
TEST(TextTest, NumberTests) {
  struct Case {
    const char *text;
    int starts_with_number;
    int is_number;
  };
  const Case cases[] = {
      {"42", 1, 1},
      {" -3.5e+10 ", 1, 1},
      {".5", 0, 1},
      {"5.", 1, 1},
      {"1e", 1, 1},
      {"1e-", 1, 1},
      {"12-5", 1, 1},
      {"+0", 1, 1},
      {"-.5E3", 0, 1},
      {" 42", 1, 1},
      {"-7x", 1, 0},
      {"- 7", 0, 0},
      {"x1", 0, 0},
      {"", 0, 0},
      {"\t1", 0, 0},
      {"1\t", 1, 0},
      {".", 0, 0},
      {"-", 0, 0},
      {"e5", 0, 0},
      {"1.5.2", 1, 0},
      {"1,5", 1, 0},
      {"0x10", 1, 0},
      {"1 2", 1, 0},
      {"+-1", 0, 0},
      {"   ", 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StartsWithNumber(c.text), c.starts_with_number);
    EXPECT_EQ(IsNumber(c.text), c.is_number);
  }
}

}  // namespace
