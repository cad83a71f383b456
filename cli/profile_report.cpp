// Reading every profile value with its origin.
#include "cli/profile_report.h"

#include <utility>

#include "cli/text_format.h"
#include "cli/text_table.h"
#include "platform/kernel/nt_status.h"

namespace tvb::cli {

ProfileReport::ProfileReport(const BoardProfile& profile, std::string driver_key)
    : driver_key_(std::move(driver_key)) {
  for (const ProfileValue& value : kProfileValues) {
    Row row;
    row.value = &value;
    // The default holds unless a successful read replaces it. After a failed read, from_profile
    // stays false.
    row.in_force = value.default_value;
    std::uint32_t stored = value.default_value;
    const NTSTATUS status = profile.ReadProfileValue(value.name, stored);
    if (NT_SUCCESS(status)) {
      row.from_profile = true;
      // Keep reduces the stored word to what the driver uses. When that differs from the raw word,
      // the note records the raw word and the bit count.
      row.in_force = value.Keep(stored);
      if (row.in_force != stored) {
        row.note =
            "stored " + Hex(stored, 8) + ", low " + std::to_string(value.bits) + " bits used";
      }
    } else if (status == STATUS_BUFFER_TOO_SMALL) {
      row.note = "the stored value is longer than 4 bytes";
    }
    rows_.push_back(std::move(row));
  }
}

void ProfileReport::Write(std::ostream& out) const {
  // The heading shows the registry path: the driver key, a backslash, then the profile subkey.
  out << "\nBoard profile (" << driver_key_ << "\\" << BoardProfile::kSubkey << ")\n";
  TextTable table;
  // The column with the empty title holds the same in-force value in hex, beside the decimal one.
  table.Add({"value", "in force", "", "from"});
  for (const Row& row : rows_) {
    std::string from = row.from_profile ? "profile" : "default";
    if (!row.note.empty()) from += " (" + row.note + ")";
    table.Add(
        {std::string(row.value->name), std::to_string(row.in_force), Hex(row.in_force, 8), from});
  }
  table.Write(out);
}

}  // namespace tvb::cli
