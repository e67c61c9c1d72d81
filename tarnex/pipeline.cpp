// The fix pipeline: load the last argument, apply the options before it from
// left to right, save.
#include <climits>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "cmdline.h"
#include "lossless.h"
#include "messages.h"
#include "picture.h"
#include "picturelimits.h"
#include "platform.h"
#include "tarnex.h"

namespace {

const char kUsageText[] =
    "Usage:\nTarnex [opt(s)] filename.jpg\n\nopt(s):\n"
    "[-r angle] rotate by angle degrees\n"
    "[-fh] flip horizontally\n"
    "[-fv] flip vertically\n"
    "[-o file] set output to file\n"
    "[-oq num] set output quality (default 75)\n"
    "[-w width] resize to width pixels\n"
    "[-h height] resize to height pixels\n"
    "[-wh width height] resize to width x height pixels\n"
    "\nThis software uses the FreeImage open source image library. See "
    "https://freeimage.sourceforge.io"
    " for details.\nFreeImage is used under the FIPL, version 1.0.\n";

constexpr int kDefaultQuality = 100;

enum class Operation {
  kCrop,
  kRotate,
  kFlipHorizontally,
  kFlipVertically,
  kOutput,
  kQuality,
  kWidth,
  kHeight,
  kSize,
  kLossless,
};

struct Option {
  const char *word;
  int argument_count;
  Operation operation;
};

// Matched whole and without case, first match in this order.
//
// Adding an operation (say "-g", greyscale) touches:
//   - here: a value of Operation, a row of kOptions (its word and how many
//     arguments it takes) and its case in Apply, which hands the result to
//     Replace (which notes the change, so that the save makes the metadata
//     true to it);
//   - picture.h and operations.cpp: the picture operation (GreyscalePicture),
//     pixels only, held to the limits of picturelimits.h before FreeImage
//     allocates anything, with convert.h's conversions where FreeImage's
//     call does not take every type;
//   - here too: its line of the usage text (kUsageText), and the copy of
//     that text in tests/programs/tarnex_startup_test.cpp (kUsage);
//   - Help/index.html: its entry on the help page; README.md: its row of
//     the option table;
//   - tests/programs/tarnex_pipeline_test.cpp: its cases (the result, an
//     argument list that reaches the input, the failures), and
//     tarnex_matrix_test.cpp's kOperations: the picture it gives of every
//     kind of input, into every format.
constexpr Option kOptions[] = {
    {"-c", 4, Operation::kCrop},
    {"-r", 1, Operation::kRotate},
    {"-fh", 0, Operation::kFlipHorizontally},
    {"-fv", 0, Operation::kFlipVertically},
    {"-o", 1, Operation::kOutput},
    {"-oq", 1, Operation::kQuality},
    {"-w", 1, Operation::kWidth},
    {"-h", 1, Operation::kHeight},
    {"-wh", 2, Operation::kSize},
    {"-lossless", 0, Operation::kLossless},
};

const Option *FindOption(const char *word) {
  for (const Option &option : kOptions) {
    if (CompareNoCase(word, option.word) == 0) return &option;
  }
  return nullptr;
}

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
  const char *output;
  int quality;
  // What the operations did, which the save makes the metadata true to.
  PictureChanges changes;
  // Set instead of picture when the run is lossless.
  Jpeg jpeg;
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
    case Operation::kOutput:
      pass.output = arguments[0];
      break;
    case Operation::kLossless:
      break;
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
    case Operation::kOutput:
      pass.output = arguments[0];
      break;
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
      break;
  }
}

// An option before the input and its arguments.
struct Step {
  const Option *option;
  char *const *arguments;
};

// The options before the input, in order, up to a word that is no option or
// an option whose arguments would reach beyond the input; complete is set
// when there is none.
std::vector<Step> StepsOf(int last, char **args, bool *complete) {
  std::vector<Step> steps;
  int index = 1;
  while (index < last) {
    const Option *option = FindOption(args[index]);
    if (option == nullptr || index + option->argument_count > last) break;
    steps.push_back({option, args + index + 1});
    index += 1 + option->argument_count;
  }
  *complete = index >= last;
  return steps;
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
        return kWholePicture;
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

// The picture the run saves over: the last "-o"'s, else the input.
const char *OutputOf(const std::vector<Step> &steps, const char *input) {
  const char *output = input;
  for (const Step &step : steps) {
    if (step.option->operation == Operation::kOutput) output = step.arguments[0];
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

}  // namespace

void ShowUsage(void) { ShowMessage(kUsageText); }

int FixPicture(int count, char **args, long long memory_limit) {
  if (count <= 1) {
    ShowUsage();
    return 1;
  }
  LimitProcessMemory(memory_limit);
  // The last word is the input, whatever the words before it are, and it is
  // loaded before any option is applied: a load that fails says so whatever
  // the options are.
  int last = count - 1;
  const char *input = args[last];
  Pass pass{input, nullptr, input, kDefaultQuality, {}, nullptr};
  bool complete = false;
  std::vector<Step> steps = StepsOf(last, args, &complete);
  PictureLock lock(OutputOf(steps, input));
  if (IsLossless(steps)) {
    pass.jpeg.reset(OpenLosslessJpeg(input));
  } else {
    // A command line that is refused saves nothing: its picture is loaded
    // whole, as it was before anything was known of the options.
    pass.picture.reset(
        LoadPicture(input, pass.changes, complete ? LeastSidesToLoad(steps) : kWholePicture));
  }
  for (size_t index = 0; index < steps.size(); index++) {
    if (index + 1 < steps.size() && ResizedBeforeTurning(steps[index], steps[index + 1], pass)) {
      index++;
      continue;
    }
    Apply(*steps[index].option, steps[index].arguments, pass);
  }
  // An option's arguments may reach the input path, which they then read,
  // but never beyond it: a command line that ends inside an option's
  // arguments is refused like an unknown word, with nothing saved.
  if (!complete) {
    ShowUsage();
    return 1;
  }
  bool saved = pass.jpeg != nullptr
                   ? SaveLosslessJpeg(pass.jpeg.get(), pass.output)
                   : SavePicture(pass.picture.get(), pass.output, pass.quality, pass.changes);
  if (!saved) RefuseOutput(pass.output);
  return 0;
}
