// The debugger print's observers.
#include "platform/kernel/debug_print.h"

#include <map>
#include <mutex>
#include <utility>

namespace tvb {
namespace {

// The std::map calls observers in the order of their ids, which is the order they were added.
struct Observers {
  std::mutex mutex;
  std::map<int, DebugPrint::Observer> observers;
  int next_id = 1;
};

Observers& TheObservers() {
  static Observers observers;
  return observers;
}

}  // namespace

void DebugPrint::Print(std::string_view line) {
  Observers& all = TheObservers();
  std::lock_guard guard(all.mutex);
  // Observers run with the non-recursive mutex held, so an observer must not call Print,
  // AddObserver or RemoveObserver.
  for (const auto& [id, observer] : all.observers) observer(line);
}

NTSTATUS DebugPrint::Failure(std::string_view where, NTSTATUS status) {
  // Example: Failure("Tune", status) prints "Tune: " followed by NtStatusName of that status.
  Print(std::string(where) + ": " + NtStatusName(status));
  return status;
}

int DebugPrint::AddObserver(Observer observer) {
  Observers& all = TheObservers();
  std::lock_guard guard(all.mutex);
  // Ids only grow and are never reused; removing an unknown id leaves the map unchanged.
  const int id = all.next_id++;
  all.observers.emplace(id, std::move(observer));
  return id;
}

void DebugPrint::RemoveObserver(int id) {
  Observers& all = TheObservers();
  std::lock_guard guard(all.mutex);
  all.observers.erase(id);
}

}  // namespace tvb
