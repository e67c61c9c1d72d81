// Message boxes, the fatal path and checked allocation.
#include "messages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform.h"
#include "process_state.h"
#include "testutil.h"

namespace {

// Covers text shown through a box call, the fatal exit and the helpers that allocate. The box
// tests swap the platform's box call for a recorder that appends to shown_boxes; the fixture
// empties that list before a test, and the test then inspects it. A fatal ending would stop the
// test program, so those calls run in death-test children whose exit status and error output are
// matched. The out-of-memory cases also cap the child's memory before they allocate.
struct Box {
  std::string text;
  std::string caption;
  PlatBoxKind kind;
};

std::vector<Box> shown_boxes;

void RecordBox(const char *text, const char *caption, PlatBoxKind kind) {
  // The string members copy the text, so a record stays valid after the caller's buffer is gone.
  shown_boxes.push_back({text, caption, kind});
}

// Boxes are recorded instead of shown.
class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override { shown_boxes.clear(); }

 private:
  ScopedCall<&PlatSystemCalls::show_box> boxes_{RecordBox};
};

// A text whose every offset is recognisable, so a cut in the wrong place
// shows.
std::string Alphabet(size_t length) {
  std::string text;
  // Offset 495, the last one kept by a cut at 496, holds 'b' (495 % 26 = 1), so a cut one place
  // early or late ends in another letter.
  for (size_t i = 0; i < length; i++) text += static_cast<char>('a' + i % 26);
  return text;
}

TEST_F(MessagesTest, ShowMessageShowsTextAsGivenInAPlainBox) {
  // The percent signs must come through untouched: taken as a format, %s would ask for an argument
  // that was not passed.
  ShowMessage("100% %s done");
  ASSERT_EQ(shown_boxes.size(), 1u);
  EXPECT_EQ(shown_boxes[0].text, "100% %s done");
  EXPECT_EQ(shown_boxes[0].caption, "Test Ver 0");
  EXPECT_EQ(shown_boxes[0].kind, kPlainBox);
}

TEST_F(MessagesTest, ShowMessageFFormatsItsArguments) {
  ShowMessageF("Couldn't open input file: %s (%d)", "x.jpg", 2);
  ASSERT_EQ(shown_boxes.size(), 1u);
  EXPECT_EQ(shown_boxes[0].text, "Couldn't open input file: x.jpg (2)");
  EXPECT_EQ(shown_boxes[0].kind, kPlainBox);
}

TEST_F(MessagesTest, ShowMessageFCutsTextsOf500CharactersOrMore) {
  struct Case {
    size_t length;
    bool cut;
  };
  // A text of 499 stays whole, while one of 500 becomes 496 characters plus the four of " ...",
  // which is 500 again.
  const Case cases[] = {{0, false},   {1, false},  {498, false}, {499, false},
                        {500, true},  {501, true}, {4000, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.length);
    // SetUp ran once for the whole test, so each case empties the record itself.
    shown_boxes.clear();
    std::string text = Alphabet(c.length);
    ShowMessageF("%s", text.c_str());
    ASSERT_EQ(shown_boxes.size(), 1u);
    std::string expected = c.cut ? text.substr(0, 496) + " ..." : text;
    EXPECT_EQ(shown_boxes[0].text, expected);
    EXPECT_LE(shown_boxes[0].text.size(), 500u);
  }
}

TEST(FatalTest, ShowsAWarningBoxAndExitsWithStatus1) {
  EXPECT_EXIT(Fatal("Couldn't open input file: %s", "x.jpg"),
              ::testing::ExitedWithCode(1),
              "^Test Ver 0: warning: Couldn't open input file: x.jpg\n$");
  EXPECT_EXIT(FatalMessage("100% %s sure"), ::testing::ExitedWithCode(1),
              "^Test Ver 0: warning: 100% %s sure\n$");
}

