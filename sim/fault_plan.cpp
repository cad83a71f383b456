// Fault rules and their use.
#include "sim/fault_plan.h"

#include <utility>

#include "platform/kernel/clock.h"
#include "platform/usbstack/usb_types.h"

namespace tvb::sim {
namespace {

// Counts one use of a rule with a count; false when it is used up.
bool UseOnce(int& count) {
  // A count of zero means the rule is used up. kForever (-1) is never decremented, so it never
  // reaches zero.
  if (count == 0) return false;
  if (count != FaultRule::kForever) --count;
  return true;
}

}  // namespace

void FaultPlan::Add(FaultRule rule) {
  std::lock_guard guard(mutex_);
  rules_.push_back(std::move(rule));
}

void FaultPlan::Hang(RequestMatcher match, int count) {
  // Rules are filled positionally: match, action, status, usbd_status, delay, skip (0 here) and
  // count.
  Add(FaultRule{std::move(match), FaultAction::kHang, STATUS_SUCCESS, 0, 0, 0, count});
}

void FaultPlan::Delay(RequestMatcher match, std::int64_t ms, int count) {
  // The delay is stored in clock ticks, so ms is multiplied by kTicksPerMs.
  Add(FaultRule{std::move(match), FaultAction::kDelay, STATUS_SUCCESS, 0, ms * kTicksPerMs, 0,
                count});
}

void FaultPlan::Stall(RequestMatcher match, int count) {
  Fail(std::move(match), STATUS_UNSUCCESSFUL, usbstack::kUsbdStatusStallPid, count);
}

void FaultPlan::DataError(RequestMatcher match, int count) {
  Fail(std::move(match), STATUS_DEVICE_DATA_ERROR, usbstack::kUsbdStatusDevNotResponding, count);
}

void FaultPlan::Fail(RequestMatcher match, NTSTATUS status, std::int32_t usbd_status, int count) {
  Add(FaultRule{std::move(match), FaultAction::kFail, status, usbd_status, 0, 0, count});
}

void FaultPlan::FailIsoPackets(std::uint8_t endpoint, std::vector<std::uint32_t> packets,
                               std::int32_t usbd_status, int transfers) {
  std::lock_guard guard(mutex_);
  iso_rules_.push_back(IsoRule{endpoint, std::move(packets), usbd_status, transfers});
}

void FaultPlan::DeviceGoneAfter(std::uint64_t requests, NTSTATUS status) {
  std::lock_guard guard(mutex_);
  // gone_at_ is an absolute request number. With 10 requests counted and requests = 5, it becomes
  // 16: requests 11 to 15 pass, and OnRequest flags the 16th after incrementing.
  gone_at_ = requests_ + requests + 1;
  gone_status_ = status;
}

void FaultPlan::NakI2c(std::uint8_t port, std::uint8_t address, int count) {
  std::lock_guard guard(mutex_);
  nak_rules_.push_back(NakRule{port, address, count});
}

void FaultPlan::StallTunerCalibration() {
  std::lock_guard guard(mutex_);
  tuner_calibration_stalled_ = true;
}

bool FaultPlan::TunerCalibrationStalled() const {
  std::lock_guard guard(mutex_);
  return tuner_calibration_stalled_;
}

void FaultPlan::Clear() {
  std::lock_guard guard(mutex_);
  rules_.clear();
  iso_rules_.clear();
  nak_rules_.clear();
  tuner_calibration_stalled_ = false;
  // requests_ and gone_status_ are kept, and a gone status already returned is not taken back.
  gone_at_.reset();
}

FaultPlan::Decision FaultPlan::OnRequest(const RequestInfo& info) {
  std::lock_guard guard(mutex_);
  Decision decision;
  ++requests_;
  // The gone status is returned only on the request that reaches gone_at_, which is then cleared,
  // so it is reported once.
  if (gone_at_ && requests_ >= *gone_at_) {
    decision.gone = gone_status_;
    gone_at_.reset();
  }
  // Rules are tried in the order added and the first live match wins. Used-up rules are skipped
  // before their matcher runs.
  for (FaultRule& rule : rules_) {
    if (rule.count == 0 || !rule.match(info)) continue;
    // Each skip consumes one matching request without applying the rule and without trying later
    // rules for it.
    if (rule.skip > 0) {
      --rule.skip;
      continue;
    }
    UseOnce(rule.count);
    // The caller gets a copy that already carries the decremented count.
    decision.rule = rule;
    break;
  }
  return decision;
}

std::vector<IsoPacketFault> FaultPlan::TakeIsoPacketFaults(std::uint8_t endpoint) {
  std::lock_guard guard(mutex_);
  std::vector<IsoPacketFault> faults;
  for (IsoRule& rule : iso_rules_) {
    // Every iso rule for the endpoint with transfers left adds all its packets. Several rules can
    // add faults for one transfer, and duplicates are not merged.
    if (rule.endpoint != endpoint || !UseOnce(rule.transfers)) continue;
    for (const std::uint32_t packet : rule.packets) {
      faults.push_back(IsoPacketFault{packet, rule.usbd_status});
    }
  }
  return faults;
}

bool FaultPlan::TakeI2cNak(std::uint8_t port, std::uint8_t address) {
  std::lock_guard guard(mutex_);
  for (NakRule& rule : nak_rules_) {
    // A used-up rule falls through to later rules for the same port and address.
    if (rule.port == port && rule.address == address && UseOnce(rule.count)) return true;
  }
  return false;
}

std::uint64_t FaultPlan::requests() const {
  std::lock_guard guard(mutex_);
  return requests_;
}

}  // namespace tvb::sim
