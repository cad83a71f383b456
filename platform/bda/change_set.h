// The change set of one broadcast filter: a network provider opens it (start), builds
// topology and sets node properties, may check it, and commits it; until the commit the
// topology it created is pending. The driver's own values travel beside it: this keeps only
// what the broadcast library itself tracks.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/bda/filter_template.h"
#include "platform/kernel/nt_status.h"

namespace tvb::bda {

// BDA_CHANGE_STATE.
enum class ChangeState : std::uint32_t { kComplete = 0, kPending = 1 };

// A topology made from a pin pairing: the input and output pin types it joins.
struct PinPair {
  std::uint32_t input_pin = 0;
  std::uint32_t output_pin = 0;
  friend bool operator==(const PinPair&, const PinPair&) = default;
};

class ChangeSet {
 public:
  explicit ChangeSet(const FilterTemplate& filter_template) : template_(filter_template) {}
  ChangeSet(const ChangeSet&) = delete;
  ChangeSet& operator=(const ChangeSet&) = delete;

  // Opens a change set; an open one is discarded with what it created.
  NTSTATUS Start();
  // STATUS_INVALID_DEVICE_STATE without an open change set; otherwise whether what it
  // created fits the template (each pairing's outputs per input).
  NTSTATUS Check() const;
  // Makes the open change set's topology the filter's and closes the set;
  // STATUS_INVALID_DEVICE_STATE when none is open (and then nothing changes).
  NTSTATUS Commit();
  // Pending while an open change set holds topology not yet committed.
  ChangeState State() const;
  // KSMETHOD_BDA_CREATE_TOPOLOGY: STATUS_INVALID_DEVICE_STATE without an open change set,
  // STATUS_INVALID_PARAMETER for pins that no pairing of the template joins.
  NTSTATUS CreateTopology(PinPair pair);
  // The committed topology.
  std::vector<PinPair> Topology() const;

 private:
  NTSTATUS CheckLocked() const;

  const FilterTemplate& template_;
  mutable std::mutex mutex_;
  bool open_ = false;
  std::vector<PinPair> pending_;
  std::vector<PinPair> committed_;
};

}  // namespace tvb::bda
