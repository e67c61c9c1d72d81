// The REGEDIT4 text of one hive, parsed and written in memory.
#include "regstore.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "ascii.h"

namespace {

constexpr std::string_view kHeader = "REGEDIT4";
// What is left of a hex list continued on the next line, once the lines
// are joined: the "\" and the line feed.
constexpr std::string_view kContinuation = "\\\n";

bool SameNoCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, {}, FoldAscii, FoldAscii);
}

// Bytes that a line of the file cannot hold as they are. The parser refuses
// them everywhere, so names and "..." strings never contain them.
bool IsPlainText(std::string_view text) {
  return text.find_first_of(std::string_view("\0\r\n", 3)) == text.npos;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         SameNoCase(text.substr(0, prefix.size()), prefix);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads 1 to max_digits hex digits from the front of text.
bool TakeHexNumber(std::string_view &text, size_t max_digits, uint32_t *number) {
  size_t count = 0;
  uint32_t value = 0;
  while (count < text.size() && HexDigit(text[count]) >= 0) {
    if (++count > max_digits) return false;
    value = value * 16 + uint32_t(HexDigit(text[count - 1]));
  }
  if (count == 0) return false;
  text.remove_prefix(count);
  *number = value;
  return true;
}

bool TakePrefix(std::string_view &text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// A double-quoted text at the front of text, with \\ and \" unescaped.
bool TakeQuoted(std::string_view &text, std::string *out) {
  if (!TakePrefix(text, "\"")) return false;
  out->clear();
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (c == '"') {
      text.remove_prefix(i + 1);
      return true;
    }
    if (c == '\\') {
      if (++i == text.size() || (text[i] != '\\' && text[i] != '"')) return false;
      c = text[i];
    }
    *out += c;
  }
  return false;  // no closing quote
}

// Two-digit hex bytes separated by single commas, to the end of the line.
// After a comma the list may go on on the next line, as regedit writes it:
// "\" ends the line and blanks begin the next one.
bool ParseHexBytes(std::string_view text, std::string *out) {
  out->clear();
  while (!text.empty()) {
    if (!out->empty()) {
      if (!TakePrefix(text, ",")) return false;
      if (TakePrefix(text, kContinuation)) {
        text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
      }
    }
    if (text.size() < 2 || HexDigit(text[0]) < 0 || HexDigit(text[1]) < 0) {
      return false;
    }
    *out += char(HexDigit(text[0]) * 16 + HexDigit(text[1]));
    text.remove_prefix(2);
  }
  return true;
}

bool ParseData(std::string_view text, RegValue *value) {
  if (text.starts_with('"')) {
    if (!TakeQuoted(text, &value->data) || !text.empty()) return false;
    value->data += '\0';
    value->type = kRegSz;
    return true;
  }
  uint32_t number;
  if (TakePrefix(text, "dword:")) {
    if (text.size() != 8 || !TakeHexNumber(text, 8, &number) || !text.empty()) {
      return false;
    }
    value->type = kRegDword;
    value->data.clear();
    for (int shift = 0; shift < 32; shift += 8) value->data += char(number >> shift);
    return true;
  }
  if (TakePrefix(text, "hex:")) {
    value->type = kRegBinary;
  } else if (TakePrefix(text, "hex(") && TakeHexNumber(text, 8, &number) &&
             TakePrefix(text, "):")) {
    value->type = number;
  } else {
    return false;
  }
  return ParseHexBytes(text, &value->data);
}

// The folded form of a name or key path, as the parser tells repeats apart.
std::string Folded(std::string_view text) {
  std::string folded(text);
  std::ranges::transform(folded, folded.begin(), FoldAscii);
  return folded;
}

// names holds the folded names the key has so far: a set, so that a store
// of many values is not read in quadratic time.
bool ParseValueLine(std::string_view line, RegKey *key,
                    std::unordered_set<std::string> &names) {
  RegValue value;
  // The default value is written "@" only; a quoted name holds something.
  if (!TakePrefix(line, "@") &&
      (!TakeQuoted(line, &value.name) || value.name.empty())) {
    return false;
  }
  if (!TakePrefix(line, "=") || !ParseData(line, &value)) return false;
  if (!names.insert(Folded(value.name)).second) return false;
  key->values.push_back(std::move(value));
  return true;
}

// The key path below the hive from "[HIVE]" or "[HIVE\part\...]".
bool ParseKeyLine(std::string_view line, PlatRegRoot hive, std::string *path) {
  if (!TakePrefix(line, "[") || !line.ends_with(']')) return false;
  line.remove_suffix(1);
  std::string_view hive_name = RegHiveName(hive);
  if (!StartsWithNoCase(line, hive_name)) return false;
  line.remove_prefix(hive_name.size());
  if (line.empty()) {
    path->clear();
    return true;
  }
  if (!TakePrefix(line, "\\") || line.empty() || line.starts_with('\\') ||
      line.ends_with('\\') || line.find("\\\\") != line.npos) {
    return false;  // every part of the path holds something
  }
  *path = line;
  return true;
}

void AppendQuoted(std::string &out, std::string_view text) {
  out += '"';
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
}

void AppendData(std::string &out, const RegValue &value) {
  std::string_view data = value.data;
  // "..." only gives back a string that ends in its one terminator.
  if (value.type == kRegSz && data.ends_with('\0') &&
      IsPlainText(data.substr(0, data.size() - 1))) {
    AppendQuoted(out, data.substr(0, data.size() - 1));
    return;
  }
  char number[16];
  if (value.type == kRegDword && data.size() == 4) {
    uint32_t dword = 0;
    for (int i = 3; i >= 0; i--) dword = dword << 8 | uint8_t(data[size_t(i)]);
    snprintf(number, sizeof number, "dword:%08x", dword);
    out += number;
    return;
  }
  if (value.type == kRegBinary) {
    out += "hex:";
  } else {
    snprintf(number, sizeof number, "hex(%x):", value.type);
    out += number;
  }
  for (size_t i = 0; i < data.size(); i++) {
    snprintf(number, sizeof number, i == 0 ? "%02x" : ",%02x", uint8_t(data[i]));
    out += number;
  }
}

RegKey *FindListedKey(RegStore &store, std::string_view path) {
  for (RegKey &key : store.keys) {
    if (SameNoCase(key.path, path)) return &key;
  }
  return nullptr;
}

}  // namespace

