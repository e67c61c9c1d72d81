// Tarnex start-up and its information commands, run as a user runs them.

// GCC 12 optimizing with AddressSanitizer takes a std::function inside
// libstdc++'s <regex> for uninitialized (a false -Wmaybe-uninitialized).
// The standard headers are read with that warning off; this file's own
// code is not.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>
#pragma GCC diagnostic pop

#include "options.h"
#include "pictures.h"
#include "run.h"
#include "tarnex.h"
#include "wine.h"

namespace fs = std::filesystem;

namespace {

const char kUsage[] =
    "Usage:\nTarnex [opt(s)] filename.jpg\n\nopt(s):\n"
    "[-c left top width height] crop to width x height pixels from left, top\n"
    "[-r angle] rotate by angle degrees\n"
    "[-fh] flip horizontally\n"
    "[-fv] flip vertically\n"
    "[-o file] set output to file\n"
    "[-oq num] set output quality (default 100)\n"
    "[-w width] resize to width pixels\n"
    "[-h height] resize to height pixels\n"
    "[-wh width height] resize to width x height pixels\n"
    "[-lossless] turn, flip and crop a JPEG without re-encoding it\n"
    "[-?] show this text (also --help or /?)\n"
    "[-help] open the help page\n"
    "[-ver] show the version (also --version)\n"
    "[-dbg=level] log the command line in Tarnex.log in the TEMP folder\n"
    "\nThis software uses the FreeImage open source image library. See "
    "https://freeimage.sourceforge.io for details.\n"
    "FreeImage is used under the FIPL, version 1.0.\n";

// One plain box with the version message: a first line of our own, then the
// build stamps as the compiler writes them ("Jul 23 2017", "09:27:18").
const std::regex kVersionBox(
    "Tarnex Ver 1\\.12: [^\n]+\n\nBuild date:\t[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4}\n"
    "Build time:\t[0-9]{2}:[0-9]{2}:[0-9]{2}\n");

const char kMissingAppData[] =
    "Tarnex Ver 1.12: warning: The APPDATA environment variable is missing.\n";

// Every run gets its own TEMP, APPDATA and HOME, three folders apart.
class TarnexStartup : public ::testing::Test, public TarnexFolders {
 protected:
  TarnexStartup() {
    for (const char *name : {"temp", "appdata"}) fs::create_directory(root_ / name);
    env_ = {{"TEMP", root_ / "temp"}, {"APPDATA", root_ / "appdata"}, {"HOME", home_}};
  }

  std::string LogPath() const { return root_ / "temp/Tarnex.log"; }

  // Puts a stand-in for xdg-open first on PATH. It records what it was asked
  // to open in the file whose path this returns.
  std::string InstallOpener() {
    fs::create_directory(root_ / "bin");
    std::string opener = root_ / "bin/xdg-open";
    WriteFileBytes(opener,
                   "#!/bin/sh\n"
                   "printf '%s\\n' \"$#\" \"$@\" > \"$RECORD.part\"\n"
                   "mv \"$RECORD.part\" \"$RECORD\"\n");
    fs::permissions(opener, fs::perms::owner_all);
    env_["PATH"] = (root_ / "bin") + ":/usr/bin:/bin";
    env_["RECORD"] = root_ / "opened";
    return env_["RECORD"];
  }

