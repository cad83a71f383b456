// The bridge's strap pins and the interface lists they select.
#include "sim/strap_layout.h"

#include <array>
#include <span>

#include "sim/board_layouts.h"

namespace tvb::sim {
namespace {

using Roles = std::span<const InterfaceRole>;

constexpr InterfaceRole kIr = InterfaceRole::kIr;
constexpr InterfaceRole kInt = InterfaceRole::kInterrupt;
constexpr InterfaceRole kTs1 = InterfaceRole::kTs1;
constexpr InterfaceRole kTs2 = InterfaceRole::kTs2;
constexpr InterfaceRole kAudio = InterfaceRole::kAudio;
constexpr InterfaceRole kVideo = InterfaceRole::kVideo;
constexpr InterfaceRole kVbi = InterfaceRole::kVbi;
constexpr InterfaceRole kHanc = InterfaceRole::kHanc;

// Interface lists of one configuration, in interface-number order. Analog capture always
// brings audio, video, VBI and ancillary data; transport streams come before it.
// Later bridges: the interrupt interface first (interface 1).
constexpr InterfaceRole kInterruptOnly[] = {kInt};
constexpr InterfaceRole kTs1Only[] = {kInt, kTs1};
constexpr InterfaceRole kTs1Ts2[] = {kInt, kTs1, kTs2};
constexpr InterfaceRole kAnalog[] = {kInt, kAudio, kVideo, kVbi, kHanc};
constexpr InterfaceRole kAnalogTs1[] = {kInt, kTs1, kAudio, kVideo, kVbi, kHanc};
constexpr InterfaceRole kAnalogTs2[] = {kInt, kTs2, kAudio, kVideo, kVbi, kHanc};
constexpr InterfaceRole kAnalogTs1Ts2[] = {kInt, kTs1, kTs2, kAudio, kVideo, kVbi, kHanc};
// Revision-0 bridges: the infrared receiver (interface 0), then the interrupt interface.
constexpr InterfaceRole kRev0Ts1[] = {kIr, kInt, kTs1};
constexpr InterfaceRole kRev0Ts1Ts2[] = {kIr, kInt, kTs1, kTs2};
constexpr InterfaceRole kRev0Analog[] = {kIr, kInt, kAudio, kVideo, kVbi, kHanc};
constexpr InterfaceRole kRev0AnalogTs1[] = {kIr, kInt, kTs1, kAudio, kVideo, kVbi, kHanc};
constexpr InterfaceRole kRev0AnalogTs2[] = {kIr, kInt, kTs2, kAudio, kVideo, kVbi, kHanc};
constexpr InterfaceRole kRev0AnalogTs1Ts2[] = {kIr, kInt, kTs1, kTs2, kAudio, kVideo, kVbi, kHanc};
// Pins 0xF4 at full speed: the TS1 interface comes first and the infrared receiver last.
constexpr InterfaceRole kRev0Ts1FirstAtFullSpeed[] = {kTs1, kInt, kIr};

// A personality: its configurations in order (unused slots empty), and where a configuration
// orders its interfaces differently at full speed, that order.
struct Personality {
  std::string_view name;
  std::array<Roles, 3> configurations;
  std::array<Roles, 3> full_speed_order = {};
};

constexpr Personality kInterruptOnlyPersonality{"interrupt-only", {kInterruptOnly}};

// Later bridges: one configuration each.
constexpr Personality kTs1Personality{"ts1", {kTs1Only}};
constexpr Personality kTs1Ts2Personality{"ts1+ts2", {kTs1Ts2}};
constexpr Personality kAnalogPersonality{"analog", {kAnalog}};
constexpr Personality kAnalogTs1Personality{"analog+ts1", {kAnalogTs1}};
constexpr Personality kAnalogTs2Personality{"analog+ts2", {kAnalogTs2}};
constexpr Personality kAnalogTs1Ts2Personality{"analog+ts1+ts2", {kAnalogTs1Ts2}};

// Revision-0 bridges; some switch between configurations for digital, tuner and external
// inputs.
constexpr Personality kRev0Ts1Personality{"ts1", {kRev0Ts1}};
constexpr Personality kRev0Ts1Ts2Personality{"ts1+ts2", {kRev0Ts1Ts2}};
constexpr Personality kRev0AnalogPersonality{"analog", {kRev0Analog}};
constexpr Personality kRev0AnalogTs1Personality{"analog+ts1", {kRev0AnalogTs1}};
constexpr Personality kRev0AnalogTs2Personality{"analog+ts2", {kRev0AnalogTs2}};
constexpr Personality kRev0AnalogTs1Ts2Personality{"analog+ts1+ts2", {kRev0AnalogTs1Ts2}};
constexpr Personality kRev0TwoAnalogPersonality{"analog/analog", {kRev0Analog, kRev0Analog}};
constexpr Personality kRev0Ts1AnalogPersonality{"ts1/analog", {kRev0Ts1, kRev0Analog}};
constexpr Personality kRev0Ts1AnalogF4Personality{
    "ts1/analog", {kRev0Ts1, kRev0Analog}, {kRev0Ts1FirstAtFullSpeed}};
constexpr Personality kRev0Ts1TwoAnalogPersonality{"ts1/analog/analog",
                                                   {kRev0Ts1, kRev0Analog, kRev0Analog}};

// The strap pins select a personality when (strap AND mask) equals value.
struct PinPattern {
  std::uint8_t mask;
  std::uint8_t value;
  const Personality* personality;
};

// Later bridges read pins 7, 6, 2 and 1; with pin 6 set, pin 1 does not count. Any other
// combination names no personality.
constexpr std::uint8_t kPin6Clear = 0xC6;
constexpr std::uint8_t kPin6Set = 0xC4;
constexpr PinPattern kLaterPatterns[] = {
    {kPin6Clear, 0x04, &kTs1Personality},       {kPin6Clear, 0x06, &kTs1Ts2Personality},
    {kPin6Clear, 0x80, &kAnalogPersonality},    {kPin6Clear, 0x82, &kAnalogTs2Personality},
    {kPin6Clear, 0x84, &kAnalogTs1Personality}, {kPin6Clear, 0x86, &kAnalogTs1Ts2Personality},
    {kPin6Set, 0x44, &kTs1Personality},         {kPin6Set, 0xC0, &kAnalogPersonality},
    {kPin6Set, 0xC4, &kAnalogTs1Personality},
};

// Revision-0 bridges read pins 7 to 1; any combination not listed is the TS1 personality.
constexpr std::uint8_t kRev0Pins = 0xFE;
constexpr PinPattern kRev0Patterns[] = {
    {kRev0Pins, 0x04, &kRev0Ts1Personality},
    {kRev0Pins, 0x06, &kRev0Ts1Ts2Personality},
    {kRev0Pins, 0x80, &kRev0AnalogPersonality},
    {kRev0Pins, 0x82, &kRev0AnalogTs2Personality},
    {kRev0Pins, 0x84, &kRev0AnalogTs1Personality},
    {kRev0Pins, 0xBE, &kRev0AnalogTs1Ts2Personality},
    {kRev0Pins, 0xC8, &kRev0AnalogPersonality},
    {kRev0Pins, 0xD8, &kRev0AnalogPersonality},
    {kRev0Pins, 0xE0, &kRev0AnalogPersonality},
    {kRev0Pins, 0xF0, &kRev0AnalogPersonality},
    {kRev0Pins, 0xE8, &kRev0TwoAnalogPersonality},
    {kRev0Pins, 0xF8, &kRev0TwoAnalogPersonality},
    {kRev0Pins, 0xCC, &kRev0Ts1AnalogPersonality},
    {kRev0Pins, 0xDC, &kRev0Ts1AnalogPersonality},
    {kRev0Pins, 0xE4, &kRev0Ts1AnalogPersonality},
    {kRev0Pins, 0xF4, &kRev0Ts1AnalogF4Personality},
    {kRev0Pins, 0xEC, &kRev0Ts1TwoAnalogPersonality},
    {kRev0Pins, 0xFC, &kRev0Ts1TwoAnalogPersonality},
    {kRev0Pins, 0xFE, &kRev0Ts1TwoAnalogPersonality},
};

constexpr std::uint32_t kHighSpeedPin = 0x1;

const Personality* Find(std::span<const PinPattern> patterns, std::uint32_t strap) {
  for (const PinPattern& pattern : patterns) {
    if ((strap & pattern.mask) == pattern.value) return pattern.personality;
  }
  return nullptr;
}

// The interface list at the bus speed: VBI and ancillary data exist at high speed only.
std::vector<InterfaceRole> AtSpeed(Roles roles, BusSpeed speed) {
  std::vector<InterfaceRole> kept;
  for (const InterfaceRole role : roles) {
    if (speed == BusSpeed::kFull && (role == kVbi || role == kHanc)) continue;
    kept.push_back(role);
  }
  return kept;
}

}  // namespace

StrapLayout StrapLayout::For(bool revision_zero, std::uint32_t strap) {
  StrapLayout layout;
  layout.speed = (strap & kHighSpeedPin) != 0 ? BusSpeed::kHigh : BusSpeed::kFull;
  const Personality* personality = nullptr;
  if (revision_zero) {
    personality = Find(kRev0Patterns, strap);
    if (personality == nullptr) personality = &kRev0Ts1Personality;
  } else {
    personality = Find(kLaterPatterns, strap);
    if (personality == nullptr) {
      personality = &kInterruptOnlyPersonality;
      layout.matched = false;
    }
  }
  layout.name = personality->name;
  const std::uint8_t first_interface = revision_zero ? 0 : 1;
  std::uint8_t value = 1;
  for (std::size_t i = 0; i < personality->configurations.size(); ++i) {
    Roles roles = personality->configurations[i];
    if (roles.empty()) break;
    if (layout.speed == BusSpeed::kFull && !personality->full_speed_order[i].empty()) {
      roles = personality->full_speed_order[i];
    }
    const std::vector<InterfaceRole> kept = AtSpeed(roles, layout.speed);
    layout.configurations.push_back(
        MakeConfiguration(value++, kept, first_interface, layout.speed));
  }
  return layout;
}

}  // namespace tvb::sim
