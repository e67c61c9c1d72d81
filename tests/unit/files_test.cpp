#include "files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform.h"
#include "process_state.h"
#include "testutil.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// text as a regular expression that matches exactly it.
std::string Literally(const std::string &text) {
  std::string quoted;
  for (char c : text) {
    // Puts a backslash before each character with a meaning in patterns, so a.b becomes a\.b and
    // no longer matches axb. Paths need this for their dots and, on Windows, their backslashes.
    if (strchr("\\^$.|?*+()[]{}", c) != nullptr) quoted += '\\';
    quoted += c;
  }
  return quoted;
}

std::string FatalText(const std::string &message) {
  return "Test Ver 0: warning: " + Literally(message);
}

// The fatal box for message followed by path. A Windows death test runs the
// test again in a new process, whose scratch folder has another name: there
// only the path's last component is compared.
std::string FatalText(const std::string &message, const std::string &path) {
#ifdef _WIN32
  return FatalText(message) + ".*" + Literally(fs::path(path).filename().string());
#else
  return FatalText(message + path);
#endif
}

// Folder and names joined with the platform's separator.
std::string PathOf(const std::string &folder, const Names &names) {
  std::string path = folder;
  // The separator goes before each name, so an empty last name leaves the path ending with one: x,
  // y and an empty name give base/x/y/.
  for (const std::string &name : names) path += kPathSeparator + name;
  return path;
}

// Takes over the list and frees it, so the caller must not touch it afterwards. Names are sorted
// by byte value because the order of a folder listing is up to the file system; expected lists
// must be in that order too, with dots before capitals and capitals before small letters.
Names SortedNames(StringList list) {
  Names names;
  for (char **p = list; *p != nullptr; p++) names.emplace_back(*p);
  FreeStringList(list);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FilesTest, FileExistsOnlyForReadableFiles) {
  TempFolder folder;
  WriteFileBytes(folder / "file", "x");
  fs::create_directory(folder.path() / "sub");
  // A folder exists as well but must give 0, since it cannot be read as a file.
  struct Case {
    std::string path;
    int expected;
  } cases[] = {
      {folder / "file", 1},
      {folder / "sub", 0},
      {folder / "missing", 0},
  };
  for (const Case &c : cases) EXPECT_EQ(FileExists(c.path.c_str()), c.expected) << c.path;
}

TEST(FilesTest, CopyTextFileReplacesTheTarget) {
  std::string long_text;
  for (int i = 0; i < 2000; i++) long_text += static_cast<char>('a' + i % 26);
  struct Case {
    std::string source, expected;
  } cases[] = {
      {"", ""},
      {long_text, long_text},  // more than one buffer
      {"ab\x1A" "cd", "ab"},   // Ctrl-Z ends text-mode data
#ifdef _WIN32
      {"a\r\nb\n", "a\r\nb\r\n"},
#else
      {"a\r\nb\n", "a\nb\n"},
#endif
  };
  for (const Case &c : cases) {
    TempFolder folder;
    WriteFileBytes(folder / "source", c.source);
    // Longer than the short sources, so a target that was not emptied first would keep a tail of
    // this text.
    WriteFileBytes(folder / "target", "an older and longer content than some sources");
    EXPECT_EQ(CopyTextFile((folder / "source").c_str(), (folder / "target").c_str()), 1);
    EXPECT_EQ(ReadFileBytes(folder / "target"), c.expected);
    EXPECT_EQ(ReadFileBytes(folder / "source"), c.source);
  }
}

TEST(FilesTest, CopyTextFileOntoItselfLeavesIt) {
  TempFolder folder;
  std::string path = folder / "same";
  WriteFileBytes(path, "line\r\nmore\n");
  // The extra dot folder names the same file with different text, so comparing the two path
  // strings would not reveal it. Opening the target for writing would then empty the source before
  // it was read.
  std::string other_spelling = PathOf(folder.path().string(), {".", "same"});
  for (const std::string &target : {path, other_spelling}) {
    EXPECT_EQ(CopyTextFile(path.c_str(), target.c_str()), 1);
    // A real copy would change these mixed line ends on either platform: Linux would drop the
    // carriage return, Windows would add one to the second line. Equal bytes show that none took
    // place.
    EXPECT_EQ(ReadFileBytes(path), "line\r\nmore\n");
  }
}

