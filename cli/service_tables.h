// The services of a multiplex as its tables announce them, read with libdvbv5's table parsers:
// the program numbers from the PAT, the names from the ATSC virtual channel table (terrestrial
// or cable, PID 0x1FFB) or the DVB service description table (PID 0x11). Sections are gathered
// from whole transport packets, also when they span several.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

// libdvbv5's logging context.
struct dvb_v5_fe_parms;

namespace tvb::cli {

struct Service {
  std::uint16_t program = 0;
  std::string name;      // empty when no table names it
  std::string vchannel;  // ATSC "major.minor"; empty for DVB
};

class ServiceTables {
 public:
  ServiceTables();
  ~ServiceTables();
  ServiceTables(const ServiceTables&) = delete;
  ServiceTables& operator=(const ServiceTables&) = delete;

  // Takes whole, aligned 188-byte packets.
  void Take(std::span<const std::uint8_t> packets);
  // Whether the PAT came and every program in it has a name.
  bool Complete() const;
  // The PAT's programs in its order, with the names found so far.
  std::vector<Service> Services() const;
  // The modulation an ATSC virtual channel table states for the multiplex (A/65's modulation
  // mode: 0x02 64-QAM, 0x03 256-QAM, 0x04 8-VSB); none without one.
  std::optional<std::uint8_t> modulation_mode() const { return modulation_mode_; }

 private:
  struct Collector {
    std::vector<std::uint8_t> section;
    bool open = false;
  };
  void TakePacket(std::span<const std::uint8_t> packet);
  // Appends to the PID's section and hands on what completes.
  void Collect(std::uint16_t pid, std::span<const std::uint8_t> bytes);
  void Parse(std::span<const std::uint8_t> section);

  dvb_v5_fe_parms* parms_;
  std::map<std::uint16_t, Collector> collectors_;
  std::vector<std::uint16_t> programs_;
  bool have_pat_ = false;
  std::map<std::uint16_t, Service> named_;  // by program number
  std::optional<std::uint8_t> modulation_mode_;
};

}  // namespace tvb::cli
