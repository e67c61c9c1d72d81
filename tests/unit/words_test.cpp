// Word splitting in place, key=value lookup over lines, joining words.
#include "words.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

// Keys match without regard to case and need the "=" directly behind them, so "size =4" is passed
// over. Blanks before the key and after the "=" are skipped: in "  SIZE=  12 " the value starts at
// 7 + 2 = 9. An empty value is a pointer to the line's end, not NULL.
TEST(WordsTest, LookupValuePointsIntoTheFirstMatchingLine) {
  struct Case {
    std::vector<std::string> lines;
    const char *key;
    int line;    // index of the matching line, -1 for none
    int offset;  // where the value starts in it
  };
  const Case cases[] = {
      {{"# size=1", "  SIZE=  12 ", "size=3"}, "size", 1, 9},
      {{"size = 4"}, "size", -1, 0},
      {{"size =4", "size=5"}, "size", 1, 5},
      {{"  # size=1", "\t#size=2"}, "size", -1, 0},
      {{"\t size=\t 7\r\n"}, "size", 0, 9},
      {{"sizes=1", "siz=2", "size"}, "size", -1, 0},
      {{"size="}, "size", 0, 5},
      {{"x=1", "=empty key"}, "", 1, 1},
      {{"Key=a=b"}, "kEY", 0, 4},
      {{"size=1"}, "size=", -1, 0},
      {{}, "size", -1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key + std::string(" in ") + std::to_string(c.lines.size()) +
                 " lines");
    std::vector<std::string> storage = c.lines;
    std::vector<char *> lines;
    // The reference matters: pointers into a loop copy would dangle. They stay valid because
    // storage isn't changed afterwards.
    for (std::string &line : storage) lines.push_back(line.data());
    const char *value =
        LookupValue(c.key, static_cast<int>(lines.size()), lines.data());
    if (c.line < 0) {
      EXPECT_EQ(value, nullptr);
    } else {
      EXPECT_EQ(value, lines[c.line] + c.offset);
    }
  }
}

TEST(WordsTest, LookupValueLooksAtNoLineWithoutACount) {
  char line[] = "size=1";
  char *lines[] = {line};
  EXPECT_EQ(LookupValue("size", 0, lines), nullptr);
  EXPECT_EQ(LookupValue("size", -1, lines), nullptr);
}

struct SplitCase {
  char separator;
  std::string line;
  int max;
  Words words;
  // An empty text here leaves the bytes unchecked.
  std::string after;  // the line's bytes afterwards, NULs shown as '|'
};

void ExpectSplits(const std::vector<SplitCase> &cases) {
  for (const SplitCase &c : cases) {
    SCOPED_TRACE("[" + c.line + "] max " + std::to_string(c.max));
    std::string line = c.line;
    // Room for max + 1 entries, and a guard behind them.
    size_t room = static_cast<size_t>(c.max > 0 ? c.max : 0) + 1;
    char guard = 0;
    // Every entry starts as the guard's address. With max 2, room is 3: two words and the closing
    // NULL fit, and words[3] must still hold the guard.
    std::vector<char *> words(room + 1, &guard);
    int count = c.separator == ' '
                    ? SplitWords(line.data(), c.max, words.data())
                    : SplitWordsAt(c.separator, line.data(), c.max, words.data());
    // A wrong count ends the function here, before the loop could index past the expected words.
    ASSERT_EQ(count, static_cast<int>(c.words.size()));
    for (int i = 0; i < count; i++) {
      EXPECT_GE(words[i], line.data());
      // The end itself is allowed, as an empty last word can point at the line's terminating NUL.
      EXPECT_LE(words[i], line.data() + line.size());
      EXPECT_EQ(std::string(words[i]), c.words[i]);
    }
    EXPECT_EQ(words[count], nullptr);
    EXPECT_EQ(words[room], &guard);
    std::string after = line;
    for (char &byte : after) {
      if (byte == '\0') byte = '|';
    }
    if (!c.after.empty()) {
      EXPECT_EQ(after, c.after);
    }
  }
}

// A quote opens a quoted word only at the word's start; inside a"b it is an ordinary character.
// Doubled quotes are no escape: "say ""hi""" gives three words, the last one empty. Tabs don't
// separate, and the space behind the last word that fits is still cut.
TEST(WordsTest, SplitWordsCutsAtSpacesAndQuotes) {
  ExpectSplits({
      {' ', "a  \"b c\" d", 10, {"a", "b c", "d"}, ""},
      {' ', "a b c", 2, {"a", "b"}, "a|b|c"},
      {' ', "a b c", 3, {"a", "b", "c"}, "a|b|c"},
      {' ', "a b", 0, {}, "a b"},
      {' ', "a b", -1, {}, "a b"},
      {' ', "", 5, {}, ""},
      {' ', "   ", 5, {}, "   "},
      {' ', "\ta b\t", 5, {"\ta", "b\t"}, ""},
      {' ', "\"unterminated x", 5, {"unterminated x"}, ""},
      {' ', "\"\" x", 5, {"", "x"}, "\"| x"},
      {' ', "a\"b c\"", 5, {"a\"b", "c\""}, ""},
      {' ', "\"say \"\"hi\"\"\"", 5, {"say ", "hi", ""}, ""},
  });
}

// Spaces before a word are skipped, those after it stay. A closing quote ends its word, so the
// comma behind "x,y" ends a further, empty one. A separator at the very end adds no word.
TEST(WordsTest, SplitWordsAtCutsAtTheSeparator) {
  ExpectSplits({
      {',', "a, b,,c", 10, {"a", "b", "", "c"}, "a| b||c"},
      {',', "a ,b", 10, {"a ", "b"}, ""},
      {',', "\"x,y\",z", 10, {"x,y", "", "z"}, ""},
      {',', "a,", 10, {"a"}, ""},
      {',', "a,b,c", 2, {"a", "b"}, "a|b|c"},
      {';', "a b;c", 10, {"a b", "c"}, ""},
      // A NUL separator lets each word run to the end of the line.
      {'\0', "a b", 10, {"a b"}, "a b"},
  });
}

// The count decides, not the list's length, and a negative one gives an empty text. Empty elements
// still get their space, so two of them give two spaces.
TEST(WordsTest, JoinArgsPutsOneSpaceBeforeEachElement) {
  struct Case {
    std::vector<const char *> elements;
    int count;
    const char *expected;
  };
  const Case cases[] = {
      {{"a", "b c"}, 2, " a b c"},
      {{"a", "b"}, 1, " a"},
      {{""}, 1, " "},
      {{"", ""}, 2, "  "},
      {{}, 0, ""},
      {{"a"}, -1, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.expected);
    std::vector<char *> elements;
    for (const char *element : c.elements) {
      // The cast only fits the parameter type; the elements are string literals, which must not be
      // written to.
      elements.push_back(const_cast<char *>(element));
    }
    char *joined = JoinArgs(c.count, elements.data());
    EXPECT_STREQ(joined, c.expected);
    free(joined);
  }
}

}  // namespace
