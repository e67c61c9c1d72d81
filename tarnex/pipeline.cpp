// The fix pipeline: read the options from left to right; then load each
// picture, apply them to it in order and save it.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cmdline.h"
#include "lossless.h"
#include "messages.h"
#include "options.h"
#include "picture.h"
#include "picturelimits.h"
#include "platform.h"
#include "tarnex.h"
#include "wildcards.h"

namespace {

constexpr int kDefaultQuality = 100;

// Reads a number as atoi does (leading blanks, a sign, digits; anything else
// gives 0), but a value beyond the range of int is cut to the nearest end
// of it instead of being undefined.
int NumberOf(const char *text) {
  long long value = strtoll(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// Reads an angle as atof does, through strtod, which atof is defined by:
// the Windows runtime's own atof reads no "nan" or "inf" (so an angle that
// is no number would turn by 0 there) and rounds some long decimals
// otherwise than glibc; mingw-w64's strtod reads them as glibc does.
double AngleOf(const char *text) { return strtod(text, nullptr); }

// A picture's file name: what follows its last folder separator (or a
// drive's "C:").
const char *FileNameOf(const char *path) {
  const char *name = path;
  for (const char *p = path; *p != '\0'; p++) {
    if (IsFolderSeparator(*p) || (kHasDrivePrefix && p == path + 1 && *p == ':')) name = p + 1;
  }
  return name;
}

// What "-o" names: one file, a folder to save each picture into under its
// own name (a word that ends in a separator, or with several pictures an
// existing folder), or a pattern whose one "*" stands for each picture's
// name without its ending. With one picture, an existing folder named
// without a separator at its end stays the file to save, as it ever was
// (and is refused as no file).
enum class OutputKind { kFile, kFolder, kPattern };

OutputKind OutputKindOf(const char *word, bool several) {
  const char *star = strchr(word, '*');
  if (star != nullptr && strchr(star + 1, '*') == nullptr) return OutputKind::kPattern;
  size_t length = strlen(word);
  if ((length > 0 && IsFolderSeparator(word[length - 1])) || (several && PlatIsFolder(word))) {
    return OutputKind::kFolder;
  }
  return OutputKind::kFile;
}

// Where "-o" word saves picture, one of several or not.
std::string OutputFor(const char *word, const char *picture, bool several) {
  const char *name = FileNameOf(picture);
  switch (OutputKindOf(word, several)) {
    case OutputKind::kFile: break;
    case OutputKind::kFolder: {
      char *joined = JoinPath(word, name);
      std::string output = joined;
      free(joined);
      return output;
    }
    case OutputKind::kPattern: {
      std::string stem = name;
      size_t dot = stem.rfind('.');
      if (dot != std::string::npos && dot > 0) stem.resize(dot);
      std::string output = word;
      output.replace(output.find('*'), 1, stem);
      return output;
    }
  }
  return word;
}

struct PictureRelease {
  void operator()(FIBITMAP *bitmap) const { ReleasePicture(bitmap); }
};
using Picture = std::unique_ptr<FIBITMAP, PictureRelease>;

struct JpegRelease {
  void operator()(LosslessJpeg *jpeg) const { ReleaseLosslessJpeg(jpeg); }
};
using Jpeg = std::unique_ptr<LosslessJpeg, JpegRelease>;

struct Pass {
  const char *input;
  Picture picture;
  std::string output;
  int quality;
  // What the operations did, which the save makes the metadata true to.
  PictureChanges changes;
  // Set instead of picture when the run is lossless.
  Jpeg jpeg;
  // One of several pictures (OutputKindOf).
  bool several;
};

// The current picture gives way to what an operation made of it. A picture
// FreeImage could not make ends the run: nothing is saved.
void Replace(Pass &pass, FIBITMAP *result, const char *operation) {
  if (result == nullptr) Fatal("Couldn't %s picture: %s", operation, pass.input);
  pass.picture.reset(result);
  pass.changes.pixels = true;
}

// The current picture was flipped in place, or could not be.
void Flipped(Pass &pass, bool flipped) {
  if (!flipped) Fatal("Couldn't flip picture: %s", pass.input);
  pass.changes.pixels = true;
}

// The options of a lossless run, on the JPEG's coded blocks.
void ApplyLosslessly(const Option &option, char *const *arguments, Pass &pass) {
  LosslessJpeg *jpeg = pass.jpeg.get();
  switch (option.operation) {
    case Operation::kCrop:
      CropLosslessJpeg(jpeg, NumberOf(arguments[0]), NumberOf(arguments[1]),
                       NumberOf(arguments[2]), NumberOf(arguments[3]));
      break;
    case Operation::kRotate:
      RotateLosslessJpeg(jpeg, AngleOf(arguments[0]));
      break;
    case Operation::kFlipHorizontally:
      FlipLosslessJpegHorizontally(jpeg);
      break;
    case Operation::kFlipVertically:
      FlipLosslessJpegVertically(jpeg);
      break;
    case Operation::kOutput: pass.output = OutputFor(arguments[0], pass.input, pass.several); break;
    case Operation::kLossless:
    case Operation::kUsage:  // no information command gets here
    case Operation::kHelp:
    case Operation::kVersion:
    case Operation::kDebugLevel: break;
    case Operation::kQuality:
    case Operation::kWidth:
    case Operation::kHeight:
    case Operation::kSize:
      RefuseLosslessOption(jpeg, option.word);
  }
}

// The width and height that a resize hands ResizePicture.
std::pair<int, int> ResizeOf(const Option &option, char *const *arguments) {
  switch (option.operation) {
    case Operation::kWidth:
      return {NumberOf(arguments[0]), 0};
    case Operation::kHeight:
      return {0, NumberOf(arguments[0])};
    default:
      return {NumberOf(arguments[0]), NumberOf(arguments[1])};
  }
}

bool IsResize(const Option &option) {
  return option.operation == Operation::kWidth || option.operation == Operation::kHeight ||
         option.operation == Operation::kSize;
}

void Apply(const Option &option, char *const *arguments, Pass &pass) {
  if (pass.jpeg != nullptr) return ApplyLosslessly(option, arguments, pass);
  FIBITMAP *bitmap = pass.picture.get();
  switch (option.operation) {
    case Operation::kCrop:
      Replace(pass,
              CropPicture(bitmap, NumberOf(arguments[0]), NumberOf(arguments[1]),
                          NumberOf(arguments[2]), NumberOf(arguments[3])),
              "crop");
      break;
    case Operation::kRotate:
      Replace(pass, RotatePicture(bitmap, AngleOf(arguments[0])), "rotate");
      NoteTurn(pass.changes, AngleOf(arguments[0]));
      break;
    case Operation::kFlipHorizontally:
      Flipped(pass, FlipPictureHorizontally(bitmap));
      break;
    case Operation::kFlipVertically:
      Flipped(pass, FlipPictureVertically(bitmap));
      break;
    case Operation::kOutput: pass.output = OutputFor(arguments[0], pass.input, pass.several); break;
    case Operation::kQuality:
      pass.quality = NumberOf(arguments[0]);
      break;
    case Operation::kWidth:
    case Operation::kHeight:
    case Operation::kSize: {
      auto [width, height] = ResizeOf(option, arguments);
      Replace(pass, ResizePicture(bitmap, width, height), "resize");
      break;
    }
    case Operation::kLossless:  // a lossless run never gets here
    case Operation::kUsage:     // nor an information command
    case Operation::kHelp:
    case Operation::kVersion:
    case Operation::kDebugLevel: break;
  }
}

// An option before the pictures and its arguments.
struct Step {
  const Option *option;
  char *const *arguments;
};

// True when text holds a digit: a number argument without one (empty, or a
// word such as "abc") is refused, so that an empty variable in a script
// makes no thumbnail of a photo.
bool HasDigit(const char *text) { return strpbrk(text, "0123456789") != nullptr; }

// A command line as the pipeline reads it.
struct CommandLine {
  // The options before the pictures, in order, up to the first word that
  // makes the command line unusable: a word that is no fix option, a number
  // argument without a digit, or an option whose arguments would reach
  // beyond the last word.
  std::vector<Step> steps;
  // No such word stands before the pictures.
  bool complete = false;
  // The picture words, as written.
  std::vector<const char *> pictures;
};

// Reads the options from left to right. The first word that does not begin
// with "-" and is not an option's argument starts the list of pictures,
// which runs to the end. Without one, the last word is the one picture,
// whatever it is (an option's arguments may reach it, which then read it),
// as on a command line of one picture; so it is on an unusable one, whose
// last word is loaded before the command line is refused.
CommandLine ReadCommandLine(int count, char **args) {
  CommandLine line;
  int last = count - 1;
  int index = 1;
  while (index < last) {
    const char *word = args[index];
    const Option *option = FindOption(word);
    if (word[0] != '-' && option == nullptr) {
      // A word beginning with "-" among several pictures is an option
      // written after them, or no option at all: refused, as the last word
      // of a command line that can't be used.
      bool dashed = std::any_of(args + index + 1, args + count,
                                [](const char *picture) { return picture[0] == '-'; });
      if (dashed) break;
      line.complete = true;
      line.pictures.assign(args + index, args + count);
      return line;
    }
    if (option == nullptr || IsInformation(*option) || index + option->argument_count > last) {
      break;
    }
    char *const *arguments = args + index + 1;
    bool numbers_given = true;
    for (int i = 0; i < option->argument_count && option->numbers; i++) {
      numbers_given = numbers_given && HasDigit(arguments[i]);
    }
    if (!numbers_given) break;
    line.steps.push_back({option, arguments});
    index += 1 + option->argument_count;
  }
  line.complete = index >= last;
  line.pictures.push_back(args[last]);
  return line;
}

// True when "-lossless" stands among the steps.
bool IsLossless(const std::vector<Step> &steps) {
  for (const Step &step : steps) {
    if (step.option->operation == Operation::kLossless) return true;
  }
  return false;
}

// The least sides of the loaded picture that the first resize needs, when
// everything before it commutes with scaling the picture (quarter turns,
// flips, the output's settings): the load may then deliver it reduced.
// kWholePicture when a crop or any other rotation comes first, or when
// nothing is resized.
PictureSides LeastSidesToLoad(const std::vector<Step> &steps) {
  bool sideways = false;
  for (const Step &step : steps) {
    char *const *arguments = step.arguments;
    PictureSides least;
    switch (step.option->operation) {
      case Operation::kRotate: {
        int turns = QuarterTurnsOf(AngleOf(arguments[0]));
        if (turns < 0) return kWholePicture;
        sideways = sideways != (turns % 2 == 1);
        continue;
      }
      case Operation::kFlipHorizontally:
      case Operation::kFlipVertically:
      case Operation::kOutput:
      case Operation::kQuality:
        continue;
      case Operation::kWidth:
      case Operation::kHeight:
      case Operation::kSize: {
        auto [width, height] = ResizeOf(*step.option, arguments);
        least = LeastSidesToResize(width, height);
        break;
      }
      case Operation::kCrop:
      case Operation::kLossless:
      case Operation::kUsage:
      case Operation::kHelp:
      case Operation::kVersion:
      case Operation::kDebugLevel: return kWholePicture;
    }
    return sideways ? PictureSides{least.height, least.width} : least;
  }
  return kWholePicture;
}

// A quarter turn followed by a resize, made as the resize of the picture
// as it lies and the turn of the smaller result, where ResizesBeforeTurning
// allows it: the result has the sides of the other order, and its pixels
// lie within one level of it. False, with nothing done, where it does not.
bool ResizedBeforeTurning(const Step &turn, const Step &resize, Pass &pass) {
  if (pass.jpeg != nullptr || turn.option->operation != Operation::kRotate ||
      !IsResize(*resize.option)) {
    return false;
  }
  double angle = AngleOf(turn.arguments[0]);
  int turns = QuarterTurnsOf(angle);
  FIBITMAP *bitmap = pass.picture.get();
  if (turns <= 0 || !ResizesBeforeTurning(bitmap)) return false;
  bool sideways = turns % 2 == 1;
  PictureSides turned = SidesOf(bitmap);
  if (sideways) std::swap(turned.width, turned.height);
  auto [resize_width, resize_height] = ResizeOf(*resize.option, resize.arguments);
  PictureSides sides = ResizedSides(turned, resize_width, resize_height);
  // A side of no pixels, or beyond an int: the resize fails either way.
  if (sides.width <= 0 || sides.height <= 0 || sides.width > INT_MAX || sides.height > INT_MAX) {
    return false;
  }
  if (sideways) std::swap(sides.width, sides.height);
  Replace(pass,
          ResizePicture(bitmap, static_cast<int>(sides.width), static_cast<int>(sides.height)),
          "resize");
  Replace(pass, RotatePicture(pass.picture.get(), angle), "rotate");
  NoteTurn(pass.changes, angle);
  return true;
}

// Loads pass.input and applies the steps to it in order. The picture is
// loaded before any option is applied (a load that fails says so whatever
// the options are), and whole when the command line is refused, which saves
// nothing.
void LoadAndApply(const CommandLine &line, Pass &pass) {
  const std::vector<Step> &steps = line.steps;
  if (IsLossless(steps)) {
    pass.jpeg.reset(OpenLosslessJpeg(pass.input));
  } else {
    pass.picture.reset(LoadPicture(pass.input, pass.changes,
                                   line.complete ? LeastSidesToLoad(steps) : kWholePicture));
  }
  for (size_t index = 0; index < steps.size(); index++) {
    if (index + 1 < steps.size() && ResizedBeforeTurning(steps[index], steps[index + 1], pass)) {
      index++;
      continue;
    }
    Apply(*steps[index].option, steps[index].arguments, pass);
  }
}

// The picture that the run on picture saves over: the last "-o"'s, else
// the picture itself.
std::string OutputOf(const CommandLine &line, const Pass &pass) {
  std::string output = pass.input;
  for (const Step &step : line.steps) {
    if (step.option->operation == Operation::kOutput) {
      output = OutputFor(step.arguments[0], pass.input, pass.several);
    }
  }
  return output;
}

// Holds the picture that the run saves over from its load to its save, so
// that a second run on it waits for this one and works on its result; a
// run that waits longer than the lock wait ends with a message, the picture
// as the other run leaves it.
struct PictureLock {
  explicit PictureLock(const char *path) {
    if (PlatLockFile(path, &lock) != 0) {
      Fatal("Couldn't save output file: %s - another Tarnex is still working on it", path);
    }
  }
  ~PictureLock() { PlatUnlockFile(lock); }
  PictureLock(const PictureLock &) = delete;
  PictureLock &operator=(const PictureLock &) = delete;
  PlatFileLock *lock = nullptr;
};

// The work on one picture of a command line that can be used: loads it,
// applies the options and saves it. A failure is a fatal error, which ends
// the run, or, while a trap is set (FixPictures), comes back through it.
void FixOnePicture(const CommandLine &line, const char *picture, bool several) {
  Pass pass{picture, nullptr, picture, kDefaultQuality, {}, nullptr, several};
  PictureLock lock(OutputOf(line, pass).c_str());
  LoadAndApply(line, pass);
  bool saved = pass.jpeg != nullptr ? SaveLosslessJpeg(pass.jpeg.get(), pass.output.c_str())
                                    : SavePicture(pass.picture.get(), pass.output.c_str(),
                                                  pass.quality, pass.changes);
  if (!saved) RefuseOutput(pass.output.c_str());
}

// A picture's fatal error while FixPictures works through several.
struct PictureFailure {
  std::string text;
};

[[noreturn]] void ThrowPictureFailure(const char *text) { throw PictureFailure{text}; }

// Several pictures, one after another: one's failure does not stop the
// rest. Returns the exit status; the failures are told in one box at the
// end, each with its picture's name.
int FixPictures(const CommandLine &line, const std::vector<std::string> &pictures) {
  std::string failures;
  size_t failed = 0;
  FatalTrap outer = SetFatalTrap(ThrowPictureFailure);
  for (const std::string &picture : pictures) {
    std::string failure;
    try {
      FixOnePicture(line, picture.c_str(), true);
    } catch (const PictureFailure &caught) {
      failure = caught.text;
    }
    if (failure.empty()) continue;
    failed++;
    failures += picture + ": " + failure + "\n";
  }
  SetFatalTrap(outer);
  if (failed == 0) return 0;
  std::string message = "Couldn't fix " + std::to_string(failed) + " of " +
                        std::to_string(pictures.size()) + " pictures:\n" + failures;
  FatalMessage(message.c_str());
}

// The pictures that the picture words name: a word with a wildcard that
// names no file stands for the files it matches. A pattern that matches
// none ends the run before anything is written.
std::vector<std::string> PicturesOf(const CommandLine &line) {
  std::vector<std::string> pictures;
  for (const char *word : line.pictures) {
    if (!IsPicturePattern(word)) {
      pictures.push_back(word);
      continue;
    }
    std::vector<std::string> matches = ExpandPicturePattern(word);
    if (matches.empty()) Fatal("No picture matches %s", word);
    pictures.insert(pictures.end(), matches.begin(), matches.end());
  }
  return pictures;
}

// With several pictures, "-o" must name a folder or a pattern: one file for
// them all is refused before anything is written.
void CheckOutputsFor(const CommandLine &line, size_t pictures) {
  if (pictures < 2) return;
  for (const Step &step : line.steps) {
    const char *word = step.arguments[0];
    if (step.option->operation == Operation::kOutput &&
        OutputKindOf(word, true) == OutputKind::kFile) {
      Fatal(
          "-o %s names one file, for %lld pictures: name a folder, or a pattern with * "
          "for each picture's name",
          word, static_cast<long long>(pictures));
    }
  }
}

}  // namespace

void ShowUsage(void) { ShowMessage(UsageText()); }

void RefuseCommandLine(void) { ShowRefusal(UsageText()); }

int FixPicture(int count, char **args, long long memory_limit) {
  if (count <= 1) {
    RefuseCommandLine();
    return 1;
  }
  LimitProcessMemory(memory_limit);
  CommandLine line = ReadCommandLine(count, args);
  // An option's arguments may reach the last word, which they then read, but
  // never beyond it: a command line that ends inside an option's arguments
  // is refused like an unknown word. Its picture is loaded first all the
  // same, and nothing is saved.
  if (!line.complete) {
    Pass pass{line.pictures[0], nullptr, line.pictures[0], kDefaultQuality, {}, nullptr, false};
    LoadAndApply(line, pass);
    RefuseCommandLine();
    return 1;
  }
  std::vector<std::string> pictures = PicturesOf(line);
  CheckOutputsFor(line, pictures.size());
  if (pictures.size() > 1) return FixPictures(line, pictures);
  FixOnePicture(line, pictures[0].c_str(), false);
  return 0;
}
