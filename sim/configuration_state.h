// The USB configuration of the virtual bridge as the stack keeps it: the selected
// configuration, the alternate setting of each interface, the handles handed out for the
// configuration, interfaces and pipes, and the halted state of the endpoints. Selections
// fill the stack's interface information blocks. Thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "platform/usbstack/usb_types.h"
#include "sim/board_description.h"

namespace tvb::sim {

class ConfigurationState {
 public:
  struct Pipe {
    std::uint8_t interface_number;
    EndpointLayout endpoint;
  };

  explicit ConfigurationState(const BoardDescription& board);

  // SET_CONFIGURATION of the configuration with `configuration_value` (0 deconfigures):
  // every interface goes to its setting 0 except those whose block asks for another; the
  // blocks are filled with handles and pipes. Returns a USBD status; on failure nothing
  // changes. `closed` receives the endpoints whose pipes went away.
  std::int32_t SelectConfiguration(std::uint8_t configuration_value,
                                   std::vector<usbstack::InterfaceInformation>& blocks,
                                   usbstack::ConfigurationHandle& handle,
                                   std::vector<std::uint8_t>& closed);
  // SET_INTERFACE for the block's interface and alternate setting; the block's Length must be
  // that of the setting's endpoints.
  std::int32_t SelectInterface(usbstack::ConfigurationHandle handle,
                               usbstack::InterfaceInformation& block,
                               std::vector<std::uint8_t>& closed);

  std::optional<Pipe> FindPipe(usbstack::PipeHandle handle) const;
  // Whether the endpoint exists in the current settings; endpoint 0 always does.
  bool HasEndpoint(std::uint8_t address) const;
  bool IsHalted(std::uint8_t endpoint) const;
  void SetHalted(std::uint8_t endpoint, bool halted);
  void ClearHalts();

  // The index of the selected configuration in the board's list.
  std::optional<std::size_t> CurrentConfiguration() const;
  std::optional<std::uint8_t> AlternateSetting(std::uint8_t interface_number) const;

 private:
  const InterfaceLayout* CurrentInterface(std::uint8_t number) const;
  // Fills the block from the layout and opens its pipes.
  void Open(const InterfaceLayout& interface, const AlternateSettingLayout& setting,
            usbstack::InterfaceInformation& block);
  // Closes the pipes of one interface (all when nothing is given).
  void Close(std::optional<std::uint8_t> interface_number, std::vector<std::uint8_t>& closed);

  const BoardDescription& board_;
  mutable std::mutex mutex_;
  std::optional<std::size_t> configuration_;
  usbstack::ConfigurationHandle configuration_handle_ = 0;
  std::map<std::uint8_t, std::uint8_t> settings_;  // interface number -> alternate setting
  std::map<usbstack::PipeHandle, Pipe> pipes_;
  std::set<std::uint8_t> halted_;
  std::uintptr_t next_handle_ = 0x1000;
};

}  // namespace tvb::sim