TEST(FilesTest, CopyTextFileMissingSourceIsFatal) {
  TempFolder folder;
  std::string source = folder / "missing";
  std::string target = folder / "target";
  WriteFileBytes(target, "keep");
  EXPECT_EXIT(CopyTextFile(source.c_str(), target.c_str()), testing::ExitedWithCode(1),
              FatalText("Can't open ", source));
  // Holds only if the source is opened before the target is emptied.
  EXPECT_EQ(ReadFileBytes(target), "keep");
}

TEST(FilesTest, CopyTextFileTargetFailuresAreFatal) {
  TempFolder folder;
  std::string source = folder / "source";
  WriteFileBytes(source, "text");
  // The folder named missing is never made, so creating the target fails although the source is
  // fine.
  std::string unreachable = PathOf(folder.path().string(), {"missing", "target"});
  EXPECT_EXIT(CopyTextFile(source.c_str(), unreachable.c_str()),
              testing::ExitedWithCode(1), FatalText("Can't create ", unreachable));

  std::string target = folder / "target";
  EXPECT_EXIT(
      {
        PlatCalls().write_file = [](const void *, size_t, size_t, FILE *) -> size_t {
          return 0;
        };
        CopyTextFile(source.c_str(), target.c_str());
      },
      testing::ExitedWithCode(1), FatalText("Can't write ", target));
}

class ListingTest : public testing::Test {
 protected:
  void SetUp() override {
    // Covers both cases of an extension, a leading dot and a name without any dot. The folders
    // below stand beside these files, so each listing function has to leave out the other kind.
    for (const char *file : {"a.txt", "B.TXT", "c.dat", ".hidden", "noext"}) {
      WriteFileBytes(folder_ / file, "x");
    }
    for (const char *sub : {"sub", "other.d", ".cfg"}) {
      fs::create_directory(folder_.path() / sub);
    }
  }
  TempFolder folder_;
};

TEST_F(ListingTest, NamesMatchingThePattern) {
  const Names files = {".hidden", "B.TXT", "a.txt", "c.dat", "noext"};
  const Names folders = {".cfg", "other.d", "sub"};
  struct Case {
    // Lets one table drive both functions. An empty pattern, * and *.* all list every file, even
    // noext, which has no dot; letter case is ignored on Linux as well.
    StringList (*list)(const char *folder, const char *pattern);
    const char *pattern;
    Names expected;
  } cases[] = {
      {ListFiles, "", files},
      {ListFiles, "*.*", files},
      {ListFiles, "*", files},
      {ListFiles, "*.txt", {"B.TXT", "a.txt"}},
      {ListFiles, "*.TXT", {"B.TXT", "a.txt"}},
      {ListFiles, "?.dat", {"c.dat"}},
      {ListFiles, "*.xyz", {}},
      {ListFolders, "", folders},
      {ListFolders, "*", folders},
      {ListFolders, "*.D", {"other.d"}},
      {ListFolders, ".*", {".cfg"}},  // matches "." and "..", never listed
  };
  std::string path = folder_.path().string();
  for (const Case &c : cases) {
    EXPECT_EQ(SortedNames(c.list(path.c_str(), c.pattern)), c.expected)
        << (c.list == ListFiles ? "files " : "folders ") << c.pattern;
  }
}

TEST_F(ListingTest, MissingFolderGivesAnEmptyList) {
  std::string missing = folder_ / "missing";
  // The result must be a list that holds just the closing NULL, not a null pointer, because
  // SortedNames reads the first entry without a check.
  EXPECT_EQ(SortedNames(ListFiles(missing.c_str(), "")), Names{});
  EXPECT_EQ(SortedNames(ListFolders(missing.c_str(), "*")), Names{});
}

