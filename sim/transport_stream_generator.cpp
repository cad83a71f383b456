// The generated transport stream: PSI tables, PCR and counting payload.
#include "sim/transport_stream_generator.h"

#include <algorithm>
#include <vector>

namespace tvb::sim {
namespace {

constexpr std::uint8_t kPatTableId = 0x00;
constexpr std::uint8_t kPmtTableId = 0x02;
constexpr std::uint8_t kSdtTableId = 0x42;  // actual transport stream
constexpr std::uint8_t kMgtTableId = 0xC7;
constexpr std::uint8_t kTvctTableId = 0xC8;
constexpr std::uint8_t kCvctTableId = 0xC9;
// MGT table types of the current terrestrial and cable VCT.
constexpr std::uint16_t kMgtTvctCurrent = 0x0000;
constexpr std::uint16_t kMgtCvctCurrent = 0x0002;
constexpr std::uint8_t kAtscDigitalTelevision = 0x02;  // VCT service type
constexpr std::uint8_t kDvbDigitalTelevision = 0x01;   // service descriptor's service type
constexpr std::uint8_t kServiceDescriptor = 0x48;
constexpr std::uint8_t kRunning = 4;  // SDT running status
constexpr std::uint16_t kOriginalNetworkId = 1;
// The packets of the cycle that carry the naming tables: after the PMTs and the first PCR.
constexpr std::uint32_t kNamingSlot = 5;
constexpr std::uint8_t kPrivateStream2 = 0xBF;
constexpr std::size_t kHeaderSize = 4;
constexpr std::size_t kPesHeaderSize = 6;
// 188 - 4 - 6 = 178 bytes (0xB2), the PES packet length: everything in the transport packet after
// the PES header.
constexpr std::size_t kPesLength =
    TransportStreamSource::kPacketSize - kHeaderSize - kPesHeaderSize;
// Bytes of the big-endian packet count; 178 - 8 - 1 = 169 fill bytes remain after it and the
// service byte.
constexpr std::size_t kNumberSize = 8;
constexpr std::uint8_t kStuffing = 0xFF;

void PutWord(std::vector<std::uint8_t>& out, std::uint32_t word) {
  out.push_back(static_cast<std::uint8_t>(word >> 8));
  out.push_back(static_cast<std::uint8_t>(word));
}

void PutLong(std::vector<std::uint8_t>& out, std::uint32_t word) {
  PutWord(out, word >> 16);
  PutWord(out, word & 0xFFFF);
}

// A long-form section: table id, length, the extension id, version 0 (current), section 0 of
// 0, `body`, and the CRC. The PSIP and DVB service tables set the bit that MPEG's own tables
// keep clear (private indicator, reserved for future use).
std::vector<std::uint8_t> Section(std::uint8_t table_id, std::uint16_t extension,
                                  const std::vector<std::uint8_t>& body, bool private_bit = false) {
  std::vector<std::uint8_t> section;
  // Counts the extension id, version and section numbers (5 bytes), the body and the 4-byte CRC; a
  // two-service PAT body of 8 bytes gives 17.
  const std::size_t length = 5 + body.size() + 4;  // after the length field, CRC included
  section.push_back(table_id);
  // Section syntax indicator set, then the private bit as chosen, two reserved ones, and the top
  // bits of the length in the low nibble.
  section.push_back(static_cast<std::uint8_t>((private_bit ? 0xF0 : 0xB0) | (length >> 8)));
  section.push_back(static_cast<std::uint8_t>(length));
  PutWord(section, extension);
  section.push_back(0xC1);  // version 0, current
  section.push_back(0x00);  // section number
  section.push_back(0x00);  // last section number
  section.insert(section.end(), body.begin(), body.end());
  // The CRC covers every byte from the table id through the body and is appended big-endian.
  PutLong(section, TransportStreamGenerator::Crc32(section));
  return section;
}

void PutPid(std::vector<std::uint8_t>& out, std::uint16_t pid) {
  out.push_back(static_cast<std::uint8_t>(0xE0 | (pid >> 8)));
  out.push_back(static_cast<std::uint8_t>(pid));
}

}  // namespace

std::uint32_t TransportStreamGenerator::Crc32(std::span<const std::uint8_t> bytes) {
  // MSB-first CRC-32 with the MPEG polynomial 0x04C11DB7, starting from all ones and returned
  // without a final inversion.
  std::uint32_t crc = 0xFFFFFFFF;
  for (const std::uint8_t byte : bytes) {
    crc ^= static_cast<std::uint32_t>(byte) << 24;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x80000000) != 0 ? (crc << 1) ^ 0x04C11DB7 : crc << 1;
    }
  }
  return crc;
}

