// The Linux registry store's file format: REGEDIT4 text, parsed and written
// in memory. No I/O here; unix/registry.cpp reads and replaces the files.
//
// One store holds one hive. The text looks like this:
//
//   REGEDIT4
//
//   [HKEY_CURRENT_USER\Environment]
//   "PATH"="C:\\bin;D:\\tools"
//   "Old"=hex(2):25,55,53,45,52,00
//   "Count"=dword:00000003
//   @="the key's default value"
//
// A key line lists one key; its parent keys exist without being listed, as
// they do in the registry. Names and strings escape backslash and double
// quote with a backslash. Data is kept byte for byte: a string is written as
// "..." only when that gives back exactly its bytes, otherwise as hex(1):.
// The parser also reads what regedit writes in this form: lines ending in
// CR LF, ";" comment lines, hex lists continued after a comma with "\" at
// the end of the line and blanks at the start of the next, no line feed
// after the last line. It takes nothing it would have to guess at: a text
// that does not follow these rules to the letter is refused as a whole.
// The store is always written in the form above, with LF line ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform.h"

struct RegValue {
  std::string name;   // "" is the key's default value
  uint32_t type;
  std::string data;   // the raw bytes, terminator included for strings
};

struct RegKey {
  std::string path;   // below the hive, parts joined by "\"; "" is the hive
  std::vector<RegValue> values;
};

struct RegStore {
  PlatRegRoot hive;
  std::vector<RegKey> keys;
};

// "HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE".
const char *RegHiveName(PlatRegRoot hive);

// The store of a hive that has no file yet: the current user's hive holds
// the key Environment, as every Windows profile does.
RegStore FreshRegStore(PlatRegRoot hive);

// Parses a whole file of the given hive into *store. False, with *store
// unspecified, when the text is malformed in any way, names a key of
// another hive, or lists a key or a value twice.
bool ParseRegStore(std::string_view text, PlatRegRoot hive, RegStore *store);

// The store as file text; ParseRegStore gives back the same store.
std::string SerializeRegStore(const RegStore &store);

// Opens an existing key: a listed one, a parent of one, or the hive itself
// (""). Key parts compare without case. A parent that is not listed yet
// is added to the store, so that values can be set in it. NULL when there
// is no such key; keys are never created otherwise.
RegKey *OpenRegKey(RegStore &store, std::string_view path);

// The value of that name (compared without case), or NULL.
const RegValue *FindRegValue(const RegKey &key, std::string_view name);

// Creates or replaces a value, whatever its former type. False when the
// name cannot be stored (it holds a line break).
bool SetRegValue(RegKey &key, std::string_view name, uint32_t type,
                 std::string_view data);
