// Tarnex's command line in one table: the information commands, the debug
// level and the fix options. The usage text is made from it, and the tests
// check the usage text and the help page against it. Plain data, so that
// the tests read the very table the program reads.
#pragma once

enum class Operation {
  // Information commands: answered when they are the only word after the
  // program's path.
  kUsage,
  kHelp,
  kVersion,
  // "-dbg=level", taken out of the command line at start-up wherever it
  // stands: a prefix, its value joined to it.
  kDebugLevel,
  // The fix options, applied to each picture from left to right.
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
  // Its arguments are numbers (every fix option's but -o's file).
  bool numbers;
  // Its line of the usage text; empty for another word of a command that
  // has its line already.
  const char *usage;
};

// Matched whole and without case, first match in this order.
//
// Adding an operation (say "-g", greyscale) touches:
//   - here: a value of Operation and a row of kOptions (its word, how many
//     arguments it takes, whether they are numbers, its line of the usage
//     text); the copy of that text in tests/programs/tarnex_startup_test.cpp
//     (kUsage);
//   - pipeline.cpp: its case in Apply, which hands the result to Replace
//     (which notes the change, so that the save makes the metadata true to
//     it);
//   - picture.h and operations.cpp: the picture operation (GreyscalePicture),
//     pixels only, held to the limits of picturelimits.h before FreeImage
//     allocates anything, with convert.h's conversions where FreeImage's
//     call does not take every type;
//   - Help/index.html: its entry on the help page (the start-up test checks
//     that every word of the table has one); README.md: its row of the
//     option table;
//   - tests/programs/tarnex_pipeline_test.cpp: its cases (the result, an
//     argument list that reaches the input, the failures), and
//     tarnex_matrix_test.cpp's kOperations: the picture it gives of every
//     kind of input, into every format.
inline constexpr Option kOptions[] = {
    {"-?", 0, Operation::kUsage, false, "[-?] show this text (also --help or /?)"},
    {"--help", 0, Operation::kUsage, false, ""},
    {"/?", 0, Operation::kUsage, false, ""},
    {"-help", 0, Operation::kHelp, false, "[-help] open the help page"},
    {"-ver", 0, Operation::kVersion, false, "[-ver] show the version (also --version)"},
    {"--version", 0, Operation::kVersion, false, ""},
    {"-dbg=", 0, Operation::kDebugLevel, false,
     "[-dbg=level] log the command line in Tarnex.log in the TEMP folder"},
    {"-c", 4, Operation::kCrop, true,
     "[-c left top width height] crop to width x height pixels from left, top"},
    {"-r", 1, Operation::kRotate, true, "[-r angle] rotate by angle degrees"},
    {"-fh", 0, Operation::kFlipHorizontally, false, "[-fh] flip horizontally"},
    {"-fv", 0, Operation::kFlipVertically, false, "[-fv] flip vertically"},
    {"-o", 1, Operation::kOutput, false, "[-o file] set output to file"},
    {"-oq", 1, Operation::kQuality, true, "[-oq num] set output quality (default 100)"},
    {"-w", 1, Operation::kWidth, true, "[-w width] resize to width pixels"},
    {"-h", 1, Operation::kHeight, true, "[-h height] resize to height pixels"},
    {"-wh", 2, Operation::kSize, true, "[-wh width height] resize to width x height pixels"},
    {"-lossless", 0, Operation::kLossless, false,
     "[-lossless] turn, flip and crop a JPEG without re-encoding it"},
};

// True for the rows that are no fix option: the information commands and
// the debug level.
constexpr bool IsInformation(const Option &option) {
  return option.operation == Operation::kUsage || option.operation == Operation::kHelp ||
         option.operation == Operation::kVersion || option.operation == Operation::kDebugLevel;
}

// The row whose word is word, matched whole and without case; NULL when
// there is none. The debug level's prefix matches only itself.
const Option *FindOption(const char *word);

// The usage text: the head, each row's line in the table's order, the
// fix options first, and the FreeImage notice.
const char *UsageText();
