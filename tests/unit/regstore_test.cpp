// The REGEDIT4 text of the Linux registry store.
#ifndef _WIN32

#include "regstore.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

// The EXPECT_TRUE records a refused text, and prints it, without ending the test, so the caller
// still gets a store back. Some callers then use keys.at(0), which throws if no key was read.
RegStore Parsed(const std::string &text, PlatRegRoot hive = kCurrentUser) {
  RegStore store;
  EXPECT_TRUE(ParseRegStore(text, hive, &store)) << text;
  return store;
}

// Texts in the one form the store writes: each reads and is written back
// byte for byte.
TEST(RegStoreTest, CanonicalTextsRoundTrip) {
  // The data decides the form of a value. A string that ends in a NUL and has no other NUL or line
  // break is quoted. Bytes 61,62 lack the final NUL, so they stay hex(1), as do strings with a NUL
  // or line feed inside. A dword of two bytes stays hex(4). The key Software\A]B shows that a
  // bracket inside a name does not end the key line.
  const std::string texts[] = {
      "REGEDIT4\n",
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\Environment]\n",
      "REGEDIT4\n\n[HKEY_CURRENT_USER]\n@=\"root default\"\n",
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\Environment]\n"
      "\"PATH\"=\"C:\\\\bin;D:\\\\tools\"\n"
      "\"Old\"=hex(2):25,55,53,45,52,00\n"
      "\"Count\"=dword:00000003\n"
      "\"Blob\"=hex:00,ff,7f\n"
      "\"None\"=hex(0):\n"
      "\"Big type\"=hex(ffffffff):01\n"
      "\"Empty\"=\"\"\n"
      "\"Say \\\"hi\\\" \\\\ [x]=y\"=\"a \\\"quoted\\\" \\\\ text\"\n"
      "\"Latin\"=\"caf\xe9 \x80\xff\t\"\n"
      "@=\"default\"\n"
      "\n[HKEY_CURRENT_USER\\Software\\A]B]\n"
      "\"x\"=hex(1):61,62\n"
      "\"nul inside\"=hex(1):61,00,62,00\n"
      "\"line break\"=hex(1):61,0a,62,00\n"
      "\"short dword\"=hex(4):01,02\n",
  };
  for (const std::string &text : texts) {
    EXPECT_EQ(SerializeRegStore(Parsed(text)), text);
  }
  // The hive given to the parser has to match the one the text names. This same text is refused
  // under kCurrentUser in MalformedTextsAreRefused.
  EXPECT_EQ(SerializeRegStore(Parsed("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software]\n",
                                     kLocalMachine)),
            "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software]\n");
}

// Other spellings of the same data read, and are written in the one form.
TEST(RegStoreTest, OtherSpellingsAreWrittenInTheOneForm) {
  // Each row gives a value line and the line it turns into. The bytes 61,62,00 end in a NUL, so
  // they can be quoted as "ab"; hex(3) is the long spelling of plain hex; and 01,00,00,00 is a
  // whole dword with its low byte first, hence 00000001. Hex digits come out in lower case and
  // leading zeros of a type are dropped.
  struct Case {
    const char *line;
    const char *written;
  } cases[] = {
      {"\"v\"=hex(1):61,62,00", "\"v\"=\"ab\""},
      {"\"v\"=hex(3):0A", "\"v\"=hex:0a"},
      {"\"v\"=hex(4):01,00,00,00", "\"v\"=dword:00000001"},
      {"\"v\"=dword:ABCDEF01", "\"v\"=dword:abcdef01"},
      {"\"v\"=hex(0002):00", "\"v\"=hex(2):00"},
  };
  for (const Case &c : cases) {
    std::string prefix = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Environment]\n";
    EXPECT_EQ(SerializeRegStore(Parsed(prefix + c.line + "\n")),
              prefix + c.written + "\n");
  }
}

