// Tearing down the device's objects.
#include "driver/teardown.h"

#include <mutex>

#include "driver/power_register.h"

namespace tvb {

void Teardown(DeviceContext& context) {
  context.Started = false;
  context.DeviceStopping = true;
  if (context.ControlChannel && !context.UsbTransport->RevisionWord().IsRevision0()) {
    PowerRegister(*context.ControlChannel).SetTunerProgrammingBit(false);
  }
  // The power-up worker uses the objects below.
  context.PowerUpWorker.WaitForEnd();
  // The signal monitor stops; the crossbar, the analog tuning control, the demodulators and the
  // monitor go.
  context.Crossbar.reset();

  // Each engine stops (ending its worker and freeing its transfers) as it goes.
  context.VideoEngine.reset();
  context.AudioEngine.reset();
  context.VbiEngine.reset();
  context.AncillaryEngine.reset();
  context.Ts1Engine.reset();
  context.Ts2Engine.reset();
  context.EncoderFirmwareEngine.reset();

  context.StrapHolder.reset();
  // The decoders use the IF demodulator and the register blocks: they go first.
  context.VideoDecoder.reset();
  context.AudioDecoder.reset();
  context.TunerResetPins.reset();
  context.DifDemodulator.reset();
  // Each releases its reference on port 0. The block writer follows the core's accessor; the
  // encoder's host port goes after the I2S block.
  context.BridgeRegisters.reset();
  context.AnalogFrontEnd.reset();
  context.I2sRegisters.reset();

  context.DemodI2cDevice.reset();
  context.TunerI2cDevice.reset();
  for (Pool::Ptr<I2cPort>& port : context.I2cPorts) port.reset();
  context.GpioPins.reset();
  context.UsbI2cBus.reset();
  {
    // A surprise removal uses these two while it runs.
    std::lock_guard guard(context.PowerMutex);
    context.ControlChannel.reset();
    if (context.UsbTransport) context.UsbTransport->Stop();
    context.UsbTransport.reset();
  }
  context.GpioI2cBus.reset();
}

}  // namespace tvb
