// Splitting "key = value" lines and reading their numbers.
#include "sim/setting_text.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

namespace tvb::sim::setting_text {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The value 0 to 15 of a hex digit in either case, or -1 for anything else so the caller rejects
// the character.
int HexDigit(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Tabs, and bytes of UTF-8 sequences, may stand in free text; other control characters not.
bool HasControlCharacter(std::string_view text) {
  // After the cast to unsigned char, bytes from 0x80 up are above 0x1F and pass; only C0 controls
  // other than tab, and DEL, are flagged.
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7F;
  });
}

}  // namespace

bool ForEachSetting(std::string_view text, const std::function<bool(const Setting&)>& visit,
                    std::string* error) {
  // Counts every physical line, blank and comment lines included, so the numbers in errors match
  // the file's own lines.
  std::size_t line = 0;
  while (!text.empty()) {
    ++line;
    const std::size_t end = text.find('\n');
    std::string_view content = text.substr(0, end);
    // When no newline is left the rest is the last line, which empties text and ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Drops the CR of a CRLF ending before trimming, so "a = 1\r" becomes "a = 1".
    if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
    content = Trim(content);
    // Comments are recognised after trimming, so indented "#" lines are skipped too, and skipped
    // lines are never checked for control characters.
    if (content.empty() || content.front() == '#') continue;
    if (HasControlCharacter(content)) {
      *error = LineError(line, "control character in the line");
      return false;
    }
    // Splits at the first '=', so "name = a=b" has key "name" and value "a=b".
    const std::size_t equals = content.find('=');
    if (equals == std::string_view::npos) {
      *error = LineError(line, "expected \"key = value\"");
      return false;
    }
    const std::string_view key = Trim(content.substr(0, equals));
    const std::string_view value = Trim(content.substr(equals + 1));
    if (key.empty()) {
      *error = LineError(line, "no key before '='");
      return false;
    }
    if (value.empty()) {
      *error = LineError(line, Quoted(key) + " has no value");
      return false;
    }
    // A false from visit stops at once and leaves *error as visit set it.
    if (!visit(Setting{key, value, line})) return false;
  }
  return true;
}

std::string LineError(std::size_t line, const std::string& message) {
  return "line " + std::to_string(line) + ": " + message;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool ParseNumber(std::string_view text, std::uint32_t max, std::uint32_t* value) {
  std::uint64_t result = 0;
  // Hex needs at least one character after "0x"; a bare "0x" is read as decimal and fails at 'x'.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (hex) text.remove_prefix(2);
  if (text.empty()) return false;
  for (const char c : text) {
    const int digit = hex ? HexDigit(c) : (IsDigit(c) ? c - '0' : -1);
    if (digit < 0) return false;
    result = result * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    // Checked after each digit in 64 bits, where a result of at most max times 16 plus 15 cannot
    // wrap; e.g. with max 255, "0x100" fails on reaching 256. Leading zeros are accepted.
    if (result > max) return false;
  }
  *value = static_cast<std::uint32_t>(result);
  return true;
}

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

bool IsRegularFile(const std::filesystem::path& path) {
  std::error_code ignored;
  // The error_code overload returns false instead of throwing when the path cannot be examined.
  return std::filesystem::is_regular_file(path, ignored);
}

bool ReadWholeFile(const std::filesystem::path& path, std::string* text) {
  if (!IsRegularFile(path)) return false;
  // Binary mode keeps CR bytes; ForEachSetting strips them from line ends.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream contents;
  contents << in.rdbuf();
  // *text is written only on success, so on failure the caller's string is left as it was.
  if (in.bad()) return false;
  *text = std::move(contents).str();
  return true;
}

}  // namespace tvb::sim::setting_text