TEST(RegStoreTest, DataIsKeptByteForByte) {
  RegStore store = Parsed(
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\Environment]\n"
      "\"s\"=\"C:\\\\a\\\"b\"\n\"d\"=dword:12345678\n\"e\"=hex(2):25,00\n");
  const RegKey &key = store.keys.at(0);
  // An ASSERT, since the lines below index three values and would read past the end if fewer were
  // there.
  ASSERT_EQ(key.values.size(), 3u);
  EXPECT_EQ(key.values[0].type, kRegSz);
  EXPECT_EQ(key.values[0].data, "C:\\a\"b\0"s);
  EXPECT_EQ(key.values[1].type, kRegDword);
  // The dword 12345678 is held as four bytes, low byte first: 78 56 34 12.
  EXPECT_EQ(key.values[1].data, "\x78\x56\x34\x12"s);
  EXPECT_EQ(key.values[2].type, kRegExpandSz);
  EXPECT_EQ(key.values[2].data, "%\0"s);
}

// Strings whose bytes "..." cannot give back: each is written in hex and
// reads back exactly.
TEST(RegStoreTest, AnyDataSurvivesSerializing) {
  // The s suffix keeps the length of each literal, so NULs count as data. That makes ""s (no
  // bytes) and "\0"s (one NUL) two different cases, which have to stay apart after the round trip.
  const std::string data[] = {
      ""s,      "\0"s,        "abc"s,          "a\0b\0"s,      "a\nb\0"s,
      "a\rb\0"s, "ab\0\0"s,   "\"\\\0"s,        "\xff\0"s,
  };
  // Every type meets every byte string, fitting or not. As a kRegDword, "abc" has three bytes and
  // can't be written as dword:, while "a\0b\0" has exactly four and is the number 00620061.
  for (uint32_t type : {kRegSz, kRegExpandSz, kRegBinary, kRegDword, 7u}) {
    for (const std::string &bytes : data) {
      RegStore store = FreshRegStore(kCurrentUser);
      // A fresh user store already lists the Environment key, so keys[0] exists.
      ASSERT_TRUE(SetRegValue(store.keys[0], "v", type, bytes));
      // This store needs a name of its own: FindRegValue returns a pointer into its key, which has
      // to live until the checks below are done.
      RegStore again = Parsed(SerializeRegStore(store));
      const RegValue *value = FindRegValue(again.keys.at(0), "v");
      ASSERT_NE(value, nullptr);
      EXPECT_EQ(value->type, type);
      EXPECT_EQ(value->data, bytes) << "type " << type;
    }
  }
}

