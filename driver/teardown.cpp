// Tearing down the device's objects.
#include "driver/teardown.h"

#include <mutex>

#include "driver/power_register.h"

namespace tvb {

void Teardown(DeviceContext& context) {
  context.Started = false;
  context.DeviceStopping = true;
  if (context.Usb.ControlChannel && !context.Usb.UsbTransport->RevisionWord().IsRevision0()) {
    PowerRegister(*context.Usb.ControlChannel).SetTunerProgrammingBit(false);
  }
  // The power-up worker uses the objects below.
  context.PowerUpWorker.WaitForEnd();
  // The signal monitor stops; the crossbar, the analog tuning control (with its tuner), the
  // demodulators and the monitor go.
  if (context.SignalMonitor) context.SignalMonitor->StopMonitor();
  context.Crossbar.reset();
  if (context.AnalogTuning) {
    context.Analog.VideoDecoder->SetTuningState(nullptr);
    context.AnalogTuning.reset();
  }
  context.SignalMonitor.reset();
  context.Demodulators.Primary.reset();
  context.Demodulators.Second.reset();

  // Each engine stops (ending its worker and freeing its transfers) as it goes.
  context.Engines.Reset();

  context.Usb.StrapHolder.reset();
  // The decoders use the IF demodulator and the register blocks: they go first.
  context.Analog.VideoDecoder.reset();
  context.Analog.AudioDecoder.reset();
  context.TunerResetPins.reset();
  context.Analog.DifDemodulator.reset();
  // Each releases its reference on port 0; the encoder's host port goes after the I2S block.
  // Its start-up uses the A/V core's accessor and goes before it, after the capture that uses it.
  {
    std::lock_guard guard(context.PowerMutex);
    context.EncoderCapture.reset();
  }
  context.EncoderStartup.reset();
  context.Analog.BridgeRegisters.reset();
  context.Analog.AnalogFrontEnd.reset();
  context.Analog.I2sRegisters.reset();
  {
    // A surprise removal raises the encoder's hold line.
    std::lock_guard guard(context.PowerMutex);
    context.Encoder.reset();
  }

  context.I2c.DemodI2cDevice.reset();
  context.I2c.TunerI2cDevice.reset();
  for (Pool::Ptr<I2cPort>& port : context.I2c.I2cPorts) port.reset();
  context.I2c.GpioPins.reset();
  context.I2c.UsbI2cBus.reset();
  {
    // A surprise removal uses these two while it runs.
    std::lock_guard guard(context.PowerMutex);
    context.Usb.ControlChannel.reset();
    if (context.Usb.UsbTransport) context.Usb.UsbTransport->Stop();
    context.Usb.UsbTransport.reset();
  }
  context.I2c.GpioI2cBus.reset();
}

}  // namespace tvb
