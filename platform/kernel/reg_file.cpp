// Reading and writing .reg files: a line parser that turns the file into a list of registry
// operations, applied only when the whole file parsed, and a writer that walks a key tree.
#include "platform/kernel/reg_file.h"

#include <cstdio>
#include <vector>

#include "platform/kernel/reg_value.h"
#include "platform/kernel/registry_key.h"

namespace tvb {

namespace {

constexpr std::string_view kVersion5Header = "Windows Registry Editor Version 5.00";
constexpr std::string_view kRegedit4Header = "REGEDIT4";
// Byte-order marks that DecodeText tests at the start of a file.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";
// Written files always use CR LF; SplitLines reads both CR LF and bare LF.
constexpr std::string_view kLineEnd = "\r\n";
// Binary data lines are wrapped once they pass this column, as regedit does.
constexpr std::size_t kWrapColumn = 76;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view TrimLeft(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view TrimRight(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view Trim(std::string_view text) {
  return TrimLeft(TrimRight(text));
}

char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (UpperAscii(text[i]) != UpperAscii(prefix[i])) return false;
  }
  return true;
}

// The path with the root from replaced by to; false when the path is not from or below it.
bool Rebase(std::string_view path, std::string_view from, std::string_view to, std::string* out) {
  // No file root means no rebasing: the path is copied as it is and to is not used.
  if (from.empty()) {
    *out = std::string(path);
    return true;
  }
  if (!StartsWithNoCase(path, from)) return false;
  const std::string_view rest = path.substr(from.size());
  // The match must end at a component boundary: with from "HKLM\Soft", "HKLM\Software" leaves
  // "ware" and is refused, while "HKLM\Soft\X" becomes to + "\X".
  if (!rest.empty() && rest.front() != '\\') return false;
  *out = std::string(to) + std::string(rest);
  return true;
}

// Strings inside hex(...) data of these types are text: UTF-16LE in the registry, 8-bit in
// REGEDIT4 files.
bool IsTextType(RegType type) {
  return type == RegType::kSz || type == RegType::kExpandSz || type == RegType::kMultiSz;
}

// 1 to max_digits hex digits, nothing else.
bool ParseHexNumber(std::string_view text, std::size_t max_digits, std::uint32_t* value) {
  if (text.empty() || text.size() > max_digits) return false;
  std::uint32_t result = 0;
  for (const char c : text) {
    const char upper = UpperAscii(c);
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (upper >= 'A' && upper <= 'F') {
      digit = static_cast<std::uint32_t>(upper - 'A' + 10);
    } else {
      return false;
    }
    // Each digit shifts in four bits; "1A" gives 0x1A, 26. A limit of 8 digits keeps the result
    // within 32 bits.
    result = result << 4 | digit;
  }
  *value = result;
  return true;
}

enum class OperationKind { kCreateKey, kDeleteKey, kSetValue, kDeleteValue };

// line is 1-based and is kept so that a failure during Apply names the line that produced the
// operation; path is the key open at that line.
struct Operation {
  std::size_t line;
  OperationKind kind;
  std::string path;
  std::string name;
  RegType type = RegType::kNone;
  std::vector<std::uint8_t> data;
};

// Parses the lines of one file into operations; stops at the first error.
class RegFileParser {
 public:
  RegFileParser(std::vector<std::string_view> lines, const RegRebase& rebase)
      : lines_(std::move(lines)), rebase_(rebase) {}

  // Only collects operations; the registry is untouched here, so a syntax error anywhere leaves it
  // unchanged.
  bool Parse(std::vector<Operation>* operations) {
    operations_ = operations;
    if (!ParseHeader()) return false;
    for (index_ = 1; index_ < lines_.size(); ++index_) {
      const std::string_view text = Trim(lines_[index_]);
      // Blank lines and lines whose first non-blank character is ';' are skipped.
      if (text.empty() || text.front() == ';') continue;
      const bool parsed = text.front() == '[' ? ParseKeyLine(text) : ParseValueLine(text);
      if (!parsed) return false;
    }
    return true;
  }

  const std::string& error() const { return error_; }

 private:
  bool Fail(const std::string& message) {
    // index_ is 0-based, so 1 is added for the message.
    error_ = "line " + std::to_string(index_ + 1) + ": " + message;
    return false;
  }