TEST(FilesTest, RunAndWaitGivesTheExitCode) {
  // The value -1 covers both a program that could not be started and one that ended without an
  // exit code. In the row with the two quoted words after zero the shell counts 2 arguments; a
  // split "a b" would make it 3 and a dropped empty word 1.
  struct Case {
    const char *file;
    const char *parameters;
    int expected;
  } cases[] = {
#ifdef _WIN32
      {"cmd.exe", "/c exit 3", 3},
      {"C:\\quillmarsh-missing\\program.exe", nullptr, -1},
#else
      {"/bin/sh", "-c \"exit 3\"", 3},
      {"/bin/sh", "-c \"exit 0\"", 0},
      {"sh", "-c \"exit 5\"", 5},  // found on PATH
      // Quoted words stay whole and an empty one counts: $0 is "zero".
      {"/bin/sh", "-c \"exit $#\" zero \"a b\" \"\"", 2},
      {"/bin/sh", "-c \"kill -9 $$\"", -1},  // died from a signal
      {"/quillmarsh-missing/program", nullptr, -1},
      {"quillmarsh-missing-program", "", -1},
#endif
  };
  for (const Case &c : cases) {
    EXPECT_EQ(RunAndWait(c.file, c.parameters, kShowHidden), c.expected)
        << c.file << " " << (c.parameters ? c.parameters : "(null)");
  }
}