  // The stand-in's record. Tarnex does not wait for the viewer, so this waits
  // for the record to appear.
  static std::string ReadRecord(const std::string &record) {
    for (int i = 0; i < 200 && !fs::exists(record); i++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return ReadFileBytes(record);
  }
};

// An answered information command's box goes to standard output (so that
// "Tarnex -? | less" shows it), a refused command line's usage to standard
// error.
TEST_F(TarnexStartup, InformationCommandsAnswerInOneBox) {
  struct Case {
    std::vector<std::string> args;
    int status;
    bool version;  // else the usage text
  };
  const Case cases[] = {
      {{}, 1, false},
      {{"-?"}, 0, false},
      {{"--help"}, 0, false},
      {{"--HELP"}, 0, false},
      {{"/?"}, 0, false},
      {{"-ver"}, 0, true},
      {{"-Ver"}, 0, true},
      {{"-VER"}, 0, true},
      {{"--version"}, 0, true},
      {{"-dbg=1", "-ver"}, 0, true},  // "-dbg=" is taken out first
      {{"-ver", "-dbg=0"}, 0, true},
      {{"-dbg=1", "--help"}, 0, false},
      // "-h" stays the height: its argument is missing.
      {{"-h"}, 1, false},
  };
  for (const Case &c : cases) {
    std::string trace;
    for (const std::string &arg : c.args) trace += arg + " ";
    SCOPED_TRACE(trace);
    RunResult result = Tarnex(c.args);
    EXPECT_EQ(result.status, c.status) << Output(result);
    if (c.status == 1) {
      EXPECT_EQ(result.err, c.args.empty() ? kCaption + kUsage
                                           : Warning("Input file: -h - must end in .jpg or .jpeg"));
      EXPECT_EQ(result.out, "");
    } else if (c.version) {
      EXPECT_TRUE(std::regex_match(result.out, kVersionBox)) << result.out;
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_EQ(result.out, kCaption + kUsage);
      EXPECT_EQ(result.err, "");
    }
  }
}

// The usage text and the help page name every word of the option table,
// the information commands' included.
TEST_F(TarnexStartup, UsageAndHelpPageListEveryOption) {
  RunResult result = Tarnex({"-?"});
  ASSERT_EQ(result.status, 0) << Output(result);
  std::string page = ReadFileBytes(fs::canonical(ProgramFile(TARNEX_EXE)).parent_path().string() +
                                   "/Help/index.html");
  ASSERT_FALSE(page.empty());
  for (const Option &option : kOptions) {
    SCOPED_TRACE(option.word);
    std::string word = option.word;
    // In the usage text: "[-r angle]", "[-dbg=level]", "(also --help or /?)".
    std::string escaped;
    for (char c : word) {
      if (std::string("?.*+()[]").find(c) != std::string::npos) escaped += '\\';
      escaped += c;
    }
    std::regex in_usage("(\\[|also |or )" + escaped + (word.ends_with("=") ? "" : "[\\] )]"));
    EXPECT_TRUE(std::regex_search(result.out, in_usage)) << result.out;
    // On the page, as code of its own or with its arguments.
    EXPECT_TRUE(page.find("<code>" + word + "</code>") != std::string::npos ||
                page.find("<code>" + word + " ") != std::string::npos ||
                page.find("<code>" + word + "level") != std::string::npos);
  }
}

// More than 30 words, the program path included, are refused, never cut:
// nothing is loaded or written.
TEST_F(TarnexStartup, MoreThanThirtyWordsAreRefused) {
  WritePatternPicture(Work("in.png"), FIF_PNG, 40, 30);
  std::string picture = ReadFileBytes(Work("in.png"));
  struct Case {
    int flips;  // "-fh" words before "-o out.png in.png"
    bool refused;
  };
  // 1 + 26 + 3 words: 30; one more: 31; with "-dbg=1" too: 32.
  for (const Case &c : {Case{26, false}, Case{27, true}, Case{28, true}}) {
    SCOPED_TRACE(c.flips);
    fs::remove(Work("out.png"));
    Args args(static_cast<size_t>(c.flips), "-fh");
    args.insert(args.end(), {"-o", "out.png", "in.png"});
    if (c.flips == 28) args[0] = "-dbg=1";
    RunResult result = Tarnex(args);
    EXPECT_EQ(result.status, c.refused ? 1 : 0) << Output(result);
    EXPECT_EQ(result.err, c.refused ? kCaption + kUsage : "");
    EXPECT_EQ(fs::exists(Work("out.png")), !c.refused);
    EXPECT_TRUE(ReadFileBytes(Work("in.png")) == picture);
  }
}

// On Windows the page opens through the registry's viewer for .html, which
// scripts/test-windows.sh makes tests/windows/record_open.cpp, a stand-in
// that records as this one does, and also how it was asked to show its
// window.
TEST_F(TarnexStartup, HelpOpensThePageBesideTheProgram) {
  std::string record = InstallOpener();
  // The program as built, a copy in a folder whose name is beyond ASCII,
  // and one 400 characters deep (beyond Windows' MAX_PATH of 260). Wine's
  // shell opens no document deeper than MAX_PATH: there the deep copy
  // finds its folder and names the whole page in its message.
  struct Case {
    std::string program;
    bool opens;
  };
  const Case cases[] = {
      {TARNEX_EXE, true},
      {CopyOfTarnex(root_ / "Prögramme 写真"), true},
      {CopyOfTarnex(MakeDeepFolder(root_ / "deep", 400)), !TestingWindows()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.program);
    fs::remove(record);
    RunResult result = RunProgram(c.program, {"-HELP"}, env_);
    std::string page =
        fs::canonical(ProgramFile(c.program)).parent_path().string() + "/Help/index.html";
    EXPECT_TRUE(fs::is_regular_file(page));
    if (!c.opens) {
      EXPECT_EQ(result.status, 1) << Output(result);
      EXPECT_FALSE(fs::exists(record));
      // Started by wine itself (wine.h), a 64-bit GUI program gets no
      // standard error; the 32-bit one does, and says which page.
      if (!result.err.empty() || Is32BitWindowsProgram(ProgramFile(c.program))) {
        EXPECT_EQ(result.err, Warning("Couldn't open the help page: " + NativePath(page)));
      }
      continue;
    }
    EXPECT_EQ(result.status, 0) << Output(result);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ReadRecord(record), "1\n" + NativePath(page) + "\n");
    // The viewer's window is shown as usual (SW_SHOWNORMAL), never hidden.
    if (TestingWindows()) {
      EXPECT_EQ(ReadFileBytes(record + ".show"), "1\n");
    }
  }
}

// cmake --install puts the programs, the help page and the man page where
// the prefix says; the installed Tarnex works, and its -help opens the page
// in the prefix's share/tarnex/Help. The man page is read by groff without
// a warning and names every option.
TEST_F(TarnexStartup, InstallPutsTheProgramsAndPagesInThePrefix) {
  if (TestingWindows())
    GTEST_SKIP() << "cmake --install is the Linux install; Windows has the installer";
  std::string prefix = root_ / "prefix";
  RunResult install =
      RunLinuxProgram(CMAKE_PROGRAM, {"--install", BUILD_FOLDER, "--prefix", prefix}, {});
  ASSERT_EQ(install.status, 0) << Output(install);
  std::string page = prefix + "/share/tarnex/Help/index.html";
  std::string man = prefix + "/share/man/man1/tarnex.1";
  for (const std::string &file : {prefix + "/bin/Tarnex", prefix + "/bin/Kelvardin", page, man}) {
    EXPECT_TRUE(fs::is_regular_file(file)) << file;
  }
  EXPECT_TRUE(ReadFileBytes(page) ==
              ReadFileBytes(fs::path(TARNEX_EXE).parent_path() / "Help/index.html"));

  std::string record = InstallOpener();
  RunResult help = RunProgram(prefix + "/bin/Tarnex", {"-help"}, env_);
  EXPECT_EQ(help.status, 0) << Output(help);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(ReadRecord(record), "1\n" + prefix + "/bin/../share/tarnex/Help/index.html\n");
  WritePatternPicture(root_ / "in.png", FIF_PNG, 4, 3);
  RunResult turn = RunProgram(prefix + "/bin/Tarnex", {"-r", "90", "in.png"}, env_, root_ / "");
  EXPECT_EQ(turn.status, 0) << Output(turn);
  EXPECT_EQ(LoadedPicture(root_ / "in.png").width(), 3);

  RunResult text = RunLinuxProgram("/usr/bin/groff",
                                   {"-man", "-ww", "-Tascii", "-P-c", "-P-b", "-P-u", man}, {});
  EXPECT_EQ(text.status, 0) << Output(text);
  EXPECT_EQ(text.err, "") << "groff's warnings";
  for (const char *option :
       {"-c left top width height", "-r angle", "-fh", "-fv", "-w width", "-h height",
        "-wh width height", "-o output", "-lossless", "-oq number", "-?, /?, --help", "-help",
        "-ver, --version", "-dbg=level", "picture..."}) {
    EXPECT_NE(text.out.find(option), std::string::npos) << option << " not in the man page";
  }
}

// A copy of Tarnex deep in folders: its path longer than 512 bytes, longer
// than 2048, and longer than the 4096 bytes that Linux can tell of a
// program's path. The page beside the copy opens, or, where the program's
// folder cannot be told, the run ends with a message. The page planted in
// the current folder is never the one opened.
TEST_F(TarnexStartup, HelpFindsThePageBesideAProgramInADeepFolder) {
  if (TestingWindows()) GTEST_SKIP() << "copies and starts the Linux Tarnex with a shell script; Windows paths of this length need a long-path-aware program";
  struct Case {
    size_t length;  // at least this long: the path of the copy
    bool opens;
  };
  const Case cases[] = {{600, true}, {3000, true}, {5000, false}};
  const char kNoFolder[] =
      "warning: Couldn't find the program's folder, which holds the help page.\n";
  std::string record = InstallOpener();
  const std::string level(200, 'd');
  // Makes the folders one level at a time (a path over 4096 bytes cannot be
  // named whole), plants a page in the last, copies Tarnex with its Help
  // folder into program/ below it and runs "-help" from the last folder.
  const char kScript[] =
      "set -e\n"
      "cd -P \"$1\"\n"
      "i=0\n"
      "while [ \"$i\" -lt \"$2\" ]; do mkdir \"$3\"; cd -P \"$3\"; i=$((i + 1)); done\n"
      "mkdir Help program\n"
      "echo planted > Help/index.html\n"
      "cp \"$4\" program/Tarnex\n"
      "cp -R \"$(dirname \"$4\")/Help\" program/Help\n"
      "exec program/Tarnex -help\n";
  const std::string tarnex = fs::canonical(TARNEX_EXE).string();
  const std::string tail = "/program/Tarnex";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.length);
    std::string top = (fs::canonical(root_.path()) / ("deep" + std::to_string(c.length)));
    fs::create_directory(top);
    size_t levels = (c.length - top.size() - tail.size() + level.size()) / (level.size() + 1);
    std::string working = top;
    for (size_t i = 0; i < levels; i++) working += "/" + level;
    ASSERT_GE((working + tail).size(), c.length);
    fs::remove(record);