TEST(FatalTest, CutsLongTextsWithTheMarker) {
  // 490 times a, then bcdefg ends the 496 characters that are kept.
  std::string text = std::string(490, 'a') + Alphabet(26).substr(1) + "tail";
  // The a+ does not count its letters, but 490 + 6 = 496 puts the cut right after g; one character
  // less would end in f and fail.
  EXPECT_EXIT(Fatal("%s", text.c_str()), ::testing::ExitedWithCode(1),
              "^Test Ver 0: warning: a+bcdefg \\.\\.\\.\n$");
  std::string whole = std::string(499, 'a');
  EXPECT_EXIT(Fatal("%s", whole.c_str()), ::testing::ExitedWithCode(1),
              "^Test Ver 0: warning: a+\n$");
}

TEST(FatalTest, RunsExitHandlersSoOpenFilesAreFlushed) {
  TempFolder folder;
  std::string path = folder / "open.txt";
  // The child leaves the file open, so the short text still sits in the stdio buffer when Fatal is
  // called; an exit that skipped the handlers would lose it.
  EXPECT_EXIT(
      {
        FILE *file = fopen(path.c_str(), "w");
        fputs("buffered", file);
        Fatal("stop");
      },
      ::testing::ExitedWithCode(1), "stop");
  EXPECT_EQ(ReadFileBytes(path), "buffered");
}

TEST(AllocationTest, ExhaustedMemoryTakesTheFatalPath) {
  struct Case {
    const char *name;
    std::function<void()> allocate;
    // Matched with its case: the helpers differ in "Out" and "out".
    const char *message;
  };
  const Case cases[] = {
      {"XMalloc", [] { XMalloc(size_t{64} << 20); }, "Out of memory"},
      {"XStrDup", [] { XStrDup(HugeText()); }, "out of memory"},
      {"SetString",
       [] {
         char *slot = nullptr;
         SetString(&slot, HugeText());
       },
       "out of memory"},
      {"Concat2", [] { Concat2(HugeText(), "x"); }, "Out of memory"},
      {"Concat3", [] { Concat3("x", HugeText(), "x"); }, "Out of memory"},
      {"Concat5", [] { Concat5("a", "b", "c", "d", HugeText()); },
       "Out of memory"},
  };
  if (!kCanLimitMemory) GTEST_SKIP() << "no memory cap on this platform";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string expected = std::string("^Test Ver 0: warning: ") + c.message + "\n$";
    // HugeText is built before the cap, which then counts it as mapped. Built later, it would
    // itself run out of memory before the helper under test is reached.
    EXPECT_EXIT(
        {
          HugeText();
          LimitMemory();
          c.allocate();
        },
        ::testing::ExitedWithCode(1), expected);
  }
}

TEST(AllocationTest, XStrDupMakesANewCopy) {
  const char *texts[] = {"", "x", "a longer text with blanks"};
  for (const char *text : texts) {
    char *copy = XStrDup(text);
    EXPECT_NE(copy, text);
    EXPECT_STREQ(copy, text);
    free(copy);
  }
}

TEST(AllocationTest, SetStringReplacesTheSlot) {
  char *slot = nullptr;
  char *result = SetString(&slot, "first");
  EXPECT_EQ(result, slot);
  EXPECT_STREQ(slot, "first");

  // The old text is released (the leak checker would see it otherwise).
  SetString(&slot, "second");
  EXPECT_STREQ(slot, "second");

  // The slot's own text: copied before the old one is released.
  result = SetString(&slot, slot);
  EXPECT_EQ(result, slot);
  EXPECT_STREQ(slot, "second");
  free(slot);
}

TEST(AllocationTest, ConcatJoinsItsArguments) {
  struct Case {
    char *joined;
    const char *expected;
  };
  const Case cases[] = {
      {Concat2("Tarnex", ".log"), "Tarnex.log"},
      {Concat2("", ""), ""},
      {Concat3("a", "", "c"), "ac"},
      {Concat3("/x", "/Help", "/index.html"), "/x/Help/index.html"},
      {Concat5("1", "22", "", "4444", "5"), "12244445"},
  };
  for (const Case &c : cases) {
    // An EXPECT rather than an ASSERT, so a mismatch still reaches the free and the remaining
    // rows.
    EXPECT_STREQ(c.joined, c.expected);
    free(c.joined);
  }
}

}  // namespace
