// The system a command runs against: the driver registered with the plug-and-play manager, one
// virtual board with its profile imported under the device's driver key, plugged in (the
// driver's start runs) and unplugged at the end. The board runs in virtual time.
//
//   Session session;
//   if (auto failure = session.Open({.board = "dvb-hybrid"})) ...
//   ... session.client() enumerates and opens the device's filters ...
//   session.Close();
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "cli/failure.h"
#include "platform/ks/client.h"
#include "platform/ks/device.h"
#include "platform/ks/pnp_manager.h"
#include "sim/board_file.h"
#include "sim/virtual_bridge.h"

namespace tvb::cli {

class Session {
 public:
  struct Options {
    std::string board;      // a board name from the boards folder, or a path to a .board file
    std::string pcap;       // a usbmon capture of the board's USB traffic; empty: none
    std::string air;        // an air file; empty: the board's own
    std::string signal_ts;  // a .ts file every digital multiplex sends; empty: their own
  };

  // The device's driver key, where the board profile is imported (a fresh key every session).
  static constexpr std::string_view kDriverKey =
      "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Class\\"
      "{4D36E96C-E325-11CE-BFC1-08002BE10318}\\0000";

  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  // Unplugs the board if Close has not.
  ~Session();

  // Loads the board, imports its profile, makes the virtual bridge with its tuner chip and
  // air, starts the capture and plugs the board. A failure leaves no device behind.
  std::optional<Failure> Open(const Options& options);
  // Unplugs the board (the driver's stop and removal run) and ends the capture.
  std::optional<Failure> Close();
  // Pulls the board out: it answers no request from now on and the bus reports it gone.
  void SurpriseRemove();

  // Only after a successful Open.
  const sim::BoardFile& board() const { return *board_; }
  sim::VirtualBridge& bridge() { return *bridge_; }
  ks::Client& client() { return client_; }
  // The device instance path, e.g. "USB\VID_7A6B&PID_1F41\KA0000004711".
  const std::string& instance_id() const { return instance_id_; }

  // The decoded request trace so far, one request (or sleep) per line; nothing before Open
  // has made the bridge.
  void WriteTrace(std::ostream& out) const;

 private:
  std::optional<Failure> ImportProfile();
  // The tuner chip and the air (the board's, or the one the options name).
  std::optional<Failure> TuneIn(const Options& options);
  std::optional<Failure> Plug();

  std::optional<sim::BoardFile> board_;
  std::string instance_id_;
  // Outlives the manager, whose destructor still talks to the board.
  std::unique_ptr<sim::VirtualBridge> bridge_;
  ks::PnpManager system_{Registry::System()};
  ks::Client client_{system_};
  ks::DeviceId device_ = 0;
};

}  // namespace tvb::cli