TEST(RegStoreTest, MalformedTextsAreRefused) {
  const std::string key = "[HKEY_CURRENT_USER\\Environment]\n";
  // A valid beginning, so a text built from head plus one bad line can only be refused for what
  // follows it.
  const std::string head = "REGEDIT4\n\n" + key;
  // The row with a NUL in its string needs the s suffix. Without it the literal would stop after
  // the b, and the text would be refused for its missing quote instead. The rows with a repeated
  // key or value show that names differing only in case count as the same name.
  const std::string texts[] = {
      "",
      "\n",
      "REGEDIT5\n",
      "Windows Registry Editor Version 5.00\n",
      "regedit4\n",
      "REGEDIT4 \n",
      "\nREGEDIT4\n",
      "REGEDIT4\n\"a\"=\"b\"\n",               // a value before any key
      "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software]\n",  // another hive
      "REGEDIT4\n\n[HKEY_CLASSES_ROOT]\n",
      "REGEDIT4\n\n[HKEY_CURRENT_USERX]\n",
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\]\n",
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\\\a]\n",
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\a\\\\b]\n",
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\a\\]\n",
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\a\n",
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\a] \n",
      "REGEDIT4\n\n" + key + key,             // a key twice
      "REGEDIT4\n\n" + key + "[hkey_current_user\\ENVIRONMENT]\n",
      head + "\"a\"=\"1\"\n\"A\"=\"2\"\n",    // a value twice
      head + "@=\"1\"\n@=\"2\"\n",
      head + "\"\"=\"empty name\"\n",
      head + "\"a\"=\"b\0\"\n"s,
      head + "\"a\"=\"b\" \n",
      head + "\"a\" =\"b\"\n",
      head + "\"a\"= \"b\"\n",
      head + " \"a\"=\"b\"\n",
      head + "a=\"b\"\n",
      head + "\"a\"\n",
      head + "\"a\"=\n",
      head + "\"a=\"b\"\n",
      head + "\"a\"=\"b\n",
      head + "\"a\"=\"b\\\"\n",
      head + "\"a\"=\"b\\n\"\n",                // only \\ and \" are escapes
      head + "\"a\\x\"=\"b\"\n",
      head + "\"a\"=\"b\"c\"\n",
      head + "\"a\"=dword:1\n",
      head + "\"a\"=dword:123456789\n",
      head + "\"a\"=dword:0000000g\n",
      head + "\"a\"=dword:\n",
      head + "\"a\"=DWORD:00000001\n",
      head + "\"a\"=hex:0\n",
      head + "\"a\"=hex:000\n",
      head + "\"a\"=hex:00,\n",
      head + "\"a\"=hex:,00\n",
      head + "\"a\"=hex:00,,01\n",
      head + "\"a\"=hex:00, 01\n",
      head + "\"a\"=hex:0g\n",
      head + "\"a\"=hex():00\n",
      head + "\"a\"=hex(2:00\n",
      head + "\"a\"=hex(2)00\n",
      head + "\"a\"=hex(100000000):00\n",
      head + "\"a\"=hex(x):00\n",
      head + "\"a\"=binary:00\n",
      // What regedit writes is read, nothing more.
      "REGEDIT4\r",
      "REGEDIT4\r\r\n",
      "\r\nREGEDIT4\n",
      "; comment\nREGEDIT4\n",
      head + "\"a\"=\"b\rc\"\n",
      head + "\"a\"=\"b\"\n\r",
      head + "\"a\"=\"b\"\r",                   // CR only before LF
      head + "\"a\"=hex:00,\\",                     // continued past the end
      head + "\"a\"=hex:00,\\\n",
      head + "\"a\"=hex:00,\\\n  \n",
      head + "\"a\"=hex:00\\\n  01\n",          // only after a comma
      head + "\"a\"=hex:00,\\ \n  01\n",
      head + "\"a\"=hex:00,\\\n\t01\n",
      head + "\"a\"=\"b,\\\n  c\"\n",           // not inside a string
      head + "\"a,\\\n  b\"=\"c\"\n",
      head + "\"a\"=dword:0000,\\\n  0001\n",
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\a,\\\n  b]\n",
      head + "\"a\"=hex:00,\\\n; comment\n  01\n",
  };
  for (const std::string &text : texts) {
    RegStore store;
    // Only the result is checked; what a refused text leaves in the store is not covered here.
    EXPECT_FALSE(ParseRegStore(text, kCurrentUser, &store)) << text;
  }
}

// What regedit writes in REGEDIT4 form reads as the same store, and is
// written in the store's own form.
TEST(RegStoreTest, RegeditSpellingsAreRead) {
  const std::string written =
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\Environment]\n"
      "\"PATH\"=\"C:\\\\bin\"\n\"Old\"=hex(2):25,55,53,45,52,00\n";
  // A hex list may break after a comma with a backslash at the end of the line. The next line may
  // start with spaces or directly with a digit, as 52,00 does, but the refused texts above show
  // that a tab is not accepted there.
  const std::string texts[] = {
      "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Environment]\r\n"
      "\"PATH\"=\"C:\\\\bin\"\r\n\"Old\"=hex(2):25,55,53,45,52,00\r\n",
      // no line feed after the last line
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\Environment]\n"
      "\"PATH\"=\"C:\\\\bin\"\n\"Old\"=hex(2):25,55,53,45,52,00",
      // comments, and hex lists continued after a comma
      "REGEDIT4\n; exported\n\n[HKEY_CURRENT_USER\\Environment]\n;\n"
      "\"PATH\"=\"C:\\\\bin\"\n\"Old\"=hex(2):25,55,\\\n  53,45,\\\n52,00\n",
      "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Environment]\r\n"
      "\"PATH\"=\"C:\\\\bin\"\r\n\"Old\"=hex(2):25,55,53,\\\r\n    45,52,00",
  };
  for (const std::string &text : texts) {
    // Comparing the written text checks keys, names, types and data in one go, and shows that
    // comments, CRs and line breaks inside lists leave no trace.
    EXPECT_EQ(SerializeRegStore(Parsed(text)), written) << text;
  }
}

