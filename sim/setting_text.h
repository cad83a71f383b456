// The text format of the virtual board's description files (boards, air): one "key = value"
// per line, blank lines and lines starting with '#' skipped, spaces around keys and values
// not counting. The helpers here split the lines and read the values they share; each file
// kind checks its own keys.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace tvb::sim::setting_text {

struct Setting {
  std::string_view key;
  std::string_view value;  // never empty
  std::size_t line;        // counting from 1
};

// Calls `visit` for each setting in order. Stops at a malformed line (control character, no
// '=', no key or no value) with *error "line N: <what is wrong>", or when `visit` returns false
// (it has set *error). True when every line was read.
bool ForEachSetting(std::string_view text, const std::function<bool(const Setting&)>& visit,
                    std::string* error);

// "line N: message".
std::string LineError(std::size_t line, const std::string& message);

std::string_view Trim(std::string_view text);
// Decimal, or hexadecimal after "0x": digits only, no sign, no spaces, at most `max`.
bool ParseNumber(std::string_view text, std::uint32_t max, std::uint32_t* value);
// The text in double quotes.
std::string Quoted(std::string_view text);

bool IsRegularFile(const std::filesystem::path& path);
// The whole file; false when it is not a regular file or cannot be read.
bool ReadWholeFile(const std::filesystem::path& path, std::string* text);

}  // namespace tvb::sim::setting_text