std::optional<TransportStreamGenerator::Count> TransportStreamGenerator::CountOf(
    std::span<const std::uint8_t, kPacketSize> packet) {
  // The 13-bit PID: the low five bits of byte 1 and all of byte 2.
  const auto pid = static_cast<std::uint16_t>(((packet[1] & 0x1F) << 8) | packet[2]);
  std::uint32_t service = 0;
  // Maps the PID to its 1-based service; service stays 0 for any PID that is not a service stream,
  // such as the PAT or PCR.
  for (std::uint32_t s = 1; s <= kMaxServices; ++s) {
    if (pid == StreamPid(s)) service = s;
  }
  const std::uint8_t* pes = packet.data() + kHeaderSize;
  // Beyond the PID, the payload must open with the private-stream-2 PES start code and name the
  // same service the PID belongs to.
  if (service == 0 || packet[0] != kSyncByte || pes[0] != 0 || pes[1] != 0 || pes[2] != 1 ||
      pes[3] != kPrivateStream2 || pes[kPesHeaderSize + kNumberSize] != service) {
    return std::nullopt;
  }
  std::uint64_t number = 0;
  for (std::size_t i = 0; i < kNumberSize; ++i) number = (number << 8) | pes[kPesHeaderSize + i];
  const std::uint8_t* fill = pes + kPesHeaderSize + kNumberSize + 1;
  const std::size_t fill_size = kPesLength - kNumberSize - 1;
  for (std::size_t k = 0; k < fill_size; ++k) {
    // Fill byte k is the low byte of number + k: a count of 300 expects 44, 45, 46 and so on.
    if (fill[k] != static_cast<std::uint8_t>(number + k)) return std::nullopt;
  }
  return Count{service, number};
}

TransportStreamGenerator::TransportStreamGenerator(Settings settings) : settings_(settings) {
  // Out-of-range counts are pulled into 1..2 here, so the schedule and counts_ only ever see those
  // values.
  settings_.services = std::clamp<std::uint32_t>(settings_.services, 1, kMaxServices);
  // A zero rate would divide by zero in WritePcr, so it falls back to the default 19,392,658.
  if (settings_.bit_rate == 0) settings_.bit_rate = Settings{}.bit_rate;
}

void TransportStreamGenerator::NextPacket(std::span<std::uint8_t, kPacketSize> packet) {
  // The cycle with two services: slot 0 PAT, 1 and 2 PMTs, 4, 12, 20 and 28 PCR, 5 and 6 naming
  // tables when any are chosen, payload in all other slots; with one service slot 2 is payload
  // too.
  const auto slot = static_cast<std::uint32_t>(packet_ % kCycle);
  if (slot == 0) {
    WritePat(packet);
  } else if (slot <= settings_.services) {
    WritePmt(slot, packet);
  } else if (slot % 8 == 4) {
    WritePcr(packet);
  } else if (!WriteNamingTable(slot, packet)) {
    // Service payloads alternate round-robin regardless of slot, so with two services they run 1,
    // 2, 1, 2 across cycle boundaries as well.
    WritePayload(next_service_ + 1, packet);
    next_service_ = (next_service_ + 1) % settings_.services;
  }
  // packet_ counts every packet, tables and PCR included, and WritePcr reads it before this step,
  // so a PCR carries its own packet's start time.
  ++packet_;
}

