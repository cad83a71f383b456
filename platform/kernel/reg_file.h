// Registry export files (.reg): import into and export from a Registry, in the two formats that
// regedit reads and writes.
#pragma once

#include <string>
#include <string_view>

#include "platform/kernel/nt_status.h"
#include "platform/kernel/registry.h"

namespace tvb {

// "Windows Registry Editor Version 5.00" files keep strings inside hex(...) data as UTF-16LE,
// "REGEDIT4" files as 8-bit text (read as UTF-8, or Latin-1 where that is not valid UTF-8).
enum class RegFileFormat { kRegedit4, kVersion5 };

// Moves key paths between a file and the registry. A key that is file_root or lies below it in the
// file is registry_root or below it in the registry (compared without regard to ASCII case).
// Board profiles use this: they are written under a neutral root such as "DRIVER" and loaded under
// a device's driver key. With rebasing, an imported file may not name keys outside file_root, and
// the file root itself need not be a registry root. Empty roots: paths are taken as they stand.
struct RegRebase {
  std::string file_root;
  std::string registry_root;
};

// Imports a whole file (bytes as read from disk: UTF-16LE with byte-order mark, or UTF-8 with or
// without one). The file is parsed completely before anything is applied, so a syntax error
// changes nothing; it returns STATUS_INVALID_PARAMETER and *error names the line
// ("line 7: ..."). Deleting a key or value that does not exist is not an error (as in regedit).
NTSTATUS ImportRegFile(std::string_view file, Registry& registry, std::string* error,
                       const RegRebase& rebase = {});

// Writes the key, its values and all its subkeys the way regedit does: CRLF line ends, one block
// per key in enumeration order, long binary data wrapped with trailing backslashes. Version 5 is
// written as UTF-8 without a byte-order mark. Strings that cannot stand as a quoted string
// (unterminated, embedded zero or line break) are written as hex(1) so that they come back
// byte for byte. STATUS_OBJECT_NAME_NOT_FOUND when the key does not exist.
NTSTATUS ExportRegFile(Registry& registry, std::string_view key_path, RegFileFormat format,
                       std::string* file, const RegRebase& rebase = {});

}  // namespace tvb