    RunResult result = RunProgram(
        "/bin/sh", {"-c", kScript, "sh", top, std::to_string(levels), level, tarnex}, env_);
    if (c.opens) {
      EXPECT_EQ(result.status, 0) << Output(result);
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(ReadRecord(record), "1\n" + working + "/program/Help/index.html\n");
    } else {
      EXPECT_EQ(result.status, 1) << Output(result);
      // A sanitizer build's runtime cannot read the path either, and says so
      // on standard error in a line of its own, which is not Tarnex's.
      std::string boxes = std::regex_replace(
          result.err, std::regex("==[0-9]+==WARNING: reading executable name failed[^\n]*\n"),
          "");
      EXPECT_EQ(boxes, kCaption + kNoFolder);
      EXPECT_FALSE(fs::exists(record)) << ReadFileBytes(record);
    }
    RunProgram("/bin/rm", {"-rf", top}, {});  // removes what remove_all cannot reach
  }
}

// No viewer: on Linux no xdg-open on PATH; on Windows no application
// registered for .html, which scripts/test-windows.sh arranges in its prefix
// for this test alone (NO_HTML_VIEWER=1), after the other tests.
TEST_F(TarnexStartup, HelpWithoutAViewerSaysSo) {
  if (TestingWindows() && getenv("NO_HTML_VIEWER") == nullptr) {
    GTEST_SKIP() << "the prefix has a viewer for .html; run alone without one";
  }
  fs::create_directory(root_ / "empty");
  env_["PATH"] = root_ / "empty";
  RunResult result = Tarnex({"-help"});
  EXPECT_EQ(result.status, 1) << Output(result);
  // The page's path as the program builds it: its folder, then Help and
  // index.html joined with the system's separator (a backslash on Windows).
  std::string folder = fs::canonical(ProgramFile(TARNEX_EXE)).parent_path().string();
  EXPECT_EQ(result.err,
            Warning("Couldn't open the help page: " + NativePath(folder + "/Help/index.html")));
}

