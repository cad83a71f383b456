// Virtual boards plugged into a system that runs the driver, as the framework would do it: the
// driver entry registers the device descriptor, each board is a virtual bridge with a driver
// key holding its board profile.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/device_context.h"
#include "driver/device_dispatch.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/pool.h"
#include "platform/kernel/registry.h"
#include "platform/kernel/registry_key.h"
#include "platform/ks/client.h"
#include "platform/ks/device.h"
#include "platform/ks/pnp_manager.h"
#include "sim/board_file.h"
#include "sim/board_layouts.h"
#include "sim/virtual_bridge.h"
#include "tests/support/case_name.h"

namespace tvb::testing {

using Lines = std::vector<std::string>;

// The default board on a revision-0 bridge: its interfaces are numbered from 0.
inline sim::BoardDescription Revision0Board() {
  sim::BoardDescription board = sim::DefaultBoard();
  board.identity.bcd_device = 0;
  constexpr sim::InterfaceRole kRoles[] = {sim::InterfaceRole::kInterrupt};
  board.configurations = {sim::MakeConfiguration(1, kRoles, 0, board.speed)};
  return board;
}

// A board as the bus reports it: the bridge, where its profile lives, the manager's id once
// plugged.
struct Board {
  std::unique_ptr<sim::VirtualBridge> bridge;
  std::string driver_key;
  std::string instance_id;
  ks::DeviceId id = 0;
};

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Registry::System().Clear();
    Pool::ResetFaults();
    ASSERT_EQ(DriverEntry(system_), STATUS_SUCCESS);
  }
  void TearDown() override { Pool::ResetFaults(); }

  // A new board with an empty driver key (no "DriverData").
  Board& AddBoard(sim::BoardDescription description = sim::DefaultBoard()) {
    auto board = std::make_unique<Board>();
    const std::string number = std::to_string(boards_.size() + 1);
    board->bridge = std::make_unique<sim::VirtualBridge>(std::move(description));
    board->driver_key =
        "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Class\\"
        "{4D36E96C-E325-11CE-BFC1-08002BE10318}\\000" +
        number;
    board->instance_id = "USB\\VID_7A6B&PID_0141\\" + number;
    RegistryKey key;
    EXPECT_EQ(Registry::System().CreateKey(board->driver_key, &key), STATUS_SUCCESS);
    boards_.push_back(std::move(board));
    return *boards_.back();
  }

  // A shipped board with its profile imported.
  Board& AddShipped(const char* name) {
    std::string error;
    const std::optional<sim::BoardFile> file = sim::BoardFile::Find(name, &error);
    EXPECT_TRUE(file) << error;
    Board& board = AddBoard(file->board);
    EXPECT_EQ(file->ImportProfile(Registry::System(), board.driver_key, &error), STATUS_SUCCESS)
        << error;
    return board;
  }

  // Writes a board-profile value (creating "DriverData") with any type and data.
  void SetProfileData(const Board& board, std::string_view name, RegType type,
                      std::vector<std::uint8_t> data) {
    RegistryKey key;
    ASSERT_EQ(Registry::System().CreateKey(board.driver_key + "\\DriverData", &key),
              STATUS_SUCCESS);
    ASSERT_EQ(key.SetValue(name, type, data), STATUS_SUCCESS);
  }
  void SetProfileValue(const Board& board, std::string_view name, std::uint32_t value) {
    SetProfileData(board, name, RegType::kDword, DwordData(value));
  }

  NTSTATUS Plug(Board& board) {
    return system_.Plug(ks::DeviceNode{board.bridge.get(), board.driver_key, board.instance_id},
                        &board.id);
  }
  // Plugs a board that must start; its trace then holds the start alone.
  Board& PlugStarted(sim::BoardDescription description = sim::DefaultBoard()) {
    Board& board = AddBoard(std::move(description));
    EXPECT_EQ(Plug(board), STATUS_SUCCESS);
    return board;
  }

  DeviceContext& Context(const Board& board) {
    return *static_cast<DeviceContext*>(system_.FindDevice(board.id)->context());
  }

  // The test thread takes part in virtual time before any bridge's bus thread idles.
  bool joined_ = (Clock::Delay(Timeout{0}), true);
  // Before the system: the system's destructor removes the devices, which still talk to them.
  std::vector<std::unique_ptr<Board>> boards_;
  ks::PnpManager system_{Registry::System()};
  ks::Client client_{system_};
};

}  // namespace tvb::testing