  void Add(OperationKind kind, std::string name = {}, RegType type = RegType::kNone,
           std::vector<std::uint8_t> data = {}) {
    operations_->push_back(
        Operation{index_ + 1, kind, current_key_, std::move(name), type, std::move(data)});
  }

  bool ParseHeader() {
    index_ = 0;
    // An empty file yields an empty header and fails; only trailing blanks are trimmed, and the
    // match is exact, case included.
    const std::string_view header = lines_.empty() ? std::string_view() : TrimRight(lines_[0]);
    if (header == kVersion5Header) {
      format_ = RegFileFormat::kVersion5;
    } else if (header == kRegedit4Header) {
      format_ = RegFileFormat::kRegedit4;
    } else {
      return Fail("not a registry file: the first line must be \"" + std::string(kVersion5Header) +
                  "\" or \"" + std::string(kRegedit4Header) + "\"");
    }
    return true;
  }

  // "[path]" opens (and creates) a key, "[-path]" deletes one with its subkeys.
  bool ParseKeyLine(std::string_view text) {
    const std::size_t close = text.rfind(']');
    // The last ']' must be the final character: "[a]b" fails, and so does "[" alone, where rfind
    // finds no ']'.
    if (close != text.size() - 1) return Fail("expected ']' at the end of the key line");
    std::string_view inner = text.substr(1, close - 1);
    const bool remove = !inner.empty() && inner.front() == '-';
    if (remove) inner.remove_prefix(1);

    std::string rebased;
    // Rebasing comes before normalization, so file_root is compared with the key exactly as
    // written in the file.
    if (!Rebase(inner, rebase_.file_root, rebase_.registry_root, &rebased)) {
      return Fail("key \"" + std::string(inner) + "\" is outside \"" + rebase_.file_root + "\"");
    }
    std::string normalized;
    const NTSTATUS status = Registry::NormalizePath(rebased, &normalized);
    if (status == STATUS_OBJECT_PATH_NOT_FOUND) {
      return Fail("unknown root key in \"" + std::string(inner) + "\"");
    }
    if (!NT_SUCCESS(status)) return Fail("invalid key name \"" + std::string(inner) + "\"");
    // A normalized path without a backslash is a root key alone.
    if (remove && normalized.find('\\') == std::string::npos) {
      return Fail("a root key cannot be deleted");
    }

    current_key_ = std::move(normalized);
    Add(remove ? OperationKind::kDeleteKey : OperationKind::kCreateKey);
    // Values after a deleted key have no key to go to.
    if (remove) current_key_.clear();
    return true;
  }

  // name=data, where name is @ (the default value) or a quoted string.
  bool ParseValueLine(std::string_view text) {
    // Also true after a "[-path]" line, which clears the current key.
    if (current_key_.empty()) return Fail("value outside a key");
    std::string name;
    // The default value keeps an empty name, which the writer prints back as "@=".
    if (text.front() == '@') {
      text.remove_prefix(1);
    } else if (text.front() == '"') {
      if (!ParseQuoted(&text, &name)) return false;
    } else {
      return Fail("expected a key in [...] or a value name");
    }
    text = TrimLeft(text);
    if (text.empty() || text.front() != '=') return Fail("expected '=' after the value name");
    text = TrimLeft(text.substr(1));

    // "name=-" deletes the value instead of setting it.
    if (text == "-") {
      Add(OperationKind::kDeleteValue, std::move(name));
      return true;
    }
    RegType type = RegType::kNone;
    std::vector<std::uint8_t> data;
    if (!ParseData(text, &type, &data)) return false;
    Add(OperationKind::kSetValue, std::move(name), type, std::move(data));
    return true;
  }