TEST_F(TarnexStartup, PositiveDebugLevelLogsTheWholeCommandLine) {
  struct Case {
    std::vector<std::string> args;
    std::string logged;  // the command line after the program path
  };
  const Case cases[] = {
      {{"-dbg=1", "-ver"}, " -dbg=1 -ver"},
      {{"-DBG=2", "-Ver"}, " -DBG=2 -Ver"},
      {{"-ver", "-dbg=3 and blanks"}, " -ver \"-dbg=3 and blanks\""},
  };
  // A header of three lines, then the entry.
  const std::regex header("\\*\n\\* [A-Z][a-z]{2} [0-9]{2} [A-Z][a-z]{2} [0-9]{4}\n\\*\n");
  const std::regex clock("[0-9]{2}:[0-9]{2}:[0-9]{2} ");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.logged);
    fs::remove(LogPath());
    RunResult result = Tarnex(c.args);
    EXPECT_EQ(result.status, 0) << Output(result);
    EXPECT_TRUE(std::regex_match(result.out, kVersionBox)) << result.out;

    std::string log = ReadTextFile(LogPath());
    std::smatch found;
    ASSERT_TRUE(std::regex_search(log, found, header,
                                  std::regex_constants::match_continuous))
        << log;
    std::string entry = found.suffix();
    ASSERT_GE(entry.size(), 9u) << log;
    EXPECT_TRUE(std::regex_match(entry.substr(0, 9), clock)) << log;
    EXPECT_EQ(entry.substr(9), std::string("Cmdline: ") + CommandName(TARNEX_EXE) + c.logged + "\n");
  }
  if (TestingWindows()) return;  // Windows files have no mode bits
  struct stat info;
  ASSERT_EQ(stat(LogPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(TarnexStartup, LogGoesToTmpdirWithoutTemp) {
  if (TestingWindows()) GTEST_SKIP() << "TMPDIR is a Linux stand-in";
  env_.erase("TEMP");
  env_["TMPDIR"] = root_ / "home";
  RunResult result = Tarnex({"-dbg=1", "-ver"});
  EXPECT_EQ(result.status, 0) << Output(result);
  EXPECT_NE(ReadFileBytes(root_ / "home/Tarnex.log").find("Cmdline: "), std::string::npos);
}

TEST_F(TarnexStartup, OtherDebugLevelsLogNothing) {
  for (const char *option : {"-dbg=abc", "-dbg=0", "-dbg=-4", "-dbg="}) {
    SCOPED_TRACE(option);
    RunResult result = Tarnex({option, "-ver"});
    EXPECT_EQ(result.status, 0) << Output(result);
    EXPECT_TRUE(std::regex_match(result.out, kVersionBox)) << result.out;
    EXPECT_FALSE(fs::exists(LogPath()));
  }
}

TEST_F(TarnexStartup, MissingDataFolderVariableEndsTheRunFirst) {
  if (!TestingWindows()) GTEST_SKIP() << "Linux runs need no data folder (RunsWithoutHome)";
  env_.erase("APPDATA");
  env_.erase("HOME");
  for (const auto &args : std::vector<std::vector<std::string>>{{}, {"-ver"}, {"-dbg=1", "-?"}}) {
    RunResult result = Tarnex(args);
    EXPECT_EQ(result.status, 1) << Output(result);
    EXPECT_EQ(result.err, kMissingAppData);
    EXPECT_FALSE(fs::exists(LogPath())) << "no command runs, nothing is logged";
  }
}

// Tarnex keeps nothing below HOME: a Linux run without HOME or any other
// stand-in of the data folder variable (cron, a service, env -i) works, and
// a run with HOME leaves it empty.
TEST_F(TarnexStartup, RunsWithoutHome) {
  if (TestingWindows()) GTEST_SKIP() << "HOME and XDG_CONFIG_HOME are Linux stand-ins";
  WritePatternPicture(Work("in.png"), FIF_PNG, 4, 3);
  struct Case {
    const char *name;
    std::vector<const char *> unset;
  };
  const Case cases[] = {
      {"HomeUnset", {"APPDATA", "XDG_CONFIG_HOME", "HOME"}},
      {"HomeSet", {"APPDATA", "XDG_CONFIG_HOME"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (const char *variable : c.unset) env_.erase(variable);
    for (const Args &args : {Args{"-ver"}, Args{"-dbg=1", "-r", "90", "in.png"}}) {
      RunResult result = Tarnex(args);
      EXPECT_EQ(result.status, 0) << Output(result);
    }
    EXPECT_EQ(LoadedPicture(Work("in.png")).width(), c.unset.size() == 3 ? 3 : 4);
    EXPECT_TRUE(fs::is_empty(home_)) << "nothing is written below HOME";
  }
}

TEST_F(TarnexStartup, DataFolderVariableHasLinuxStandIns) {
  if (TestingWindows()) GTEST_SKIP() << "XDG_CONFIG_HOME and HOME are Linux stand-ins";
  env_.erase("APPDATA");
  for (const char *variable : {"XDG_CONFIG_HOME", "HOME"}) {
    SCOPED_TRACE(variable);
    env_.erase("XDG_CONFIG_HOME");
    env_.erase("HOME");
    env_[variable] = root_ / "home";
    RunResult result = Tarnex({"-ver"});
    EXPECT_EQ(result.status, 0) << Output(result);
    EXPECT_TRUE(std::regex_match(result.out, kVersionBox)) << result.out;
  }
}

}  // namespace