const char *RegHiveName(PlatRegRoot hive) {
  return hive == kLocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

RegStore FreshRegStore(PlatRegRoot hive) {
  RegStore store{hive, {}};
  if (hive == kCurrentUser) store.keys.push_back({"Environment", {}});
  return store;
}

namespace {

// Takes the next line off text: its line feed, and a carriage return
// before that, removed. A value line ending in ",\" is joined with the lines
// that continue it, kContinuation left between them for ParseHexBytes.
std::string TakeLine(std::string_view &text) {
  std::string line;
  do {
    if (!line.empty()) line += '\n';
    size_t end = std::min(text.find('\n'), text.size());
    std::string_view part = text.substr(0, end);
    if (end < text.size() && part.ends_with('\r')) part.remove_suffix(1);
    text.remove_prefix(std::min(end + 1, text.size()));
    line += part;
  } while (line.ends_with(",\\") && !line.starts_with('[') && !text.empty());
  return line;
}

}  // namespace

bool ParseRegStore(std::string_view text, PlatRegRoot hive, RegStore *store) {
  store->hive = hive;
  store->keys.clear();
  // Lines end in LF or CR LF, the last one may have neither; a carriage
  // return anywhere else, and a NUL, are refused.
  if (text.find('\0') != text.npos) return false;
  bool header = true;
  RegKey *key = nullptr;
  std::unordered_set<std::string> key_paths;  // folded, as for the names
  std::unordered_set<std::string> value_names;
  while (!text.empty()) {
    std::string line = TakeLine(text);
    if (line.find('\r') != line.npos) return false;
    if (header) {
      if (line != kHeader) return false;
      header = false;
    } else if (line.empty() || line.starts_with(';')) {
      continue;  // a blank line, or a comment as regedit reads them
    } else if (line.starts_with('[')) {
      std::string path;
      if (!ParseKeyLine(line, hive, &path) ||
          !key_paths.insert(Folded(path)).second) {
        return false;
      }
      store->keys.push_back({std::move(path), {}});
      key = &store->keys.back();
      value_names.clear();
    } else if (key == nullptr || !ParseValueLine(line, key, value_names)) {
      return false;
    }
  }
  return !header;
}

std::string SerializeRegStore(const RegStore &store) {
  std::string out(kHeader);
  out += '\n';
  for (const RegKey &key : store.keys) {
    out += "\n[";
    out += RegHiveName(store.hive);
    if (!key.path.empty()) out += '\\' + key.path;
    out += "]\n";
    for (const RegValue &value : key.values) {
      if (value.name.empty()) {
        out += '@';
      } else {
        AppendQuoted(out, value.name);
      }
      out += '=';
      AppendData(out, value);
      out += '\n';
    }
  }
  return out;
}

RegKey *OpenRegKey(RegStore &store, std::string_view path) {
  if (RegKey *key = FindListedKey(store, path)) return key;
  if (!path.empty()) {
    // A parent of a listed key: its path and a "\" begin the listed one.
    auto is_child = [&](const RegKey &key) {
      return key.path.size() > path.size() && key.path[path.size()] == '\\' &&
             StartsWithNoCase(key.path, path);
    };
    auto child = std::ranges::find_if(store.keys, is_child);
    if (child == store.keys.end()) return nullptr;
    store.keys.push_back({child->path.substr(0, path.size()), {}});
  } else {
    store.keys.push_back({"", {}});  // the hive itself always exists
  }
  return &store.keys.back();
}

const RegValue *FindRegValue(const RegKey &key, std::string_view name) {
  for (const RegValue &value : key.values) {
    if (SameNoCase(value.name, name)) return &value;
  }
  return nullptr;
}

bool SetRegValue(RegKey &key, std::string_view name, uint32_t type,
                 std::string_view data) {
  if (!IsPlainText(name)) return false;
  for (RegValue &value : key.values) {
    if (SameNoCase(value.name, name)) {  // the stored spelling of the name stays
      value.type = type;
      value.data = data;
      return true;
    }
  }
  key.values.push_back({std::string(name), type, std::string(data)});
  return true;
}