  bool ParseData(std::string_view text, RegType* type, std::vector<std::uint8_t>* data) {
    if (!text.empty() && text.front() == '"') {
      std::string value;
      if (!ParseQuoted(&text, &value)) return false;
      // ParseQuoted trims blanks after the closing quote, so anything left over is extra text.
      if (!text.empty()) return Fail("unexpected text after the string");
      *type = RegType::kSz;
      *data = StringData(value);
      return true;
    }
    if (StartsWithNoCase(text, "dword:")) {
      std::uint32_t value = 0;
      // substr(6) skips "dword:"; "dword:0000002a" gives 42, and 9 or more digits are refused.
      if (!ParseHexNumber(text.substr(6), 8, &value)) {
        return Fail("dword: needs 1 to 8 hex digits");
      }
      *type = RegType::kDword;
      *data = DwordData(value);
      return true;
    }
    // The prefix test ignores case; what follows "hex" must be "(type)" or ':'.
    if (StartsWithNoCase(text, "hex")) return ParseHex(text.substr(3), type, data);
    return Fail("unknown value data \"" + std::string(text) + "\"");
  }

  // After "hex": an optional "(type)", then ':' and a comma-separated byte list.
  bool ParseHex(std::string_view text, RegType* type, std::vector<std::uint8_t>* data) {
    *type = RegType::kBinary;
    if (!text.empty() && text.front() == '(') {
      const std::size_t close = text.find(')');
      std::uint32_t code = 0;
      // Any 32-bit code is taken as the type: "hex(7):" gives type 7. "hex():" fails since the
      // digits are empty.
      if (close == std::string_view::npos || !ParseHexNumber(text.substr(1, close - 1), 8, &code)) {
        return Fail("hex(...) needs a type of 1 to 8 hex digits");
      }
      *type = static_cast<RegType>(code);
      text.remove_prefix(close + 1);
    }
    if (text.empty() || text.front() != ':') return Fail("expected ':' after hex");
    if (!ParseByteList(text.substr(1), data)) return false;
    // The conversion runs after the whole byte list, continuation lines included, has been read.
    if (format_ == RegFileFormat::kRegedit4 && IsTextType(*type)) {
      *data = Utf8ToUtf16Le(
          std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    }
    return true;
  }

  // Bytes of one or two hex digits; a trailing backslash continues the list on the next line.
  bool ParseByteList(std::string_view text, std::vector<std::uint8_t>* data) {
    std::string joined;
    text = Trim(text);
    // Each trailing backslash is dropped and the next line joined on; index_ moves with it so
    // later errors and operations name the right line.
    while (!text.empty() && text.back() == '\\') {
      joined += text.substr(0, text.size() - 1);
      if (++index_ == lines_.size()) {
        // index_ goes back to the last line that exists so the message names a real line.
        --index_;
        return Fail("the data continues past the end of the file");
      }
      text = Trim(lines_[index_]);
    }
    joined += text;

    std::vector<std::string_view> items;
    std::string_view rest = Trim(joined);
    while (!rest.empty()) {
      const std::size_t comma = rest.find(',');
      items.push_back(Trim(rest.substr(0, comma)));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
      // A comma at the end adds an empty item: "01,02," gives "01", "02" and "".
      if (rest.empty()) items.emplace_back();
    }
    // Regedit leaves a comma before each line break, so one may also end the list.
    if (items.size() > 1 && items.back().empty()) items.pop_back();
    for (const std::string_view item : items) {
      std::uint32_t byte = 0;
      if (!ParseHexNumber(item, 2, &byte)) {
        return Fail("bad byte \"" + std::string(item) + "\" in hex data");
      }
      data->push_back(static_cast<std::uint8_t>(byte));
    }
    return true;
  }

  // A quoted string at the front of *text, with \\ and \" as the only escapes; *text is left
  // after the closing quote.
  bool ParseQuoted(std::string_view* text, std::string* out) {
    out->clear();
    // Starts at 1 to skip the opening quote, which every caller has checked.
    for (std::size_t i = 1; i < text->size(); ++i) {
      const char c = (*text)[i];
      if (c == '"') {
        *text = TrimLeft(text->substr(i + 1));
        return true;
      }
      if (c != '\\') {
        out->push_back(c);
        continue;
      }
      // A backslash at the end of the text or before any other character is refused.
      if (i + 1 == text->size() || ((*text)[i + 1] != '\\' && (*text)[i + 1] != '"')) {
        return Fail("unknown escape in a quoted string (only \\\\ and \\\" are allowed)");
      }
      out->push_back((*text)[++i]);
    }
    // A quoted string never spans lines, so the end of the line ends it.
    return Fail("quoted string without closing quote");
  }

  // Views into the decoded text that ImportRegFile owns; that text must outlive the parser.
  std::vector<std::string_view> lines_;
  // A reference to the caller's RegRebase, which must outlive the parser.
  const RegRebase& rebase_;
  std::vector<Operation>* operations_ = nullptr;
  std::size_t index_ = 0;  // current line, 0-based
  RegFileFormat format_ = RegFileFormat::kVersion5;
  std::string current_key_;  // normalized; empty before the first key and after a deletion
  std::string error_;
};

// The file as UTF-8 text without byte-order mark; false for UTF-16 big-endian.
bool DecodeText(std::string_view file, std::string* text) {
  // Big-endian UTF-16 is refused before any parsing.
  if (file.starts_with(kUtf16BeBom)) return false;
  if (file.starts_with(kUtf16LeBom)) {
    file.remove_prefix(kUtf16LeBom.size());
    *text =
        Utf16LeToUtf8(std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()));
    return true;
  }
  // Without a mark, the file is taken as it stands.
  if (file.starts_with(kUtf8Bom)) file.remove_prefix(kUtf8Bom.size());
  *text = std::string(file);
  return true;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    // Splits on LF and drops one CR before it: "a\r\nb\r\n" gives "a" and "b", and no empty line
    // after the last newline.
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Deleting a key or value that is not there counts as success; create and set errors are returned
// as they are.
NTSTATUS Apply(const Operation& operation, Registry& registry) {
  NTSTATUS status = STATUS_SUCCESS;
  switch (operation.kind) {
    case OperationKind::kCreateKey:
      return registry.CreateKey(operation.path, nullptr);
    case OperationKind::kDeleteKey:
      status = registry.DeleteKey(operation.path);
      break;
    case OperationKind::kSetValue:
      return registry.SetValue(operation.path, operation.name, operation.type, operation.data);
    case OperationKind::kDeleteValue:
      status = registry.DeleteValue(operation.path, operation.name);
      break;
  }
  return status == STATUS_OBJECT_NAME_NOT_FOUND ? STATUS_SUCCESS : status;
}

// The mirror of ParseQuoted: only backslash and double quote are escaped, so a\b is written
// "a\\b".
std::string Quote(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '\\' || c == '"') quoted.push_back('\\');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

// Writes the keys of one export.
class RegFileWriter {
 public:
  RegFileWriter(Registry& registry, RegFileFormat format, std::string registry_root,
                std::string_view file_root, std::string* out)
      : registry_(registry),
        format_(format),
        registry_root_(std::move(registry_root)),
        file_root_(file_root),
        out_(*out) {}

