// The text operations of the PATH installer.
#include "userpath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(UserPathTest, SurroundWrapsACopy) {
  struct Case {
    const char *text;
    const char *wrapper;
    const char *expected;
  } cases[] = {
      {"C:\\bin", ";", ";C:\\bin;"},
      {"", ";", ";;"},
      {"C:\\bin", "", "C:\\bin"},
      {"x", "<>", "<>x<>"},
  };
  for (const Case &c : cases) {
    char *wrapped = Surround(c.text, c.wrapper);
    EXPECT_STREQ(wrapped, c.expected);
    // An empty wrapper must also yield a new text, since the caller frees the result.
    EXPECT_NE(wrapped, c.text);
    free(wrapped);
  }
}

TEST(UserPathTest, UpperCaseAsciiFoldsOnlyAToZInPlace) {
  // The characters @ [ ` { border the two letter ranges in ASCII, so a range one too wide would
  // show; the bytes above 127 must stay too.
  std::string text = "c:\\Tools;x az@[`{\xe9\xff";
  char *result = UpperCaseAscii(text.data());
  EXPECT_EQ(result, text.data());
  EXPECT_EQ(text, "C:\\TOOLS;X AZ@[`{\xe9\xff");
}

}  // namespace
