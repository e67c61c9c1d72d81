// The Linux registry store's parser over any file text. What it accepts it
// writes back in a form it reads again to the same store; a value set in a
// parsed store, whatever its bytes, survives the same round trip.
#include "regstore.h"

#include "fuzz.h"

namespace {

// Serializing, parsing and serializing again gives the same text.
void CheckRoundTrip(const RegStore &store) {
  std::string text = SerializeRegStore(store);
  RegStore again;
  FUZZ_CHECK(ParseRegStore(text, store.hive, &again));
  FUZZ_CHECK(SerializeRegStore(again) == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  PlatRegRoot hive = (data[0] & 1) != 0 ? kLocalMachine : kCurrentUser;
  uint32_t type = data[0] >> 1;  // 0 to 127: every common type and others
  std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
  RegStore store;
  if (!ParseRegStore(text, hive, &store)) return 0;
  CheckRoundTrip(store);

  // The input's own bytes as the data of a value, in a key of the store.
  RegKey *key = OpenRegKey(store, store.keys.empty() ? "" : store.keys[0].path);
  FUZZ_CHECK(key != nullptr);
  if (SetRegValue(*key, "Fuzzed", type, text)) {
    const RegValue *value = FindRegValue(*key, "FUZZED");
    FUZZ_CHECK(value != nullptr && value->data == text && value->type == type);
    CheckRoundTrip(store);
  }
  return 0;
}