void TransportStreamGenerator::WriteHeader(std::uint16_t pid, bool unit_start,
                                           std::span<std::uint8_t, kPacketSize> packet) {
  packet[0] = kSyncByte;
  // 0x40 is the payload unit start indicator; a PID up to 0x1FFF fills the low five bits of this
  // byte and all of the next.
  packet[1] = static_cast<std::uint8_t>((unit_start ? 0x40 : 0x00) | (pid >> 8));
  packet[2] = static_cast<std::uint8_t>(pid);
  // continuity_ holds a counter for each of the 8192 PIDs; the current value is sent, then it
  // advances modulo 16, so 15 is followed by 0.
  packet[3] = static_cast<std::uint8_t>(0x10 | continuity_[pid]);  // payload only
  continuity_[pid] = static_cast<std::uint8_t>((continuity_[pid] + 1) & 0xF);
}

void TransportStreamGenerator::WritePat(std::span<std::uint8_t, kPacketSize> packet) {
  std::vector<std::uint8_t> body;
  for (std::uint32_t service = 1; service <= settings_.services; ++service) {
    // One four-byte entry per service: program number, then its PMT PID (0x100 or 0x200).
    PutWord(body, service);  // program number
    PutPid(body, PmtPid(service));
  }
  WriteSection(kPatPid, Section(kPatTableId, settings_.transport_stream_id, body), packet);
}

void TransportStreamGenerator::WritePmt(std::uint32_t service,
                                        std::span<std::uint8_t, kPacketSize> packet) {
  std::vector<std::uint8_t> body;
  // Every service names the one PCR PID 0x1FF as its clock reference.
  PutPid(body, kPcrPid);
  body.push_back(0xF0);  // no program descriptors
  body.push_back(0x00);
  body.push_back(kPrivateStreamType);
  PutPid(body, StreamPid(service));
  body.push_back(0xF0);  // no stream descriptors
  body.push_back(0x00);
  // The PMT's extension id is the program number, matching its PAT entry.
  WriteSection(PmtPid(service), Section(kPmtTableId, static_cast<std::uint16_t>(service), body),
               packet);
}

void TransportStreamGenerator::WriteSection(std::uint16_t pid,
                                            const std::vector<std::uint8_t>& section,
                                            std::span<std::uint8_t, kPacketSize> packet) {
  WriteHeader(pid, true, packet);
  packet[kHeaderSize] = 0;  // pointer field: the section starts right after it
  // Stuffs the whole payload first, then copies the section over its start, so the bytes after the
  // section read 0xFF. The section must fit the 183 bytes left; the two-service VCT, for example,
  // is 80.
  std::fill(packet.begin() + kHeaderSize + 1, packet.end(), kStuffing);
  std::copy(section.begin(), section.end(), packet.begin() + kHeaderSize + 1);
}

std::string TransportStreamGenerator::ServiceName(const Settings& settings, std::uint32_t service) {
  std::string name = settings.name + " " + std::to_string(service);
  const bool atsc =
      settings.tables == Tables::kAtscTerrestrial || settings.tables == Tables::kAtscCable;
  // ATSC short names hold seven characters: "Service 1" becomes "Service". DVB names keep their
  // full length.
  if (atsc && name.size() > kShortNameLength) name.resize(kShortNameLength);
  return name;
}

bool TransportStreamGenerator::WriteNamingTable(std::uint32_t slot,
                                                std::span<std::uint8_t, kPacketSize> packet) {
  if (slot < kNamingSlot) return false;
  // Table 0 is slot 5 and table 1 slot 6.
  const std::uint32_t table = slot - kNamingSlot;
  switch (settings_.tables) {
    case Tables::kNone:
      return false;
    case Tables::kAtscTerrestrial:
    case Tables::kAtscCable:
      if (table > 1) return false;
      WriteSection(kPsipPid, table == 0 ? Mgt() : Vct(), packet);
      return true;
    case Tables::kDvb:
      // The SDT takes slot 5 only; slot 6 then goes to payload.
      if (table > 0) return false;
      WriteSection(kSdtPid, Sdt(), packet);
      return true;
  }
  return false;
}

