// Lock classes and the lock-order checker of test builds. The documented order, outermost
// first: PowerMutex, then DeviceMutex or the encoder mutex, then a register-block or I2C
// device mutex, then I2cLock, the GPIO mutex, the control-channel mutex and TransportLock.
#pragma once

#include <cstdint>

namespace tvb {

enum class LockClass : std::uint8_t {
  kPowerMutex,
  kDeviceMutex,
  kEncoderMutex,
  kRegisterBlock,
  kI2cDevice,
  kI2cLock,
  kGpioPins,
  kControlChannel,
  kTransportLock,
  kSinkLock,         // one per parser sink; outside the chain above
  kFrameworkDevice,  // the streaming framework's device mutex (KsAcquireDevice)
  kPnpRemoval,       // the plug-and-play manager's removal of a device
  kEngineSpinLock,   // stream engines' completed lists; never held while taking a mutex
  kPinProcess,       // the framework's per-pin process mutex: held around the Process dispatch
  kFilterControl,    // the framework's filter control mutex: held around pin dispatch calls,
                     // so the driver's PowerMutex chain comes after it
  kStreamQueue,      // a pin's buffer queue and stream pointers; innermost, never held across
                     // a driver callback
  kOther,            // primitives of the platform and the simulator themselves
};

const char* LockClassName(LockClass lock_class);

class LockOrder {
 public:
  // Called before a thread blocks on a lock of class `lock_class`; reports a violation when
  // the thread already holds a lock that must come after it, or when the opposite order has
  // been seen before (both stacks of lock classes are printed). `recursive_reentry` marks a
  // recursive mutex taken again by its owner, which never violates the order.
  static void OnAcquire(LockClass lock_class, bool is_spin_lock, bool recursive_reentry);
  static void OnRelease(LockClass lock_class);
  // Forgets the orders seen so far (between tests).
  static void Reset();
};

}  // namespace tvb
