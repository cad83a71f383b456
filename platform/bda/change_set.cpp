// The change set's bookkeeping.
#include "platform/bda/change_set.h"

#include <algorithm>

namespace tvb::bda {

NTSTATUS ChangeSet::Start() {
  // Only the pending topology is discarded; the committed list survives a restart.
  std::lock_guard guard(mutex_);
  open_ = true;
  pending_.clear();
  return STATUS_SUCCESS;
}

NTSTATUS ChangeSet::Check() const {
  std::lock_guard guard(mutex_);
  return CheckLocked();
}

NTSTATUS ChangeSet::CheckLocked() const {
  if (!open_) return STATUS_INVALID_DEVICE_STATE;
  // For each pairing, this counts the pending pairs equal to it and compares the count with
  // max_outputs_per_input. Example: with the default limit of 1, creating the same pair twice
  // gives a count of 2 and STATUS_INVALID_DEVICE_REQUEST.
  for (const PinPairing& pairing : template_.pin_pairings) {
    const auto made = std::count(pending_.begin(), pending_.end(),
                                 PinPair{pairing.input_pin, pairing.output_pin});
    if (static_cast<std::uint32_t>(made) > pairing.max_outputs_per_input) {
      return STATUS_INVALID_DEVICE_REQUEST;
    }
  }
  return STATUS_SUCCESS;
}

NTSTATUS ChangeSet::Commit() {
  std::lock_guard guard(mutex_);
  // The check and the append run under one lock, so they see the same pending list; if the check
  // fails, the set stays open with its pending pairs.
  const NTSTATUS status = CheckLocked();
  if (!NT_SUCCESS(status)) return status;
  // Commits accumulate: each commit appends to what earlier commits made, duplicates included.
  committed_.insert(committed_.end(), pending_.begin(), pending_.end());
  pending_.clear();
  open_ = false;
  return STATUS_SUCCESS;
}

ChangeState ChangeSet::State() const {
  std::lock_guard guard(mutex_);
  // An open set that has created nothing yet still reports kComplete.
  return open_ && !pending_.empty() ? ChangeState::kPending : ChangeState::kComplete;
}

NTSTATUS ChangeSet::CreateTopology(PinPair pair) {
  std::lock_guard guard(mutex_);
  if (!open_) return STATUS_INVALID_DEVICE_STATE;
  const bool paired = std::any_of(
      template_.pin_pairings.begin(), template_.pin_pairings.end(), [&](const PinPairing& pairing) {
        return pairing.input_pin == pair.input_pin && pairing.output_pin == pair.output_pin;
      });
  if (!paired) return STATUS_INVALID_PARAMETER;
  pending_.push_back(pair);
  return STATUS_SUCCESS;
}

std::vector<PinPair> ChangeSet::Topology() const {
  std::lock_guard guard(mutex_);
  // This returns a copy taken under the lock, so callers never see a commit half-done.
  return committed_;
}

}  // namespace tvb::bda
