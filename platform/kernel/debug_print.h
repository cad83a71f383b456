// The kernel debugger's print (DbgPrint): a line of text from the driver for whoever watches.
// On the virtual board the lines join the request trace, where they show which check of a
// sequence failed; nothing is written anywhere else.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/kernel/nt_status.h"

namespace tvb {

class DebugPrint {
 public:
  using Observer = std::function<void(std::string_view line)>;

  // Hands the line to every observer; without observers it goes nowhere.
  static void Print(std::string_view line);
  // Prints "<where>: <status name>" for a failure where it is detected, and returns `status`.
  static NTSTATUS Failure(std::string_view where, NTSTATUS status);
  static int AddObserver(Observer observer);
  static void RemoveObserver(int id);
};

}  // namespace tvb
