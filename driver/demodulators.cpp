// Creating the demodulators and the calls the device's own steps make on them.
#include "driver/demodulators.h"

#include <mutex>

#include "demod/demod_factory.h"
#include "driver/device_context.h"

namespace tvb {

namespace {

// Strap-record mode bit of the transport streams.
constexpr std::uint8_t kTransportStreamModeBit = 0x01;

// Either pointer may be null, when the board lacks that receiver or MakeDemodulators returned
// early; every caller checks for it.
DemodDriver* DemodulatorOf(DeviceContext& context, Receiver receiver) {
  return receiver == Receiver::kPrimary ? context.Demodulators.Primary.get()
                                        : context.Demodulators.Second.get();
}

// The filter-state notice of a power-up: the digital filter counts as opened again.
void Reopen(DeviceContext& context, Receiver receiver) {
  // Without a demodulator, DigitalFilterOpened stays as it was.
  if (DemodulatorOf(context, receiver) == nullptr) return;
  NotifyDemodulator(context, receiver);
  // Set after the notice has released DeviceMutex; the flag itself is written without that lock.
  context.DigitalFilterOpened = 1;
}

// A receiver whose front-end type has a class must have its object.
bool Missing(std::uint32_t front_end_type, const Pool::Ptr<DemodDriver>& made) {
  // A front-end type with no class may stay empty without failing the start. DualDemodMode is
  // passed as the type for the second receiver, so its value 2 is checked as type 2.
  return DemodulatorClassExists(front_end_type) && !made;
}

}  // namespace

NTSTATUS MakeDemodulators(DeviceContext& context) {
  const BoardFacts& board = context.Board;
  // Boards with neither receiver, and strap records without the transport-stream bit, succeed with
  // Demodulators left as it was.
  if (board.DigitalFrontEndType == 0 && board.DualDemodMode == 0) return STATUS_SUCCESS;
  if ((context.Usb.StrapHolder->record().mode_bits & kTransportStreamModeBit) == 0) {
    return STATUS_SUCCESS;
  }
  const DemodParts parts{.I2c = context.I2c.DemodI2cDevice.get(),
                         .Gpio = context.I2c.GpioPins.get(),
                         .Board = board,
                         .Wiring = context.Wiring,
                         .DemodAltRoute = context.I2c.DemodAltRoute};
  context.Demodulators = CreateDemodulators(parts);
  // For example, DigitalFrontEndType 1 with a class but a null Primary gives
  // STATUS_INSUFFICIENT_RESOURCES; whatever the factory did make stays in Demodulators.
  if (Missing(board.DigitalFrontEndType, context.Demodulators.Primary) ||
      Missing(board.DualDemodMode, context.Demodulators.Second)) {
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  return STATUS_SUCCESS;
}

void StopDemodulators(DeviceContext& context) {
  StopDemodulator(context, Receiver::kPrimary);
  StopDemodulator(context, Receiver::kSecond);
}

void StopDemodulator(DeviceContext& context, Receiver receiver) {
  // The lock is held across Stop, so a stop never overlaps another tuner or demodulator call.
  std::lock_guard guard(context.DeviceMutex);
  if (DemodDriver* demodulator = DemodulatorOf(context, receiver)) demodulator->Stop();
}

void NotifyDemodulator(DeviceContext& context, Receiver receiver) {
  std::lock_guard guard(context.DeviceMutex);
  if (DemodDriver* demodulator = DemodulatorOf(context, receiver)) {
    demodulator->FilterStateChanged();
  }
}

bool ResumeDemodulators(DeviceContext& context) {
  // The checks run in this order, so simultaneous analog and digital streaming wins over TS1, and
  // TS1 wins over TS2. Only one receiver is reopened per power-up.
  if (context.Streams.StreamsAnalogAndDigital()) {
    Reopen(context, Receiver::kPrimary);
    return true;
  }
  if (context.Streams.IsStreamRunning(PinKind::kTs1)) {
    Reopen(context, Receiver::kPrimary);
    return false;
  }
  if (context.Streams.IsStreamRunning(PinKind::kTs2)) {
    Reopen(context, Receiver::kSecond);
    return false;
  }
  return true;
}

}  // namespace tvb