// The master guide table lists the one virtual channel table with its PID and size.
std::vector<std::uint8_t> TransportStreamGenerator::Mgt() const {
  const bool cable = settings_.tables == Tables::kAtscCable;
  std::vector<std::uint8_t> body;
  body.push_back(0x00);  // protocol version
  PutWord(body, 1);      // tables defined
  // The single table type: current cable or current terrestrial VCT, matching the table id Vct()
  // uses.
  PutWord(body, cable ? kMgtCvctCurrent : kMgtTvctCurrent);
  PutPid(body, kPsipPid);
  body.push_back(0xE0);  // version 0
  // The announced size is that of the whole section Vct() returns, built again here, so the two
  // stay in step.
  PutLong(body, static_cast<std::uint32_t>(Vct().size()));
  PutWord(body, 0xF000);  // no table type descriptors
  PutWord(body, 0xF000);  // no descriptors
  return Section(kMgtTableId, 0x0000, body, true);
}

std::vector<std::uint8_t> TransportStreamGenerator::Vct() const {
  const bool cable = settings_.tables == Tables::kAtscCable;
  std::vector<std::uint8_t> body;
  body.push_back(0x00);  // protocol version
  body.push_back(static_cast<std::uint8_t>(settings_.services));
  for (std::uint32_t service = 1; service <= settings_.services; ++service) {
    // The short name: UTF-16 code units, zero-padded.
    const std::string name = ServiceName(settings_, service);
    for (std::size_t i = 0; i < kShortNameLength; ++i) {
      // Each byte widens to one UTF-16 unit; names shorter than seven characters are padded with
      // zero units.
      PutWord(body, i < name.size() ? static_cast<unsigned char>(name[i]) : 0);
    }
    // Reserved, major (10 bits), minor (10 bits), modulation mode.
    PutLong(body, 0xF0000000u | std::uint32_t{settings_.major_channel & 0x3FFu} << 18 |
                      (service & 0x3FF) << 8 | settings_.modulation_mode);
    PutLong(body, 0);  // carrier frequency: deprecated, 0
    PutWord(body, settings_.transport_stream_id);
    PutWord(body, service);  // program number
    // ETM location 0, not access controlled, not hidden, reserved (cable: path 0, in band),
    // shown in the guide, reserved, service type.
    PutWord(body, 0x0DC0 | kAtscDigitalTelevision);
    PutWord(body, service);  // source id
    PutWord(body, 0xFC00);   // no descriptors
  }
  PutWord(body, 0xFC00);  // no additional descriptors
  // The table id picks the cable or terrestrial VCT; the extension id is the transport stream id.
  return Section(cable ? kCvctTableId : kTvctTableId, settings_.transport_stream_id, body, true);
}

std::vector<std::uint8_t> TransportStreamGenerator::Sdt() const {
  std::vector<std::uint8_t> body;
  PutWord(body, kOriginalNetworkId);
  body.push_back(0xFF);  // reserved for future use
  for (std::uint32_t service = 1; service <= settings_.services; ++service) {
    const std::string name = ServiceName(settings_, service);
    // Service descriptor: tag, length filled in below, service type, then the provider name (the
    // settings name) and the full service name, each preceded by a one-byte length.
    std::vector<std::uint8_t> descriptor = {kServiceDescriptor, 0, kDvbDigitalTelevision,
                                            static_cast<std::uint8_t>(settings_.name.size())};
    descriptor.insert(descriptor.end(), settings_.name.begin(), settings_.name.end());
    descriptor.push_back(static_cast<std::uint8_t>(name.size()));
    descriptor.insert(descriptor.end(), name.begin(), name.end());
    // The length counts what follows the tag and length bytes: with "Service" and "Service 1", 1 +
    // 1 + 7 + 1 + 9 = 19.
    descriptor[1] = static_cast<std::uint8_t>(descriptor.size() - 2);
    PutWord(body, service);  // service id = program number
    body.push_back(0xFC);    // no EIT
    // Running status 4 in the top three bits, free CA 0, then the 12-bit descriptor loop length: 4
    // << 13 | 21 = 0x8015 for that 21-byte descriptor.
    PutWord(body, static_cast<std::uint32_t>(kRunning << 13 | descriptor.size()));
    body.insert(body.end(), descriptor.begin(), descriptor.end());
  }
  return Section(kSdtTableId, settings_.transport_stream_id, body, true);
}