  void WriteHeader() {
    // The header is followed by a blank line.
    out_ = format_ == RegFileFormat::kVersion5 ? kVersion5Header : kRegedit4Header;
    out_ += kLineEnd;
    out_ += kLineEnd;
  }

  // The key block, then the blocks of its subkeys, depth first.
  NTSTATUS WriteKey(const std::string& path) {
    std::string file_path;
    // The path must be the registry root or below it; with an empty root the path is used
    // unchanged.
    if (!Rebase(path, registry_root_, file_root_, &file_path)) return STATUS_INVALID_PARAMETER;
    std::vector<RegValue> values;
    // Values and subkeys are both read before anything is written for this key, so a failure here
    // adds no partial block.
    NTSTATUS status = registry_.EnumerateValues(path, &values);
    if (!NT_SUCCESS(status)) return status;
    std::vector<std::string> subkeys;
    status = registry_.EnumerateSubkeys(path, &subkeys);
    if (!NT_SUCCESS(status)) return status;

    out_ += '[' + file_path + ']';
    out_ += kLineEnd;
    for (const RegValue& value : values) WriteValue(value);
    // A blank line ends each key's block, before its subkeys.
    out_ += kLineEnd;
    for (const std::string& subkey : subkeys) {
      // Recursion goes as deep as the key tree.
      status = WriteKey(path + '\\' + subkey);
      if (!NT_SUCCESS(status)) return status;
    }
    return STATUS_SUCCESS;
  }

