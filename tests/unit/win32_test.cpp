// The Win32 platform layer against the real system: registry, directory
// search, programs, files and paths. Runs as a Windows program (under Wine
// in CI); on Linux this file is empty.
#ifdef _WIN32

// platform.h declares WinMain in its own words; <windows.h> has its own.
#define PLAT_WIN32_IMPLEMENTATION
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "cmdline.h"
#include "internal.h"
#include "platform.h"
#include "testutil.h"

namespace {

// The unit tests run without a desktop to answer message boxes, and read
// what the library shows from standard error, as on Linux: the Windows build
// links tests/windows/box_text.cpp into them. The real box is checked by
// scripts/test-windows.sh with a program of its own.

// A fresh key below HKCU\Software, deleted with its values afterwards.
class Win32RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    key_ = "Software\\Quillmarsh unit " + std::to_string(GetCurrentProcessId());
    HKEY created;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key_.c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &created, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(created);
  }
  void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, key_.c_str()); }

  // The value as the registry holds it, read past the platform layer.
  bool Stored(const char *name, DWORD *type, std::string *data) {
    char buffer[16384];
    DWORD size = sizeof buffer;
    if (RegGetValueA(HKEY_CURRENT_USER, key_.c_str(), name,
                     RRF_RT_ANY | RRF_NOEXPAND, type, buffer,
                     &size) != ERROR_SUCCESS) {
      return false;
    }
    data->assign(buffer, size);
    return true;
  }

  std::string key_;
};

TEST_F(Win32RegistryTest, WrittenValueReadsBackWithItsType) {
  struct Case {
    uint32_t type;
    std::string data;
  };
  const Case cases[] = {
      {kRegSz, std::string("C:\\bin;D:\\tools", 16)},
      {kRegExpandSz, std::string("%USERPROFILE%\\bin", 18)},
      {kRegDword, std::string("\x03\x00\x00\x00", 4)},
      {kRegSz, std::string("", 1)},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(PlatRegWrite(kCurrentUser, key_.c_str(), "Value", c.type,
                           c.data.data(), static_cast<uint32_t>(c.data.size())),
              kRegOk);
    DWORD stored_type;
    std::string stored;
    ASSERT_TRUE(Stored("Value", &stored_type, &stored));
    EXPECT_EQ(stored_type, c.type);
    EXPECT_EQ(stored, c.data);

    char buffer[64];
    uint32_t size = 0;
    uint32_t type = 0;
    ASSERT_EQ(PlatRegRead(kCurrentUser, key_.c_str(), "value", buffer,
                          sizeof buffer, &size, &type),
              kRegOk)
        << "value names ignore case";
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(std::string(buffer, size), c.data);
  }
}

TEST_F(Win32RegistryTest, FailuresAreTold) {
  std::string big(100, 'x');
  ASSERT_EQ(PlatRegWrite(kCurrentUser, key_.c_str(), "Big", kRegSz, big.c_str(),
                         static_cast<uint32_t>(big.size() + 1)),
            kRegOk);
  char buffer[101];
  uint32_t size;
  uint32_t type;
  EXPECT_EQ(PlatRegRead(kCurrentUser, key_.c_str(), "Big", buffer, 100, &size,
                        &type),
            kRegTooBig);
  EXPECT_EQ(PlatRegRead(kCurrentUser, key_.c_str(), "Big", buffer, 101, &size,
                        &type),
            kRegOk);
  EXPECT_EQ(PlatRegRead(kCurrentUser, key_.c_str(), "Absent", buffer,
                        sizeof buffer, &size, &type),
            kRegNoValue);

  std::string missing = key_ + "\\Missing";
  EXPECT_EQ(PlatRegRead(kCurrentUser, missing.c_str(), "Big", buffer,
                        sizeof buffer, &size, &type),
            kRegNoKey);
  EXPECT_EQ(PlatRegWrite(kCurrentUser, missing.c_str(), "Big", kRegSz, "x", 2),
            kRegNoKey);
  HKEY opened;
  EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, missing.c_str(), 0, KEY_READ,
                          &opened),
            ERROR_SUCCESS)
      << "keys are never created";
}

