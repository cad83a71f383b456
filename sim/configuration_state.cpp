// Configuration and interface selection as the USB stack carries them out.
#include "sim/configuration_state.h"

#include <algorithm>

namespace tvb::sim {

using usbstack::InterfaceInformation;

// Only a reference to the board is kept, so the board must outlive this state.
ConfigurationState::ConfigurationState(const BoardDescription& board) : board_(board) {}

std::int32_t ConfigurationState::SelectConfiguration(std::uint8_t configuration_value,
                                                     std::vector<InterfaceInformation>& blocks,
                                                     usbstack::ConfigurationHandle& handle,
                                                     std::vector<std::uint8_t>& closed) {
  std::lock_guard guard(mutex_);
  // Deconfiguring closes every pipe and forgets the settings; the halted set is left as it is.
  if (configuration_value == 0) {
    Close(std::nullopt, closed);
    configuration_.reset();
    configuration_handle_ = 0;
    settings_.clear();
    handle = 0;
    return usbstack::kUsbdStatusSuccess;
  }
  const auto& configurations = board_.configurations;
  const auto it = std::find_if(configurations.begin(), configurations.end(),
                               [&](const auto& c) { return c.value == configuration_value; });
  // An unknown configuration value fails before anything changes.
  if (it == configurations.end()) return usbstack::kUsbdStatusInvalidParameter;
  // Check every block before anything changes.
  for (const InterfaceInformation& block : blocks) {
    // Every block must name an interface and setting of the chosen configuration, and its length
    // must match that setting's endpoint count; any mismatch returns before any pipe is closed.
    const InterfaceLayout* interface = it->Interface(block.interface_number);
    const AlternateSettingLayout* setting =
        interface ? interface->Setting(block.alternate_setting) : nullptr;
    if (setting == nullptr ||
        block.length != InterfaceInformation::LengthFor(setting->endpoints.size())) {
      return usbstack::kUsbdStatusInvalidParameter;
    }
  }
  // `closed` is appended to, not cleared, so it also keeps whatever the caller already put in it.
  Close(std::nullopt, closed);
  configuration_ = static_cast<std::size_t>(it - configurations.begin());
  // Configuration, interface and pipe handles all come from one counter: a first selection of one
  // interface with two endpoints hands out 0x1000, 0x1001, 0x1002 and 0x1003.
  configuration_handle_ = next_handle_++;
  settings_.clear();
  // Every interface starts at setting 0, but only interfaces that have a block get pipes opened
  // below.
  for (const InterfaceLayout& interface : it->interfaces) settings_[interface.number] = 0;
  for (InterfaceInformation& block : blocks) {
    // This cannot be null here: the loop above returned for any block whose interface or setting
    // was missing.
    const InterfaceLayout& interface = *it->Interface(block.interface_number);
    Open(interface, *interface.Setting(block.alternate_setting), block);
  }
  handle = configuration_handle_;
  return usbstack::kUsbdStatusSuccess;
}

std::int32_t ConfigurationState::SelectInterface(usbstack::ConfigurationHandle handle,
                                                 InterfaceInformation& block,
                                                 std::vector<std::uint8_t>& closed) {
  std::lock_guard guard(mutex_);
  // A handle from an earlier SelectConfiguration is rejected once a new one has been made, because
  // each selection takes a fresh handle.
  if (!configuration_ || handle != configuration_handle_) {
    return usbstack::kUsbdStatusInvalidParameter;
  }
  const InterfaceLayout* interface = CurrentInterface(block.interface_number);
  const AlternateSettingLayout* setting =
      interface ? interface->Setting(block.alternate_setting) : nullptr;
  if (setting == nullptr ||
      block.length != InterfaceInformation::LengthFor(setting->endpoints.size())) {
    return usbstack::kUsbdStatusInvalidParameter;
  }
  // The interface's old pipes are closed only after validation, so a rejected block leaves them
  // open.
  Close(block.interface_number, closed);
  Open(*interface, *setting, block);
  return usbstack::kUsbdStatusSuccess;
}

std::optional<ConfigurationState::Pipe> ConfigurationState::FindPipe(
    usbstack::PipeHandle handle) const {
  std::lock_guard guard(mutex_);
  const auto it = pipes_.find(handle);
  if (it == pipes_.end()) return std::nullopt;
  return it->second;
}

bool ConfigurationState::HasEndpoint(std::uint8_t address) const {
  std::lock_guard guard(mutex_);
  // Endpoint 0 counts in both directions, whatever pipes are open.
  if ((address & 0x7F) == 0) return true;
  return std::any_of(pipes_.begin(), pipes_.end(),
                     [&](const auto& entry) { return entry.second.endpoint.address == address; });
}

bool ConfigurationState::IsHalted(std::uint8_t endpoint) const {
  std::lock_guard guard(mutex_);
  return halted_.contains(endpoint);
}

void ConfigurationState::SetHalted(std::uint8_t endpoint, bool halted) {
  std::lock_guard guard(mutex_);
  if (halted) {
    halted_.insert(endpoint);
  } else {
    halted_.erase(endpoint);
  }
}

void ConfigurationState::ClearHalts() {
  std::lock_guard guard(mutex_);
  halted_.clear();
}

std::optional<std::size_t> ConfigurationState::CurrentConfiguration() const {
  std::lock_guard guard(mutex_);
  return configuration_;
}

std::optional<std::uint8_t> ConfigurationState::AlternateSetting(
    std::uint8_t interface_number) const {
  std::lock_guard guard(mutex_);
  const auto it = settings_.find(interface_number);
  if (it == settings_.end()) return std::nullopt;
  return it->second;
}

const InterfaceLayout* ConfigurationState::CurrentInterface(std::uint8_t number) const {
  // Callers must already hold `mutex_`.
  if (!configuration_) return nullptr;
  return board_.configurations[*configuration_].Interface(number);
}

void ConfigurationState::Open(const InterfaceLayout& interface,
                              const AlternateSettingLayout& setting, InterfaceInformation& block) {
  // Replaces any earlier setting recorded for this interface.
  settings_[interface.number] = setting.number;
  block.klass = interface.interface_class;
  block.sub_class = interface.interface_sub_class;
  block.protocol = interface.interface_protocol;
  block.interface_handle = next_handle_++;
  block.pipes.resize(setting.endpoints.size());
  for (std::size_t i = 0; i < setting.endpoints.size(); ++i) {
    const EndpointLayout& endpoint = setting.endpoints[i];
    usbstack::PipeInformation& pipe = block.pipes[i];
    // The block reports BytesPerInterval as the pipe's maximum packet size.
    pipe.maximum_packet_size = endpoint.BytesPerInterval();
    pipe.endpoint_address = endpoint.address;
    pipe.interval = endpoint.interval;
    pipe.pipe_type = endpoint.type;
    pipe.pipe_handle = next_handle_++;
    // The pipe is looked up by its handle in FindPipe, which hands back a copy.
    pipes_[pipe.pipe_handle] = Pipe{interface.number, endpoint};
    // A new pipe starts without a halt.
    halted_.erase(endpoint.address);
  }
}

void ConfigurationState::Close(std::optional<std::uint8_t> interface_number,
                               std::vector<std::uint8_t>& closed) {
  // With no interface number every pipe is removed; `erase` returns the next iterator so the walk
  // continues.
  for (auto it = pipes_.begin(); it != pipes_.end();) {
    if (interface_number && it->second.interface_number != *interface_number) {
      ++it;
      continue;
    }
    // Addresses are appended in the order of the pipe handles.
    closed.push_back(it->second.endpoint.address);
    it = pipes_.erase(it);
  }
}

}  // namespace tvb::sim