void TransportStreamGenerator::WritePcr(std::span<std::uint8_t, kPacketSize> packet) const {
  // The time the packet's first byte leaves, on the 27 MHz clock.
  const std::uint64_t bits = packet_ * kPacketSize * 8;
  const std::uint64_t pcr = bits * kPcrClock / settings_.bit_rate;
  const std::uint64_t base = pcr / 300;
  const std::uint64_t extension = pcr % 300;
  packet[0] = kSyncByte;
  packet[1] = static_cast<std::uint8_t>(kPcrPid >> 8);
  packet[2] = static_cast<std::uint8_t>(kPcrPid);
  // Adaptation field only: the continuity counter does not advance without payload.
  packet[3] = static_cast<std::uint8_t>(0x20 | continuity_[kPcrPid]);
  // 183: the adaptation field fills everything after its length byte, leaving no room for payload.
  packet[4] = static_cast<std::uint8_t>(kPacketSize - 5);  // adaptation field length
  packet[5] = 0x10;                                        // PCR flag
  // The 33-bit base spans bytes 6 to 9 and the top bit of byte 10, followed by six reserved ones
  // and the 9-bit extension.
  packet[6] = static_cast<std::uint8_t>(base >> 25);
  packet[7] = static_cast<std::uint8_t>(base >> 17);
  packet[8] = static_cast<std::uint8_t>(base >> 9);
  packet[9] = static_cast<std::uint8_t>(base >> 1);
  packet[10] = static_cast<std::uint8_t>(((base & 1) << 7) | 0x7E | (extension >> 8));
  packet[11] = static_cast<std::uint8_t>(extension);
  std::fill(packet.begin() + 12, packet.end(), kStuffing);
}

void TransportStreamGenerator::WritePayload(std::uint32_t service,
                                            std::span<std::uint8_t, kPacketSize> packet) {
  // Every payload packet starts a PES packet, so the unit start flag is always set.
  WriteHeader(StreamPid(service), true, packet);
  std::uint8_t* pes = packet.data() + kHeaderSize;
  pes[0] = 0;
  pes[1] = 0;
  pes[2] = 1;
  pes[3] = kPrivateStream2;
  pes[4] = static_cast<std::uint8_t>(kPesLength >> 8);
  pes[5] = static_cast<std::uint8_t>(kPesLength);
  // Post-increment: a service's first packet carries 0, and each service counts on its own.
  const std::uint64_t number = counts_[service - 1]++;
  for (std::size_t i = 0; i < kNumberSize; ++i) {
    pes[kPesHeaderSize + i] = static_cast<std::uint8_t>(number >> (8 * (kNumberSize - 1 - i)));
  }
  pes[kPesHeaderSize + kNumberSize] = static_cast<std::uint8_t>(service);
  std::uint8_t* fill = pes + kPesHeaderSize + kNumberSize + 1;
  for (std::size_t k = 0; k < kPesLength - kNumberSize - 1; ++k) {
    // CountOf checks these same bytes, so a change to the pattern here must be mirrored there.
    fill[k] = static_cast<std::uint8_t>(number + k);
  }
}

}  // namespace tvb::sim