// Texts reach the library in the process's code page, converted from the
// registry's UTF-16 only where nothing is lost, and written back the same
// way: a text the code page cannot hold is refused and stays as stored.
TEST_F(Win32RegistryTest, TextsAreConvertedWithoutLossOrRefused) {
  UINT page = GetACP();
  if (page != CP_UTF8 && page != 1252) GTEST_SKIP() << "code page " << page;
  struct Case {
    std::wstring stored;
    const char *utf8;     // the text in UTF-8; NULL: refused
    const char *cp1252;   // in code page 1252; NULL: refused
  } cases[] = {
      {L"C:\\plain", "C:\\plain", "C:\\plain"},
      {L"C:\\Caf\u00e9", "C:\\Caf\xc3\xa9", "C:\\Caf\xe9"},
      // no best fit: "\u0141" is no "L"
      {L"C:\\Users\\\u0141ukasz;C:\\\u7528\u6237",
       "C:\\Users\\\xc5\x81ukasz;C:\\\xe7\x94\xa8\xe6\x88\xb7", nullptr},
      {std::wstring(L"C:\\x") + wchar_t(0xd800), nullptr, nullptr},  // a lone surrogate
  };
  for (const Case &c : cases) {
    const char *text = page == CP_UTF8 ? c.utf8 : c.cp1252;
    SCOPED_TRACE(c.utf8 ? c.utf8 : "refused everywhere");
    std::wstring key(key_.begin(), key_.end());
    DWORD bytes = DWORD((c.stored.size() + 1) * sizeof(wchar_t));
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"Text", REG_SZ,
                              c.stored.c_str(), bytes),
              ERROR_SUCCESS);
    char buffer[64];
    uint32_t size = 0;
    uint32_t type = 0;
    PlatRegResult read = PlatRegRead(kCurrentUser, key_.c_str(), "Text", buffer,
                                     sizeof buffer, &size, &type);
    if (text == nullptr) {
      EXPECT_EQ(read, kRegFailed);
      continue;
    }
    ASSERT_EQ(read, kRegOk);
    EXPECT_EQ(std::string(buffer, size), std::string(text) + '\0');
    // Written back, the value is the same UTF-16 text.
    ASSERT_EQ(PlatRegWrite(kCurrentUser, key_.c_str(), "Copy", kRegSz, buffer, size),
              kRegOk);
    wchar_t copy[64];
    DWORD copy_size = sizeof copy;
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"Copy", RRF_RT_REG_SZ,
                           nullptr, copy, &copy_size),
              ERROR_SUCCESS);
    EXPECT_TRUE(copy_size == bytes && c.stored == copy);
  }
}

// 1 when this thread can take the registry lock's mutex at once.
DWORD WINAPI TryRegistryMutex(void *) {
  HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, L"Local\\Quillmarsh.Registry");
  DWORD waited = mutex ? WaitForSingleObject(mutex, 0) : WAIT_FAILED;
  if (waited == WAIT_OBJECT_0) ReleaseMutex(mutex);
  if (mutex) CloseHandle(mutex);
  return waited == WAIT_OBJECT_0 ? 1 : 0;
}