TEST(RegStoreTest, FreshStores) {
  // The user store starts with an empty Environment key, the machine store with no key at all, so
  // keys[0] may be used only on the first.
  EXPECT_EQ(SerializeRegStore(FreshRegStore(kCurrentUser)),
            "REGEDIT4\n\n[HKEY_CURRENT_USER\\Environment]\n");
  EXPECT_EQ(SerializeRegStore(FreshRegStore(kLocalMachine)), "REGEDIT4\n");
}

TEST(RegStoreTest, KeysOpenWithoutCaseAndAreNeverCreated) {
  RegStore store = Parsed("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Quill\\Marsh]\n");
  // Comparing addresses shows that the result points at the listed key itself, so a change made
  // through it reaches the store.
  EXPECT_EQ(OpenRegKey(store, "software\\QUILL\\marsh"), &store.keys[0]);
  // Names are matched by whole parts: "Soft" and "Software\Quil" are mere beginnings of listed
  // parts. The others go below the listed key, have an empty part from a leading, trailing or
  // doubled backslash, or, like "Environment", are not in this text.
  for (const char *missing : {"Soft", "Software\\Quil", "Software\\Quill\\Marsh\\x",
                              "Software\\", "\\Software", "Software\\\\Quill",
                              "Environment", "Software\\Quill\\Marsh\\"}) {
    EXPECT_EQ(OpenRegKey(store, missing), nullptr) << missing;
  }
  // The failed lookups above must not have added any key.
  EXPECT_EQ(store.keys.size(), 1u);

  // Parents and the hive itself exist without being listed; setting a value
  // in one lists it, with the listed key's spelling.
  for (const char *parent : {"SOFTWARE\\quill", "software", ""}) {
    RegKey *key = OpenRegKey(store, parent);
    ASSERT_NE(key, nullptr) << parent;
    EXPECT_TRUE(SetRegValue(*key, "v", kRegSz, "1\0"s));
  }
  // The newly listed keys follow the old one in the order in which they were opened, not sorted,
  // and Marsh itself still has no value.
  EXPECT_EQ(SerializeRegStore(store),
            "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Quill\\Marsh]\n"
            "\n[HKEY_CURRENT_USER\\Software\\Quill]\n\"v\"=\"1\"\n"
            "\n[HKEY_CURRENT_USER\\Software]\n\"v\"=\"1\"\n"
            "\n[HKEY_CURRENT_USER]\n\"v\"=\"1\"\n");
}

TEST(RegStoreTest, ValuesAreFoundAndReplacedWithoutCase) {
  RegStore store = Parsed(
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\Environment]\n\"Path\"=\"old\"\n"
      "@=\"default\"\n");
  RegKey &key = store.keys[0];
  EXPECT_EQ(FindRegValue(key, "PATH"), &key.values[0]);
  // The empty name stands for the default value, which the text writes as @.
  EXPECT_EQ(FindRegValue(key, ""), &key.values[1]);
  // A shorter and a longer name both miss, so a comparison that stops at the end of either name
  // would fail here.
  EXPECT_EQ(FindRegValue(key, "PAT"), nullptr);
  EXPECT_EQ(FindRegValue(key, "PATHS"), nullptr);

  // Replacing changes type and data but keeps the value's place and its first spelling, "Path"; a
  // new name goes to the end.
  EXPECT_TRUE(SetRegValue(key, "PATH", kRegExpandSz, "new\0"s));
  EXPECT_TRUE(SetRegValue(key, "Other", kRegDword, "\1\0\0\0"s));
  // A value name has to fit on one line of the text, so a name with a line feed or CR is refused,
  // and the output below shows nothing of it.
  EXPECT_FALSE(SetRegValue(key, "two\nlines", kRegSz, "x\0"s));
  EXPECT_FALSE(SetRegValue(key, "cr\r", kRegSz, "x\0"s));
  EXPECT_EQ(SerializeRegStore(store),
            "REGEDIT4\n\n[HKEY_CURRENT_USER\\Environment]\n"
            "\"Path\"=hex(2):6e,65,77,00\n@=\"default\"\n\"Other\"=dword:00000001\n");
}

}  // namespace

#endif  // _WIN32
