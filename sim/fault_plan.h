// Faults on demand for the virtual bridge: requests that hang until cancelled, come late,
// stall or fail with a chosen status; isochronous packets that fail; a device that is gone
// from the Nth request on; I2C slaves that do not acknowledge. Rules match requests as they
// arrive (see request_info.h for the matchers) and are used up in order. Thread-safe.
//
//   bridge.faults().Hang(match::Control());              // the next control request hangs
//   bridge.faults().Stall(match::Vendor(13), 2);         // two host-register reads stall
//   bridge.faults().DeviceGoneAfter(5);                  // the 6th request from now fails
//   bridge.faults().FailIsoPackets(0x82, {3, 7}, usbstack::kUsbdStatusCrc);
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/kernel/nt_status.h"
#include "sim/request_info.h"

namespace tvb::sim {

enum class FaultAction : std::uint8_t {
  kHang,   // the request pends until it is cancelled (or its pipe aborted)
  kDelay,  // the request is carried out `delay` later (a stream transfer starts that late)
  kFail,   // the request fails with `status` and `usbd_status` without being carried out
};

struct FaultRule {
  static constexpr int kForever = -1;

  RequestMatcher match;
  FaultAction action = FaultAction::kFail;
  NTSTATUS status = STATUS_UNSUCCESSFUL;
  std::int32_t usbd_status = 0;
  std::int64_t delay = 0;  // 100-ns units
  int skip = 0;            // matching requests let through before the rule applies
  int count = 1;           // matching requests it applies to, or kForever
};

struct IsoPacketFault {
  std::uint32_t packet;  // index within the transfer
  std::int32_t usbd_status;
};

class FaultPlan {
 public:
  static constexpr int kForever = FaultRule::kForever;

  void Add(FaultRule rule);
  void Hang(RequestMatcher match, int count = 1);
  void Delay(RequestMatcher match, std::int64_t ms, int count = 1);
  // A stall: STATUS_UNSUCCESSFUL with USBD_STATUS_STALL_PID.
  void Stall(RequestMatcher match, int count = 1);
  // A transaction error: STATUS_DEVICE_DATA_ERROR with USBD_STATUS_DEV_NOT_RESPONDING.
  void DataError(RequestMatcher match, int count = 1);
  void Fail(RequestMatcher match, NTSTATUS status, std::int32_t usbd_status, int count = 1);
  // The packets at `packets` of the next `transfers` isochronous transfers on `endpoint`
  // complete empty with `usbd_status`.
  void FailIsoPackets(std::uint8_t endpoint, std::vector<std::uint32_t> packets,
                      std::int32_t usbd_status, int transfers = 1);
  // The next `requests` requests are served; from the one after on, every request fails with
  // `status` (STATUS_DEVICE_NOT_CONNECTED or STATUS_NO_SUCH_DEVICE) and pending ones complete
  // with it.
  void DeviceGoneAfter(std::uint64_t requests, NTSTATUS status = STATUS_DEVICE_NOT_CONNECTED);
  // The slave at `address` on I2C `port` does not acknowledge its address.
  void NakI2c(std::uint8_t port, std::uint8_t address, int count = kForever);
  // The tuner chip's calibrations never finish (the kind-5 chip's status never shows them).
  void StallTunerCalibration();
  // Forgets every rule (a device already gone stays gone).
  void Clear();

  // Bridge side. Counts the request and returns the rule that applies to it, if any, and
  // whether the device goes away with this request.
  struct Decision {
    std::optional<FaultRule> rule;
    std::optional<NTSTATUS> gone;
  };
  Decision OnRequest(const RequestInfo& info);
  std::vector<IsoPacketFault> TakeIsoPacketFaults(std::uint8_t endpoint);
  bool TunerCalibrationStalled() const;
  bool TakeI2cNak(std::uint8_t port, std::uint8_t address);
  std::uint64_t requests() const;

 private:
  struct IsoRule {
    std::uint8_t endpoint;
    std::vector<std::uint32_t> packets;
    std::int32_t usbd_status;
    int transfers;
  };
  struct NakRule {
    std::uint8_t port;
    std::uint8_t address;
    int count;
  };

  mutable std::mutex mutex_;
  std::vector<FaultRule> rules_;
  std::vector<IsoRule> iso_rules_;
  std::vector<NakRule> nak_rules_;
  std::uint64_t requests_ = 0;
  std::optional<std::uint64_t> gone_at_;
  bool tuner_calibration_stalled_ = false;
  NTSTATUS gone_status_ = STATUS_DEVICE_NOT_CONNECTED;
};

}  // namespace tvb::sim
