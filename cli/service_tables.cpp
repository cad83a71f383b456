// Table sections out of transport packets, parsed by libdvbv5.
#include "cli/service_tables.h"

#include <libdvbv5/desc_service.h>
#include <libdvbv5/descriptors.h>
#include <libdvbv5/dvb-fe.h>
#include <libdvbv5/pat.h>
#include <libdvbv5/sdt.h>
#include <libdvbv5/vct.h>

#include <algorithm>

namespace tvb::cli {

namespace {

constexpr std::size_t kPacketSize = 188;
constexpr std::uint16_t kPatPid = 0x0000;
constexpr std::uint16_t kSdtPid = 0x0011;
constexpr std::uint16_t kPsipPid = 0x1FFB;
constexpr std::uint8_t kPatTable = 0x00;
constexpr std::uint8_t kSdtTable = 0x42;
constexpr std::uint8_t kTvctTable = 0xC8;
constexpr std::uint8_t kCvctTable = 0xC9;
constexpr std::uint8_t kServiceDescriptor = 0x48;
constexpr std::uint8_t kStuffing = 0xFF;
constexpr std::size_t kSectionHeader = 3;  // table id and the 12-bit length after it

// The parsers' complaints about a damaged section are no news to the user: such a section
// names nothing, and the next one of the cycle comes soon.
void Quiet(int, const char*, ...) {}

std::size_t SectionSize(std::span<const std::uint8_t> section) {
  return kSectionHeader + (static_cast<std::size_t>(section[1] & 0x0F) << 8 | section[2]);
}

}  // namespace

ServiceTables::ServiceTables() : parms_(dvb_fe_dummy()) {
  if (parms_ != nullptr) parms_->logfunc = &Quiet;
  for (const std::uint16_t pid : {kPatPid, kSdtPid, kPsipPid}) collectors_[pid] = {};
}

ServiceTables::~ServiceTables() {
  if (parms_ != nullptr) dvb_fe_close(parms_);
}

void ServiceTables::Take(std::span<const std::uint8_t> packets) {
  for (std::size_t at = 0; at + kPacketSize <= packets.size(); at += kPacketSize) {
    TakePacket(packets.subspan(at, kPacketSize));
  }
}

bool ServiceTables::Complete() const {
  return have_pat_ && std::all_of(programs_.begin(), programs_.end(),
                                  [this](std::uint16_t p) { return named_.contains(p); });
}

std::vector<Service> ServiceTables::Services() const {
  std::vector<Service> services;
  for (const std::uint16_t program : programs_) {
    const auto named = named_.find(program);
    services.push_back(named != named_.end() ? named->second : Service{program, "", ""});
  }
  return services;
}

void ServiceTables::TakePacket(std::span<const std::uint8_t> packet) {
  const auto pid = static_cast<std::uint16_t>(((packet[1] & 0x1F) << 8) | packet[2]);
  if (!collectors_.contains(pid) || (packet[3] & 0x10) == 0) return;
  std::size_t payload = 4;
  if ((packet[3] & 0x20) != 0) payload += 1 + packet[4];
  if (payload >= kPacketSize) return;
  std::span<const std::uint8_t> bytes = packet.subspan(payload);
  Collector& collector = collectors_[pid];
  if ((packet[1] & 0x40) == 0) {
    if (collector.open) Collect(pid, bytes);
    return;
  }
  // A section starts here, after the pointer field and the end of the one before.
  const std::size_t pointer = bytes[0];
  if (1 + pointer > bytes.size()) return;
  if (collector.open) Collect(pid, bytes.subspan(1, pointer));
  collector.section.clear();
  collector.open = true;
  Collect(pid, bytes.subspan(1 + pointer));
}

void ServiceTables::Collect(std::uint16_t pid, std::span<const std::uint8_t> bytes) {
  Collector& collector = collectors_[pid];
  collector.section.insert(collector.section.end(), bytes.begin(), bytes.end());
  // More sections may follow in the same packet, up to the stuffing.
  while (collector.open && collector.section.size() >= kSectionHeader) {
    if (collector.section[0] == kStuffing) {
      collector.open = false;
      break;
    }
    const std::size_t size = SectionSize(collector.section);
    if (collector.section.size() < size) break;
    Parse(std::span<const std::uint8_t>(collector.section).first(size));
    collector.section.erase(collector.section.begin(),
                            collector.section.begin() + static_cast<std::ptrdiff_t>(size));
  }
}

void ServiceTables::Parse(std::span<const std::uint8_t> section) {
  const auto length = static_cast<ssize_t>(section.size());
  switch (section[0]) {
    case kPatTable: {
      dvb_table_pat* pat = nullptr;
      if (dvb_table_pat_init(parms_, section.data(), length, &pat) > 0 && pat != nullptr) {
        programs_.clear();
        dvb_pat_program_foreach(program, pat) {
          // Program 0 points at the network information table, not at a service.
          if (program->service_id != 0) programs_.push_back(program->service_id);
        }
        have_pat_ = true;
      }
      if (pat != nullptr) dvb_table_pat_free(pat);
      break;
    }
    case kSdtTable: {
      dvb_table_sdt* sdt = nullptr;
      if (dvb_table_sdt_init(parms_, section.data(), length, &sdt) > 0 && sdt != nullptr) {
        dvb_sdt_service_foreach(service, sdt) {
          dvb_desc_find(struct dvb_desc_service, descriptor, service, kServiceDescriptor) {
            if (descriptor->name != nullptr) {
              named_[service->service_id] = Service{service->service_id, descriptor->name, ""};
            }
          }
        }
      }
      if (sdt != nullptr) dvb_table_sdt_free(sdt);
      break;
    }
    case kTvctTable:
    case kCvctTable: {
      atsc_table_vct* vct = nullptr;
      // libdvbv5 1.22 misreads the field after the channel records (the additional
      // descriptors) and reports a failure, yet has parsed every channel by then: the
      // channels are taken whatever it returns.
      atsc_table_vct_init(parms_, section.data(), length, &vct);
      if (vct != nullptr) {
        atsc_vct_channel_foreach(channel, vct) {
          modulation_mode_ = static_cast<std::uint8_t>(channel->modulation_mode);
          named_[channel->program_number] =
              Service{channel->program_number, channel->short_name,
                      std::to_string(channel->major_channel_number) + "." +
                          std::to_string(channel->minor_channel_number)};
        }
      }
      if (vct != nullptr) atsc_table_vct_free(vct);
      break;
    }
    default:
      break;
  }
}

}  // namespace tvb::cli
