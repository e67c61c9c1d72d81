// The fix pipeline: load the last argument, apply the options before it from
// left to right, save.
#include <climits>
#include <cstdlib>
#include <memory>

#include "cmdline.h"
#include "lossless.h"
#include "messages.h"
#include "picture.h"
#include "picturelimits.h"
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
      Replace(pass, ResizePicture(bitmap, NumberOf(arguments[0]), 0), "resize");
      break;
    case Operation::kHeight:
      Replace(pass, ResizePicture(bitmap, 0, NumberOf(arguments[0])), "resize");
      break;
    case Operation::kSize:
      Replace(pass,
              ResizePicture(bitmap, NumberOf(arguments[0]),
                            NumberOf(arguments[1])),
              "resize");
      break;
    case Operation::kLossless:  // a lossless run never gets here
      break;
  }
}

// True when "-lossless" stands among the options, as the option walk below
// meets them: not as another option's argument, not after a word that is no
// option.
bool IsLossless(int last, char **args) {
  for (int index = 1; index < last;) {
    const Option *option = FindOption(args[index]);
    if (option == nullptr || index + option->argument_count > last) return false;
    if (option->operation == Operation::kLossless) return true;
    index += 1 + option->argument_count;
  }
  return false;
}

}  // namespace

void ShowUsage(void) { ShowMessage(kUsageText); }

int FixPicture(int count, char **args, long long memory_limit) {
  if (count <= 1) {
    ShowUsage();
    return 1;
  }
  LimitProcessMemory(memory_limit);
  // The last word is the input, whatever the words before it are, and it is
  // loaded before any option is looked at.
  int last = count - 1;
  const char *input = args[last];
  Pass pass{input, nullptr, input, kDefaultQuality, {}, nullptr};
  if (IsLossless(last, args)) {
    pass.jpeg.reset(OpenLosslessJpeg(input));
  } else {
    pass.picture.reset(LoadPicture(input, pass.changes));
  }
  for (int index = 1; index < last;) {
    const Option *option = FindOption(args[index]);
    // An option's arguments may reach the input path, which they then read,
    // but never beyond it: a command line that ends inside an option's
    // arguments is refused like an unknown word, with nothing saved.
    if (option == nullptr || index + option->argument_count > last) {
      ShowUsage();
      return 1;
    }
    Apply(*option, args + index + 1, pass);
    index += 1 + option->argument_count;
  }
  bool saved = pass.jpeg != nullptr
                   ? SaveLosslessJpeg(pass.jpeg.get(), pass.output)
                   : SavePicture(pass.picture.get(), pass.output, pass.quality, pass.changes);
  if (!saved) {
    Fatal("Couldn't save output file: %s", pass.output);
  }
  return 0;
}