 private:
  void WriteValue(const RegValue& value) {
    std::string line = value.name.empty() ? "@=" : Quote(value.name) + '=';
    if (value.type == RegType::kDword && value.data.size() == 4) {
      char digits[16];
      std::uint32_t number = 0;
      // Little-endian: bytes 2a 00 00 00 give 0x0000002a and "dword:0000002a"; a DWORD of any
      // other length falls through to hex(4).
      for (std::size_t i = 4; i-- > 0;) number = number << 8 | value.data[i];
      std::snprintf(digits, sizeof digits, "dword:%08x", number);
      line += digits;
    } else if (value.type == RegType::kSz && IsCanonicalStringData(value.data) &&
               StringFromData(value.data).find_first_of("\r\n") == std::string::npos) {
      line += Quote(StringFromData(value.data));
    } else {
      AppendHex(value, &line);
    }
    out_ += line;
    out_ += kLineEnd;
  }

  void AppendHex(const RegValue& value, std::string* line) const {
    std::vector<std::uint8_t> bytes = value.data;
    // The reverse of the import conversion, so a REGEDIT4 file holds 8-bit text in its hex data.
    if (format_ == RegFileFormat::kRegedit4 && IsTextType(value.type)) {
      const std::string text = Utf16LeToUtf8(value.data);
      bytes.assign(text.begin(), text.end());
    }
    char piece[24];
    if (value.type == RegType::kBinary) {
      *line += "hex:";
    } else {
      // The type prints in lowercase hex without leading zeros: type 7 gives "hex(7):".
      std::snprintf(piece, sizeof piece, "hex(%x):", static_cast<unsigned>(value.type));
      *line += piece;
    }
    // Counts from the end of the "name=hex...:" prefix already on the line.
    std::size_t column = line->size();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      std::snprintf(piece, sizeof piece, "%02x", static_cast<unsigned>(bytes[i]));
      *line += piece;
      column += 2;
      // No comma after the last byte.
      if (i + 1 == bytes.size()) break;
      *line += ',';
      ++column;
      // Each byte adds three columns with its comma; past column 76 the line breaks after the
      // comma and the next starts with two spaces, which ParseByteList trims and joins.
      if (column > kWrapColumn) {
        *line += "\\\r\n  ";
        column = 2;
      }
    }
  }

  Registry& registry_;
  RegFileFormat format_;
  std::string registry_root_;
  std::string file_root_;
  std::string& out_;
};

}  // namespace

NTSTATUS ImportRegFile(std::string_view file, Registry& registry, std::string* error,
                       const RegRebase& rebase) {
  std::string text;
  // A big-endian file is refused before anything is parsed.
  if (!DecodeText(file, &text)) {
    *error = "line 1: UTF-16 big-endian files are not supported";
    return STATUS_INVALID_PARAMETER;
  }
  RegFileParser parser(SplitLines(text), rebase);
  std::vector<Operation> operations;
  if (!parser.Parse(&operations)) {
    *error = parser.error();
    return STATUS_INVALID_PARAMETER;
  }
  // Applied in file order; on the first failure the earlier operations stay in the registry.
  for (const Operation& operation : operations) {
    const NTSTATUS status = Apply(operation, registry);
    if (!NT_SUCCESS(status)) {
      *error = "line " + std::to_string(operation.line) + ": " + NtStatusName(status);
      return status;
    }
  }
  // On success the error text is empty.
  error->clear();
  return STATUS_SUCCESS;
}

NTSTATUS ExportRegFile(Registry& registry, std::string_view key_path, RegFileFormat format,
                       std::string* file, const RegRebase& rebase) {
  RegistryKey key;
  // A missing key fails here with the registry's own status; the walk then starts from the path
  // the opened key reports.
  NTSTATUS status = registry.OpenKey(key_path, &key);
  if (!NT_SUCCESS(status)) return status;
  std::string registry_root;
  if (!rebase.registry_root.empty()) {
    // The registry root is normalized, as key paths are on import, so that Rebase compares like
    // forms.
    status = Registry::NormalizePath(rebase.registry_root, &registry_root);
    if (!NT_SUCCESS(status)) return status;
  }
  std::string out;
  RegFileWriter writer(registry, format, std::move(registry_root), rebase.file_root, &out);
  writer.WriteHeader();
  status = writer.WriteKey(key.path());
  if (!NT_SUCCESS(status)) return status;
  *file = std::move(out);
  return STATUS_SUCCESS;
}

}  // namespace tvb