#ifndef _WIN32
// A bare program name is looked for in the current folder before PATH, as
// on Windows; a name with a folder in it is never looked for on PATH.
TEST(FilesTest, RunAndWaitLooksInTheCurrentFolderFirst) {
  TempFolder here;
  TempFolder on_path;
  // The same name in both folders, each copy exiting with its own code.
  auto write_program = [](const std::string &path, int code) {
    WriteFileBytes(path, "#!/bin/sh\nexit " + std::to_string(code) + "\n");
    // Without the right to execute, the script could not be started as a program.
    fs::permissions(path, fs::perms::owner_all);
  };
  write_program(here / "quillmarsh-probe", 7);
  write_program(on_path / "quillmarsh-probe", 9);
  write_program(on_path / "quillmarsh-path-only", 11);
  // The test's folder goes in front so that its copies are found first. The old value stays behind
  // it for everything else that is looked up there.
  std::string path = on_path.path().string() + ":" + getenv("PATH");
  ScopedEnv path_variable("PATH", path.c_str());
  // Declared after both folders, so it is destroyed before them and the current folder is no
  // longer set to here when that one is removed.
  ScopedCurrentFolder current(here.path());
  struct Case {
    const char *file;
    int expected;
  } cases[] = {
      {"quillmarsh-probe", 7},      // the current folder's copy, not PATH's
      {"./quillmarsh-probe", 7},
      {"quillmarsh-path-only", 11},  // not here: found on PATH
      {"./quillmarsh-path-only", -1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(RunAndWait(c.file, "", kShowHidden), c.expected) << c.file;
  }
}
#endif

TEST(FilesTest, MakeFoldersWithNothingToCreate) {
  // Each of these is empty or names a place that exists by itself, such as a root or the current
  // folder. The result 0 means there was nothing to create, as opposed to the 1 for a real path
  // below.
  const char *paths[] = {
      nullptr, "", ".", "..", "/",
#ifdef _WIN32
      "\\", "C:", "C:\\", "C:/", "C:.", "C:..",
#endif
  };
  for (const char *path : paths) {
    EXPECT_EQ(MakeFolders(path), 0) << (path ? path : "(null)");
  }
}

TEST(FilesTest, MakeFoldersCreatesFromTheTopDown) {
  TempFolder folder;
  std::string base = folder.path().string();
  // The rows share one base folder and depend on their order: the last repeats the first path and
  // must give 1 again, though its folders are there by then.
  struct Case {
    std::string path;
    std::vector<Names> made;
  } cases[] = {
      {PathOf(base, {"a", "b", "c"}), {{"a"}, {"a", "b"}, {"a", "b", "c"}}},
      {PathOf(base, {"x", "y", ""}), {{"x"}, {"x", "y"}}},  // ends with a separator
      {PathOf(base, {"a", "b", "c"}), {{"a", "b", "c"}}},   // there already
  };
  for (const Case &c : cases) {
    EXPECT_EQ(MakeFolders(c.path.c_str()), 1) << c.path;
    for (const Names &names : c.made) {
      EXPECT_TRUE(fs::is_directory(PathOf(base, names))) << PathOf(base, names);
    }
  }
}

TEST(FilesTest, MakeFoldersWithoutMemoryForItsCopyIsFatal) {
  if (!kCanLimitMemory) GTEST_SKIP() << "no memory cap on this platform";
  EXPECT_EXIT(
      {
        const char *path = HugeText();
        LimitMemory();
        MakeFolders(path);
      },
      testing::ExitedWithCode(1), FatalText("Out of memory"));
}

#ifdef _WIN32
TEST(FilesTest, MakeFoldersTakesTheParentBeforeTheLastSlash) {
  TempFolder folder;
  std::string base = folder.path().string();
  // Where a path has a slash, the parent ends at the last one, whatever backslashes follow. For
  // base\m/n\o that is base\m, so n is not created, and the result is still 1.
  std::string mixed = base + "\\m/n\\o";
  EXPECT_EQ(MakeFolders(mixed.c_str()), 1);
  EXPECT_TRUE(fs::is_directory(base + "\\m"));
  EXPECT_FALSE(fs::exists(base + "\\m\\n"));
}
#endif

class DataFileTest : public testing::Test {
 protected:
  // Returns a heap block with the path of the data file, which the caller frees.
  char *Ensure() {
    return EnsureDataFile(source_.c_str(), "Company", "Product", "data.txt");
  }

  // The order of these members matters: each is initialised from the ones above it, and the
  // setting is undone before the scratch folder goes. Neither the appdata nor the source folder is
  // created here, so tests that need one make it themselves.
  TempFolder scratch_;
  std::string appdata_ = scratch_ / "appdata";
  std::string source_ = scratch_ / "source";
  std::string data_path_ = PathOf(appdata_, {"Company", "Product", "data.txt"});
  ScopedEnv appdata_setting_{"APPDATA", appdata_.c_str()};
};

TEST_F(DataFileTest, CopiesAMissingFile) {
  fs::create_directory(source_);
  WriteFileBytes(PathOf(source_, {"data.txt"}), "hello");
  // Nothing exists below the scratch folder but the source, so appdata, Company and Product have
  // to be created before the copy can succeed.
  char *path = Ensure();
  EXPECT_EQ(path, data_path_);
  EXPECT_EQ(ReadFileBytes(data_path_), "hello");
  free(path);
}

TEST_F(DataFileTest, KeepsAnExistingFile) {
  fs::create_directories(PathOf(appdata_, {"Company", "Product"}));
  WriteFileBytes(data_path_, "mine");
  // An attempt to copy would end the program here, as MissingSourceIsFatal shows, so returning at
  // all proves that the existing file was enough.
  char *path = Ensure();  // no source: nothing may be copied
  EXPECT_EQ(path, data_path_);
  EXPECT_EQ(ReadFileBytes(data_path_), "mine");
  free(path);
}

TEST_F(DataFileTest, MissingSourceIsFatal) {
  EXPECT_EXIT(Ensure(), testing::ExitedWithCode(1),
              FatalText("Can't open ", PathOf(source_, {"data.txt"})));
}

TEST_F(DataFileTest, MissingVariableIsFatal) {
  // The fixture has set APPDATA, so it has to be removed again inside the child process. The
  // parent keeps its setting, which the fixture restores at the end.
  EXPECT_EXIT(
      {
        UnsetEnv("APPDATA");
#ifndef _WIN32
        UnsetEnv("XDG_CONFIG_HOME");  // the Linux fallbacks of the variable
        UnsetEnv("HOME");
#endif
        Ensure();
      },
      testing::ExitedWithCode(1),
      FatalText("The APPDATA environment variable is missing."));
}

}  // namespace
