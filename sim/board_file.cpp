// Reading board files: a strict line parser, file and directory look-up, and the profile import.
#include "sim/board_file.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <map>
#include <system_error>

#include "platform/kernel/clock.h"
#include "platform/kernel/reg_file.h"
#include "sim/board_layouts.h"
#include "sim/setting_text.h"

namespace tvb::sim {
namespace {

namespace fs = std::filesystem;
using setting_text::IsRegularFile;
using setting_text::ParseNumber;
using setting_text::Quoted;
using setting_text::ReadWholeFile;

constexpr std::string_view kBoardExtension = ".board";
constexpr std::string_view kProfileExtension = ".reg";
constexpr std::string_view kAirExtension = ".air";
// Used when a board file gives no tuner_port.
constexpr std::uint32_t kDefaultTunerPort = 2;
constexpr std::size_t kMaxNameLength = 64;
// A string descriptor is at most 255 bytes: 2 bytes of header and UTF-16 characters.
constexpr std::size_t kMaxUsbStringLength = 126;

// How Check validates each key's value before anything is built from it.
enum class ValueKind {
  kName,       // a-z, 0-9 and '-', as in the board's file name
  kNumber16,   // decimal or 0x-hex, 0 to 0xFFFF
  kNumber32,   // decimal or 0x-hex, 0 to 0xFFFFFFFF
  kUsbString,  // printable ASCII, sent in a string descriptor
  kText,       // free text
  kProfile,    // a path ending in ".reg"
  kStandard,   // an analog television standard as the decoder names it: "NTSC-M", "PAL-B/G", ...
  kTunerChip,  // a tuner chip kind: 2, 3, 4 or 6 (pair-table), 5 (shadow-register)
  kTunerPort,  // the I2C port of the tuner or the demodulator: 1 or 2
  kDemodChip,  // a virtual demodulator by digital front-end type: 1 to 6
  kTsInput,    // a transport-stream input of the bridge: 1 or 2
  kYesNo,      // "yes" or "no"
  kAir,        // a path ending in ".air"
  kGpioPin,    // a bridge GPIO pin: 0 to 31
  kPresses,    // a schedule of button presses
};

struct KeyRule {
  std::string_view key;
  ValueKind kind;
  bool required;
};

// Parse also walks this table in order to find missing required keys, so the first missing one in
// this order is the one reported.
constexpr std::array kKeyRules = {
    KeyRule{"name", ValueKind::kName, true},
    KeyRule{"description", ValueKind::kText, false},
    KeyRule{"vendor_id", ValueKind::kNumber16, true},
    KeyRule{"product_id", ValueKind::kNumber16, true},
    KeyRule{"bcd_device", ValueKind::kNumber16, true},
    KeyRule{"manufacturer", ValueKind::kUsbString, false},
    KeyRule{"product", ValueKind::kUsbString, false},
    KeyRule{"serial", ValueKind::kUsbString, false},
    KeyRule{"strap", ValueKind::kNumber32, true},
    KeyRule{"tuner", ValueKind::kText, false},
    KeyRule{"demodulator", ValueKind::kText, false},
    KeyRule{"encoder", ValueKind::kText, false},
    KeyRule{"profile", ValueKind::kProfile, true},
    KeyRule{"baseband_signal", ValueKind::kStandard, false},
    KeyRule{"tuner_chip", ValueKind::kTunerChip, false},
    KeyRule{"tuner_port", ValueKind::kTunerPort, false},
    KeyRule{"demod_chip", ValueKind::kDemodChip, false},
    KeyRule{"demod_port", ValueKind::kTunerPort, false},
    KeyRule{"demod_ts", ValueKind::kTsInput, false},
    KeyRule{"demod_reset_pin", ValueKind::kGpioPin, false},
    KeyRule{"encoder_chip", ValueKind::kYesNo, false},
    KeyRule{"air", ValueKind::kAir, false},
    KeyRule{"snapshot_button", ValueKind::kGpioPin, false},
    KeyRule{"snapshot_press", ValueKind::kPresses, false},
};

// A linear search that gives nullptr for a key not in the table, which Collect reports as unknown.
const KeyRule* RuleFor(std::string_view key) {
  const auto it = std::find_if(kKeyRules.begin(), kKeyRules.end(),
                               [&](const KeyRule& rule) { return rule.key == key; });
  return it == kKeyRules.end() ? nullptr : &*it;
}

bool IsValidName(std::string_view name) {
  // A name is 1 to 64 characters with no leading '-', so the empty string fails at once.
  if (name.empty() || name.size() > kMaxNameLength || name.front() == '-') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

bool IsPrintableAscii(std::string_view text) {
  // Any byte outside 0x20..0x7E fails, whether char is signed or not.
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// The parsed file, with the lines of the files it names for the check that they exist.
struct Parsed {
  BoardFile file;
  // These line numbers are kept for Load's messages about a missing profile or air file; air_line
  // stays 0 when no air key is given.
  std::size_t profile_line = 0;
  std::size_t air_line = 0;
};

fs::path Resolved(const fs::path& path, const fs::path& directory) {
  // Relative paths count from the board file's directory, not from the working directory.
  return path.is_absolute() ? path : directory / path;
}

class BoardFileParser {
 public:
  // error must not be null: the parser writes every message through this reference and clears it
  // on success.
  explicit BoardFileParser(std::string* error) : error_(*error) {}

  std::optional<Parsed> Parse(std::string_view text, const fs::path& directory) {
    // Values are checked line by line as they are collected, so everything after Collect reads
    // them without checking again.
    if (!Collect(text)) return std::nullopt;
    for (const KeyRule& rule : kKeyRules) {
      if (rule.required && !entries_.contains(rule.key)) {
        error_ = "missing key " + Quoted(rule.key);
        return std::nullopt;
      }
    }

    Parsed parsed;
    BoardFile& file = parsed.file;
    file.description = Text("description");
    file.tuner = Text("tuner");
    file.demodulator = Text("demodulator");
    file.encoder = Text("encoder");
    // An absent key reads as empty text here, which StandardNamed does not name, so the file then
    // has no baseband standard.
    file.baseband_signal = StandardNamed(Text("baseband_signal"));
    // These casts cannot cut the numbers, because Check has already held each one to 0xFFFF.
    const UsbIdentity identity{static_cast<std::uint16_t>(Number("vendor_id")),
                               static_cast<std::uint16_t>(Number("product_id")),
                               static_cast<std::uint16_t>(Number("bcd_device")),
                               Text("manufacturer"),
                               Text("product"),
                               Text("serial")};
    file.board = MakeBoard(Text("name"), identity, Number("strap"));
    file.profile = Resolved(fs::path(Text("profile")), directory);
    parsed.profile_line = entries_.at("profile").line;
    // The optional chip, port and pin keys stay unset unless given; of these, only the tuner port
    // has a default, 2.
    if (entries_.contains("tuner_chip")) file.tuner_chip = static_cast<int>(Number("tuner_chip"));
    file.tuner_port = entries_.contains("tuner_port") ? static_cast<int>(Number("tuner_port"))
                                                      : static_cast<int>(kDefaultTunerPort);
    if (entries_.contains("demod_chip")) file.demod_chip = static_cast<int>(Number("demod_chip"));
    if (entries_.contains("demod_port")) file.demod_port = static_cast<int>(Number("demod_port"));
    if (entries_.contains("demod_ts")) file.demod_ts = static_cast<int>(Number("demod_ts"));
    if (entries_.contains("demod_reset_pin")) {
      file.demod_reset_pin = static_cast<std::uint8_t>(Number("demod_reset_pin"));
    }
    file.encoder_chip = Text("encoder_chip") == "yes";
    // Only yes calls AddEncoderFirmwareEndpoint on the board; the other accepted value, no, leaves
    // the layout as MakeBoard built it.
    if (file.encoder_chip) AddEncoderFirmwareEndpoint(file.board);
    if (entries_.contains("air")) {
      file.air = Resolved(fs::path(Text("air")), directory);
      parsed.air_line = entries_.at("air").line;
    }
    if (entries_.contains("snapshot_button")) {
      file.snapshot_pin = static_cast<std::uint8_t>(Number("snapshot_button"));
    }
    if (entries_.contains("snapshot_press")) {
      // This is checked only after all entries are collected, so the two keys may appear in either
      // order in the file.
      if (!file.snapshot_pin) {
        error_ = setting_text::LineError(entries_.at("snapshot_press").line,
                                         "\"snapshot_press\" needs \"snapshot_button\"");
        return std::nullopt;
      }
      // Check already accepted this text, so ParsePresses returns a schedule here.
      file.snapshot_presses = *BoardFile::ParsePresses(Text("snapshot_press"));
    }
    // A successful parse leaves no message behind.
    error_.clear();
    return parsed;
  }

 private:
  struct Entry {
    std::string value;
    std::size_t line;
  };

  // Always returns false, so callers can return its result directly.
  bool Fail(std::size_t line, const std::string& message) {
    error_ = setting_text::LineError(line, message);
    return false;
  }

  // Collects the checked "key = value" entries; blank lines and '#' comments are skipped.
  bool Collect(std::string_view text) {
    return setting_text::ForEachSetting(
        text,
        [this](const setting_text::Setting& setting) {
          const KeyRule* rule = RuleFor(setting.key);
          if (rule == nullptr) return Fail(setting.line, "unknown key " + Quoted(setting.key));
          // The entry is stored before its value is checked; a rejected value still ends the whole
          // parse.
          const auto [it, added] = entries_.emplace(
              std::string(setting.key), Entry{std::string(setting.value), setting.line});
          // A repeated key fails and names the line of its first use, so a later line can never
          // quietly override an earlier one.
          if (!added) {
            return Fail(setting.line, Quoted(setting.key) + " given twice (first on line " +
                                          std::to_string(it->second.line) + ")");
          }
          return Check(*rule, it->second);
        },
        &error_);
  }

  bool Check(const KeyRule& rule, const Entry& entry) {
    const std::string_view value = entry.value;
    switch (rule.kind) {
      case ValueKind::kName:
        if (IsValidName(value)) return true;
        return Fail(entry.line, Quoted(rule.key) + " takes 1 to " + std::to_string(kMaxNameLength) +
                                    " of a-z, 0-9 and '-' (not first): " + Quoted(value));
      case ValueKind::kNumber16:
        return CheckNumber(rule, entry, 0xFFFF, "0xFFFF");
      case ValueKind::kNumber32:
        return CheckNumber(rule, entry, std::numeric_limits<std::uint32_t>::max(), "0xFFFFFFFF");
      case ValueKind::kUsbString:
        if (IsPrintableAscii(value) && value.size() <= kMaxUsbStringLength) return true;
        return Fail(entry.line, Quoted(rule.key) + " takes up to " +
                                    std::to_string(kMaxUsbStringLength) +
                                    " printable ASCII characters (it goes into a USB string "
                                    "descriptor)");
      case ValueKind::kText:
        return true;
      case ValueKind::kProfile:
        if (value.ends_with(kProfileExtension)) return true;
        return Fail(entry.line, Quoted(rule.key) + " names a registry file ending in \".reg\"");
      case ValueKind::kStandard:
        if (StandardNamed(value)) return true;
        return Fail(entry.line, Quoted(rule.key) + " takes a standard such as \"NTSC-M\" or " +
                                    "\"PAL-B/G\", not " + Quoted(value));
      // Tuner and demodulator kinds, ports and inputs are matched as exact text, so "0x2" fails
      // here although a number key takes it.
      case ValueKind::kTunerChip:
        if (value == "2" || value == "3" || value == "4" || value == "5" || value == "6") {
          return true;
        }
        return Fail(entry.line, Quoted(rule.key) + " takes a tuner kind: 2, 3, 4, 5 or 6, " +
                                    "not " + Quoted(value));
      case ValueKind::kTunerPort:
        if (value == "1" || value == "2") return true;
        return Fail(entry.line, Quoted(rule.key) + " takes I2C port 1 or 2, not " + Quoted(value));
      case ValueKind::kDemodChip:
        if (value.size() == 1 && value[0] >= '1' && value[0] <= '6') return true;
        return Fail(
            entry.line,
            Quoted(rule.key) + " takes a demodulator front-end type: 1 to 6, not " + Quoted(value));
      case ValueKind::kTsInput:
        if (value == "1" || value == "2") return true;
        return Fail(entry.line, Quoted(rule.key) + " takes transport-stream input 1 or 2, not " +
                                    Quoted(value));
      case ValueKind::kYesNo:
        if (value == "yes" || value == "no") return true;
        return Fail(entry.line, Quoted(rule.key) + " takes yes or no, not " + Quoted(value));
      case ValueKind::kAir:
        if (value.ends_with(kAirExtension)) return true;
        return Fail(entry.line, Quoted(rule.key) + " names an air file ending in \".air\"");
      case ValueKind::kGpioPin:
        // Both snapshot_button and demod_reset_pin use this range, 0 to SnapshotButton::kPins - 1.
        return CheckNumber(rule, entry, SnapshotButton::kPins - 1, "31");
      case ValueKind::kPresses:
        if (BoardFile::ParsePresses(value)) return true;
        return Fail(entry.line, Quoted(rule.key) +
                                    " takes presses such as \"1.0 s for 0.5 s, 3 s for 200 ms\", "
                                    "not " +
                                    Quoted(value));
    }
    // Reached only for a value outside the listed kinds.
    return true;
  }

  bool CheckNumber(const KeyRule& rule, const Entry& entry, std::uint32_t max,
                   std::string_view max_text) {
    std::uint32_t number = 0;
    // Values above max fail here; Number later reparses the same text against the full 32-bit
    // range.
    if (ParseNumber(entry.value, max, &number)) return true;
    return Fail(entry.line, Quoted(rule.key) + " takes a number from 0 to " +
                                std::string(max_text) + " (decimal or 0x-hexadecimal), not " +
                                Quoted(entry.value));
  }

  // Values of checked entries; absent optional keys give "" (or 0).
  std::string Text(std::string_view key) const {
    // An absent key gives an empty string.
    const auto it = entries_.find(key);
    return it == entries_.end() ? std::string() : it->second.value;
  }
  std::uint32_t Number(std::string_view key) const {
    std::uint32_t number = 0;
    // The result of ParseNumber is ignored because only checked entries are read as numbers, and
    // an absent key leaves 0.
    ParseNumber(Text(key), std::numeric_limits<std::uint32_t>::max(), &number);
    return number;
  }

  std::string& error_;
  // The comparator std::less<> lets contains, find and at take a string_view or a literal without
  // building a std::string.
  std::map<std::string, Entry, std::less<>> entries_;
};

// A time in seconds ("1.5 s") or milliseconds ("200 ms"), to 100-ns ticks; digits after the
// point down to the tick.
std::optional<std::int64_t> ParseDuration(std::string_view text) {
  std::int64_t unit = 0;
  unsigned decimals = 0;
  // "ms" is tested first, since every millisecond value also ends in "s".
  if (text.ends_with("ms")) {
    unit = kTicksPerMs;
    // decimals is the largest number of fraction digits that still lands on whole ticks: 4 for
    // milliseconds, 7 for seconds.
    decimals = 4;
    text.remove_suffix(2);
  } else if (text.ends_with("s")) {
    unit = kTicksPerSecond;
    decimals = 7;
    text.remove_suffix(1);
  } else {
    return std::nullopt;
  }
  // Whitespace between the number and the unit is dropped, so "1.5 s" and "1.5s" read alike.
  text = setting_text::Trim(text);
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  const auto decimal = [](std::string_view digits) {
    // Only plain digits pass, so signs, hex and empty parts such as "1." or ".5" fail.
    return !digits.empty() &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  std::uint32_t integer = 0;
  // The whole part is capped at 100000 units.
  if (!decimal(whole) || !ParseNumber(whole, 100'000, &integer)) return std::nullopt;
  std::int64_t ticks = integer * unit;
  if (point != std::string_view::npos) {
    std::uint32_t digits = 0;
    if (!decimal(fraction) || fraction.size() > decimals ||
        !ParseNumber(fraction, 9'999'999, &digits)) {
      return std::nullopt;
    }
    std::int64_t scale = unit;
    // Each fraction digit divides the unit by ten, so leading zeros count: "1.5 s" gives
    // 10,000,000 + 5 × 1,000,000 = 15,000,000 ticks, and "0.05 s" gives 5 × 100,000 = 500,000.
    for (std::size_t i = 0; i < fraction.size(); ++i) scale /= 10;
    ticks += digits * scale;
  }
  return ticks;
}

}  // namespace

std::optional<std::vector<SnapshotButton::ScheduledPress>> BoardFile::ParsePresses(
    std::string_view text) {
  constexpr std::string_view kFor = " for ";
  std::vector<SnapshotButton::ScheduledPress> presses;
  while (true) {
    // Items are split on commas and each must read "time for length"; an empty text, an empty item
    // or a trailing comma fails.
    const std::size_t comma = text.find(',');
    const std::string_view item = setting_text::Trim(text.substr(0, comma));
    const std::size_t split = item.find(kFor);
    if (split == std::string_view::npos) return std::nullopt;
    const std::optional<std::int64_t> at = ParseDuration(setting_text::Trim(item.substr(0, split)));
    const std::optional<std::int64_t> length =
        ParseDuration(setting_text::Trim(item.substr(split + kFor.size())));
    // A press may start at 0 but must last longer than 0. "1.0 s for 0.5 s, 3 s for 200 ms" gives
    // presses at 10,000,000 for 5,000,000 ticks and at 30,000,000 for 2,000,000, kept in the order
    // written.
    if (!at || !length || *length == 0) return std::nullopt;
    presses.push_back({*at, *length});
    if (comma == std::string_view::npos) return presses;
    text.remove_prefix(comma + 1);
  }
}

fs::path BoardFile::DefaultDirectory() {
  // A non-empty TVB_BOARDS_DIR in the environment wins over the directory built in; an empty one
  // counts as unset.
  const char* configured = std::getenv("TVB_BOARDS_DIR");
  if (configured != nullptr && *configured != '\0') return configured;
  return TVB_BOARDS_DIR;
}

std::vector<std::string> BoardFile::Names(const fs::path& directory) {
  std::vector<std::string> names;
  std::error_code failure;
  // Errors end the listing without throwing, so a missing or unreadable directory gives an empty
  // or partial list.
  for (fs::directory_iterator it(directory, failure), end; !failure && it != end;
       it.increment(failure)) {
    const fs::path& path = it->path();
    // Only regular files ending in .board count; they are listed by stem and sorted.
    if (path.extension() == kBoardExtension && IsRegularFile(path)) {
      names.push_back(path.stem().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<BoardFile> BoardFile::Parse(std::string_view text, const fs::path& directory,
                                          std::string* error) {
  // Unlike Load, this neither prefixes the path nor checks that the profile and air files exist.
  std::optional<Parsed> parsed = BoardFileParser(error).Parse(text, directory);
  if (!parsed) return std::nullopt;
  return std::move(parsed->file);
}

std::optional<BoardFile> BoardFile::Load(const fs::path& path, std::string* error) {
  std::string text;
  if (!ReadWholeFile(path, &text)) {
    *error = path.string() + ": cannot be read";
    return std::nullopt;
  }
  // Relative profile and air paths are resolved against the board file's own directory.
  std::optional<Parsed> parsed = BoardFileParser(error).Parse(text, path.parent_path());
  if (!parsed) {
    *error = path.string() + ": " + *error;
    return std::nullopt;
  }
  // The profile must exist as a regular file; the air file must exist only when the board names
  // one.
  if (!IsRegularFile(parsed->file.profile)) {
    *error = path.string() + ": line " + std::to_string(parsed->profile_line) +
             ": profile not found: " + parsed->file.profile.string();
    return std::nullopt;
  }
  if (!parsed->file.air.empty() && !IsRegularFile(parsed->file.air)) {
    *error = path.string() + ": line " + std::to_string(parsed->air_line) +
             ": air file not found: " + parsed->file.air.string();
    return std::nullopt;
  }
  return std::move(parsed->file);
}

std::optional<BoardFile> BoardFile::Find(std::string_view name_or_path, std::string* error,
                                         const fs::path& directory) {
  // Any separator or a .board ending makes the argument a path, read as given: "demo.board" is
  // looked for in the working directory, not in directory.
  const bool is_path = name_or_path.find('/') != std::string_view::npos ||
                       name_or_path.find('\\') != std::string_view::npos ||
                       name_or_path.ends_with(kBoardExtension);
  if (is_path) return Load(fs::path(name_or_path), error);

  const fs::path path = directory / (std::string(name_or_path) + std::string(kBoardExtension));
  // A plain name must also pass IsValidName; because of the short circuit, a name such as ".."
  // fails without the file system being asked.
  if (!IsValidName(name_or_path) || !IsRegularFile(path)) {
    std::string known;
    // The message lists every board the directory holds, comma-separated, or says none.
    for (const std::string& name : Names(directory)) known += (known.empty() ? "" : ", ") + name;
    *error = "no board " + Quoted(name_or_path) + " in " + directory.string() +
             " (boards: " + (known.empty() ? "none" : known) + ")";
    return std::nullopt;
  }
  return Load(path, error);
}

NTSTATUS BoardFile::ImportProfile(Registry& registry, std::string_view driver_key,
                                  std::string* error) const {
  std::string text;
  // An unreadable profile reports STATUS_OBJECT_NAME_NOT_FOUND before any import.
  if (!ReadWholeFile(profile, &text)) {
    *error = profile.string() + ": cannot be read";
    return STATUS_OBJECT_NAME_NOT_FOUND;
  }
  // ImportRegFile gets the profile's text with a rebase from kProfileRoot to driver_key.
  const RegRebase rebase{std::string(kProfileRoot), std::string(driver_key)};
  const NTSTATUS status = ImportRegFile(text, registry, error, rebase);
  // Import failures are prefixed with the profile's path, and the status is returned as
  // ImportRegFile gave it.
  if (!NT_SUCCESS(status)) *error = profile.string() + ": " + *error;
  return status;
}

}  // namespace tvb::sim