// The registry lock nests within a thread and keeps others out until the
// last unlock.
TEST(Win32Test, RegistryLockNestsAndKeepsOthersOut) {
  auto other_can_lock = [] {
    HANDLE thread = CreateThread(nullptr, 0, TryRegistryMutex, nullptr, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    DWORD got = 0;
    GetExitCodeThread(thread, &got);
    CloseHandle(thread);
    return got == 1;
  };
  ASSERT_TRUE(PlatLockRegistry());
  ASSERT_TRUE(PlatLockRegistry());
  EXPECT_FALSE(other_can_lock());
  PlatUnlockRegistry();
  EXPECT_FALSE(other_can_lock()) << "held until the last unlock";
  PlatUnlockRegistry();
  EXPECT_TRUE(other_can_lock());
}

TEST(Win32Test, SearchFindsFilesAndFoldersWithWildcards) {
  TempFolder folder;
  WriteFileBytes(folder / "a.TXT", "a");
  WriteFileBytes(folder / "b.txt", "b");
  WriteFileBytes(folder / "c.jpg", "c");
  ASSERT_EQ(PlatMakeFolder((folder / "sub.txt").c_str()), 0);
  EXPECT_NE(PlatMakeFolder((folder / "sub.txt").c_str()), 0) << "exists already";

  struct Case {
    const char *pattern;
    std::set<std::string> files;
    std::set<std::string> folders;
  };
  const Case cases[] = {
      {"*.txt", {"a.TXT", "b.txt"}, {"sub.txt"}},
      {"?.jpg", {"c.jpg"}, {}},
      {"*.*", {"a.TXT", "b.txt", "c.jpg"}, {".", "..", "sub.txt"}},
      {"*.png", {}, {}},
  };
  for (const Case &c : cases) {
    std::string pattern = folder / c.pattern;
    std::set<std::string> files;
    std::set<std::string> folders;
    PlatDirEntry entry;
    if (PlatDirSearch *search = PlatFindFirst(pattern.c_str(), &entry)) {
      do {
        (entry.is_folder ? folders : files).insert(entry.name);
      } while (PlatFindNext(search, &entry));
      PlatFindClose(search);
    }
    EXPECT_EQ(files, c.files) << c.pattern;
    EXPECT_EQ(folders, c.folders) << c.pattern;
  }
  PlatDirEntry entry;
  EXPECT_EQ(PlatFindFirst((folder / "none\\*.*").c_str(), &entry), nullptr);
}

TEST(Win32Test, RunAndWaitGivesTheExitCode) {
  struct Case {
    const char *file;
    const char *parameters;
    int code;
  };
  const Case cases[] = {
      {"cmd.exe", "/c exit 3", 3},
      {"cmd.exe", "/c exit 0", 0},
      {"cmd.exe", "/c exit -1", -1},
      {"C:\\no such folder\\no such program.exe", nullptr, -1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(PlatRunAndWait(c.file, c.parameters, nullptr, kShowHidden), c.code)
        << c.file << " " << (c.parameters ? c.parameters : "");
  }
}

TEST(Win32Test, ReplaceAndSameFile) {
  TempFolder folder;
  std::string from = folder / "new.jpg";
  std::string to = folder / "old.jpg";
  WriteFileBytes(from, "new");
  WriteFileBytes(to, "old");
  ASSERT_EQ(PlatReplaceFile(from.c_str(), to.c_str()), 0);
  EXPECT_EQ(ReadFileBytes(to), "new");
  EXPECT_FALSE(PlatSameFile(from.c_str(), to.c_str())) << "from is gone";

  std::string other_spelling = folder.path().string() + "/OLD.JPG";
  EXPECT_TRUE(PlatSameFile(to.c_str(), other_spelling.c_str()));
  WriteFileBytes(from, "other");
  EXPECT_FALSE(PlatSameFile(from.c_str(), to.c_str()));

}

TEST(Win32Test, TemporaryFileIsNewAndBesideTheTarget) {
  TempFolder folder;
  std::string target = folder / "target.jpg";
  char *made = nullptr;
  PlatFile *file = PlatCreateTemporaryFile(target.c_str(), "caller", &made);
  ASSERT_NE(file, nullptr);
  // The caller's name, marked as Windows marks temporary files.
  std::string name = std::filesystem::path(made).filename().string();
  EXPECT_TRUE(name.starts_with("~caller-") && name.ends_with(".tmp")) << name;
  EXPECT_EQ(name.size(), std::string("~caller-12345678.tmp").size()) << name;
  EXPECT_EQ(PlatWriteFile(file, "new", 3), 0);
  EXPECT_EQ(PlatSyncFile(file), 0);
  EXPECT_EQ(PlatCloseFile(file), 0);
  EXPECT_EQ(ReadFileBytes(made), "new");
  EXPECT_EQ(std::string(made).rfind(folder.path().string(), 0), 0u) << made;
  ASSERT_EQ(PlatReplaceFile(made, target.c_str()), 0);
  EXPECT_EQ(ReadFileBytes(target), "new");
  free(made);
}

// The input of a picture: a regular file, read and measured through its
// handle; a folder or a device is no input. A read-only file is refused as
// a save's target.
TEST(Win32Test, RegularFilesAndReadOnlyTargets) {
  TempFolder folder;
  std::string path = folder / "in.jpg";
  WriteFileBytes(path, "picture bytes");
  PlatFile *file = PlatOpenRegularFile(path.c_str());
  ASSERT_NE(file, nullptr);
  char buffer[32] = {};
  EXPECT_EQ(PlatReadFile(file, buffer, sizeof buffer), 13);
  EXPECT_STREQ(buffer, "picture bytes");
  EXPECT_EQ(PlatSeekFile(file, 0, SEEK_END), 13);
  EXPECT_EQ(PlatSeekFile(file, 8, SEEK_SET), 8);
  EXPECT_EQ(PlatReadFile(file, buffer, sizeof buffer), 5);
  EXPECT_EQ(PlatCloseFile(file), 0);
  EXPECT_EQ(PlatOpenRegularFile(folder.path().string().c_str()), nullptr);
  EXPECT_EQ(PlatOpenRegularFile("NUL"), nullptr);
  EXPECT_EQ(PlatOpenRegularFile((folder / "missing.jpg").c_str()), nullptr);

  char *final_path = PlatFinalPath(path.c_str());
  EXPECT_STREQ(final_path, path.c_str()) << "no link to follow";
  free(final_path);

  EXPECT_FALSE(PlatIsReadOnly(path.c_str()));
  EXPECT_FALSE(PlatIsReadOnly((folder / "missing.jpg").c_str()));
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(PlatIsReadOnly(path.c_str()));
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(Win32Test, TextFilesUseWindowsLineEnds) {
  TempFolder folder;
  std::string path = folder / "text.txt";
  FILE *out = PlatOpenText(path.c_str(), "w");
  ASSERT_NE(out, nullptr);
  fputs("one\ntwo\n", out);
  fclose(out);
  EXPECT_EQ(ReadFileBytes(path), "one\r\ntwo\r\n");

  WriteFileBytes(path, "a\r\nb\x1A" "after");
  FILE *in = PlatOpenText(path.c_str(), "r");
  ASSERT_NE(in, nullptr);
  char buffer[32] = {};
  size_t length = fread(buffer, 1, sizeof buffer - 1, in);
  fclose(in);
  EXPECT_EQ(std::string(buffer, length), "a\nb");

  EXPECT_EQ(PlatOpenText(folder.path().string().c_str(), "r"), nullptr)
      << "a folder is not a file";
}

TEST(Win32Test, ProcessAndFolders) {
  char path[512];
  int length = PlatExecutablePath(path, sizeof path);
  ASSERT_GT(length, 0);
  EXPECT_EQ(length, static_cast<int>(strlen(path)));
  EXPECT_EQ(path[1], ':') << path;
  std::string name = path;
  EXPECT_EQ(name.substr(name.rfind('\\') + 1), "unit_tests.exe");
  EXPECT_EQ(PlatExecutablePath(path, 4), 4) << "a cut path fills the buffer";

  char *folder = ProgramFolder();
  EXPECT_EQ(std::string(folder) + "\\unit_tests.exe", name);
  free(folder);

  EXPECT_EQ(PlatProcessId(), GetCurrentProcessId());
  EXPECT_NE(strstr(PlatCommandLine(), "unit_tests"), nullptr);
}

TEST(Win32Test, EnvironmentFolders) {
  std::string temp = PlatTempFolder();
  std::string appdata = getenv("APPDATA") ? getenv("APPDATA") : "";
  SetEnv("TEMP", "D:\\scratch");
  SetEnv("appdata", "D:\\profile");  // names ignore case on Windows
  EXPECT_STREQ(PlatTempFolder(), "D:\\scratch");
  ASSERT_NE(PlatDataFolderBase(), nullptr);
  EXPECT_STREQ(PlatDataFolderBase(), "D:\\profile");
  UnsetEnv("TEMP");
  UnsetEnv("APPDATA");
  EXPECT_STREQ(PlatTempFolder(), "C:\\temp");
  EXPECT_EQ(PlatDataFolderBase(), nullptr);
  SetEnv("TEMP", temp.c_str());
  if (!appdata.empty()) SetEnv("APPDATA", appdata.c_str());
}

// The paths that the wide-character calls get: UTF-16 as given while short;
// a full path too long for the plain form (MAX_PATH less 12) in the "\\?\"
// form, resolved first, since that form is taken as written.
TEST(Win32Test, WidePathsLongerThanMaxPathTakeTheLongForm) {
  using plat_windows::WidePath;
  const std::string deep = "C:\\" + std::string(240, 'd') + "\\picture.jpg";
  struct Case {
    const char *name;
    std::string path;
    std::wstring wide;
    bool utf8 = false;  // holds bytes beyond ASCII: read in UTF-8
  } cases[] = {
      {"ShortAsGiven", "C:\\Fotos\\a.jpg", L"C:\\Fotos\\a.jpg"},
      {"ShortRelativeAsGiven", "Fotos/a.jpg", L"Fotos/a.jpg"},
      {"BeyondAsciiInUtf16", "C:\\\xe5\x86\x99\xe7\x9c\x9f.jpg", L"C:\\\u5199\u771f.jpg",
       true},
      {"LongInTheLongForm", deep, L"\\\\?\\" + std::wstring(deep.begin(), deep.end())},
      {"LongResolvedFirst",
       "C:/" + std::string(240, 'd') + "/x/../picture.jpg",
       L"\\\\?\\" + std::wstring(deep.begin(), deep.end())},
      {"LongShareInTheUncForm", "\\\\server\\share\\" + std::string(250, 's'),
       L"\\\\?\\UNC\\server\\share\\" + std::wstring(250, L's')},
      {"LongFormKept", "\\\\?\\" + deep,
       L"\\\\?\\" + std::wstring(deep.begin(), deep.end())},
      {"NoTextOfTheCodePage", "C:\\\xff\xfe.jpg", L"", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The manifest's UTF-8 code page; without it such bytes mean other
    // characters.
    if (c.utf8 && GetACP() != CP_UTF8) continue;
    EXPECT_TRUE(WidePath(c.path.c_str()) == c.wide);
  }
}

// A file in a folder deeper than MAX_PATH: made, written, found, replaced,
// read back and removed through the platform's calls.
TEST(Win32Test, FilesDeeperThanMaxPath) {
  char temp[MAX_PATH];
  ASSERT_GT(GetTempPathA(sizeof temp, temp), 0u);
  std::string folder = std::string(temp) + "quillmarsh-deep-" + std::to_string(GetCurrentProcessId());
  std::vector<std::string> made;
  while (folder.size() < 400) {
    ASSERT_EQ(PlatMakeFolder(folder.c_str()), 0) << folder.size();
    made.push_back(folder);
    folder += "\\" + std::string(50, 'd');
  }
  ASSERT_EQ(PlatMakeFolder(folder.c_str()), 0);
  made.push_back(folder);
  std::string file = folder + "\\a.txt";
  std::string other = folder + "\\b.txt";
  FILE *text = PlatOpenText(file.c_str(), "w");
  ASSERT_NE(text, nullptr);
  fputs("deep\n", text);
  fclose(text);
  PlatDirEntry entry;
  PlatDirSearch *search = PlatFindFirst((folder + "\\*.txt").c_str(), &entry);
  ASSERT_NE(search, nullptr);
  EXPECT_STREQ(entry.name, "a.txt");
  PlatFindClose(search);
  EXPECT_FALSE(PlatIsReadOnly(file.c_str()));
  EXPECT_EQ(PlatReplaceFile(file.c_str(), other.c_str()), 0);
  PlatFile *read = PlatOpenRegularFile(other.c_str());
  ASSERT_NE(read, nullptr);
  char bytes[16] = {};
  EXPECT_EQ(PlatReadFile(read, bytes, sizeof bytes), 6);
  EXPECT_STREQ(bytes, "deep\r\n");
  PlatCloseFile(read);
  EXPECT_EQ(PlatRemoveFile(other.c_str()), 0);
  for (auto it = made.rbegin(); it != made.rend(); ++it) {
    EXPECT_TRUE(RemoveDirectoryW(plat_windows::WidePath(it->c_str()).c_str()));
  }
}

}  // namespace

#endif  // _WIN32
