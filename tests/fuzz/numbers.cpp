// IsNumber and StartsWithNumber over any text, against the number syntax
// written as regular expressions.
#include <regex>

#include "fuzz.h"
#include "text.h"

namespace {

// Spaces (not tabs), a sign, digits with an optional "." and digits (at
// least one digit in all), an optional exponent marker, sign and digits,
// spaces.
const std::regex kNumber(R"(^ *[-+]?([0-9]+\.?[0-9]*|\.[0-9]+)[eE]?[-+]?[0-9]* *$)");
const std::regex kStartsWithNumber(R"(^ *[-+]?[0-9])");

// std::regex matches by recursion: long texts are only run, not compared.
constexpr size_t kLongestCompared = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text = TextOf(data, size);
  int is_number = IsNumber(text.c_str());
  int starts_with_number = StartsWithNumber(text.c_str());
  FUZZ_CHECK(is_number == 0 || is_number == 1);
  FUZZ_CHECK(starts_with_number == 0 || starts_with_number == 1);
  if (text.size() <= kLongestCompared) {
    FUZZ_CHECK(is_number == int(std::regex_search(text, kNumber)));
    FUZZ_CHECK(starts_with_number == int(std::regex_search(text, kStartsWithNumber)));
  }
  return 0;
}
