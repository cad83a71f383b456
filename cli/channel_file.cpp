// DVBv5 channel files through libdvbv5.
#include "cli/channel_file.h"

#include <libdvbv5/dvb-file.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/bda_guids.h"

namespace tvb::cli {

namespace {

// One row of the table that both Write and Read search: Write looks up delivery plus BDA
// modulation, Read looks up delivery system plus Linux modulation.
struct Mapping {
  DigitalDelivery delivery;
  std::int32_t bda;
  std::uint32_t modulation;  // the Linux DVB fe_modulation
  std::uint32_t system;      // the delivery system
};

// ATSC terrestrial is 8-VSB and its cable QAM ITU-T J.83 Annex B; DVB-C is Annex A. DVB-T
// finds its constellation itself.
constexpr std::array kMappings = {
    Mapping{DigitalDelivery::kAtsc, bda::BDA_MOD_8VSB, VSB_8, SYS_ATSC},
    Mapping{DigitalDelivery::kAtsc, bda::BDA_MOD_64QAM, QAM_64, SYS_DVBC_ANNEX_B},
    Mapping{DigitalDelivery::kAtsc, bda::BDA_MOD_256QAM, QAM_256, SYS_DVBC_ANNEX_B},
    Mapping{DigitalDelivery::kDvbT, bda::BDA_MOD_NOT_SET, QAM_AUTO, SYS_DVBT},
    Mapping{DigitalDelivery::kDvbC, bda::BDA_MOD_16QAM, QAM_16, SYS_DVBC_ANNEX_A},
    Mapping{DigitalDelivery::kDvbC, bda::BDA_MOD_32QAM, QAM_32, SYS_DVBC_ANNEX_A},
    Mapping{DigitalDelivery::kDvbC, bda::BDA_MOD_64QAM, QAM_64, SYS_DVBC_ANNEX_A},
    Mapping{DigitalDelivery::kDvbC, bda::BDA_MOD_128QAM, QAM_128, SYS_DVBC_ANNEX_A},
    Mapping{DigitalDelivery::kDvbC, bda::BDA_MOD_256QAM, QAM_256, SYS_DVBC_ANNEX_A},
};

constexpr std::uint32_t kHertzPerMegahertz = 1'000'000;

// The first row of kMappings that `matches` accepts, in table order, or nullptr when none does.
const Mapping* MappingWhere(auto matches) {
  const auto* found = std::find_if(kMappings.begin(), kMappings.end(), matches);
  return found == kMappings.end() ? nullptr : found;
}

// libdvbv5's file, freed with it.
struct FileDeleter {
  void operator()(dvb_file* file) const { dvb_file_free(file); }
};
using FilePointer = std::unique_ptr<dvb_file, FileDeleter>;

// An empty string is stored as a null pointer rather than an empty copy.
char* Copy(const std::string& text) {
  return text.empty() ? nullptr : strdup(text.c_str());
}

}  // namespace

std::optional<Failure> ChannelFile::Write(const std::vector<ChannelEntry>& entries,
                                          std::ostream& out) {
  // Zeroed so first_entry starts null and n_entries at 0; the FilePointer frees it, with every
  // entry already linked, on each return below.
  FilePointer file(static_cast<dvb_file*>(std::calloc(1, sizeof(dvb_file))));
  if (!file) return Failure{"out of memory for the channel file", std::nullopt};
  // `tail` always points at the link to fill next, so entries keep the order of `entries` without
  // walking the list.
  dvb_entry** tail = &file->first_entry;
  for (const ChannelEntry& entry : entries) {
    // DVB-T matches only BDA_MOD_NOT_SET; an ATSC QAM row gives Annex B and a DVB-C one Annex A,
    // so BDA_MOD_64QAM writes SYS_DVBC_ANNEX_B for ATSC and SYS_DVBC_ANNEX_A for DVB-C.
    const Mapping* mapping = MappingWhere([&](const Mapping& m) {
      return m.delivery == entry.delivery && m.bda == entry.modulation;
    });
    if (mapping == nullptr) {
      // One entry with no row fails the whole write, and nothing reaches `out`.
      return Failure{"no channel-file modulation for " + entry.name, std::nullopt};
    }
    auto* written = static_cast<dvb_entry*>(std::calloc(1, sizeof(dvb_entry)));
    if (written == nullptr) return Failure{"out of memory for the channel file", std::nullopt};
    *tail = written;
    tail = &written->next;
    ++file->n_entries;
    written->channel = Copy(entry.name);
    written->vchannel = Copy(entry.vchannel);
    written->service_id = entry.program;
    dvb_store_entry_prop(written, DTV_DELIVERY_SYSTEM, mapping->system);
    dvb_store_entry_prop(written, DTV_FREQUENCY, entry.frequency);
    dvb_store_entry_prop(written, DTV_MODULATION, mapping->modulation);
    if (entry.delivery == DigitalDelivery::kDvbT) {
      // The file stores the bandwidth in hertz: 8 MHz becomes 8,000,000.
      dvb_store_entry_prop(written, DTV_BANDWIDTH_HZ, entry.bandwidth_mhz * kHertzPerMegahertz);
    }
    if (entry.delivery == DigitalDelivery::kDvbC) {
      dvb_store_entry_prop(written, DTV_SYMBOL_RATE, entry.symbol_rate);
    }
  }
  // libdvbv5 writes to a named file only: a private temporary one, copied to the output.
  std::string path = (std::filesystem::temp_directory_path() / "tvbridge-channels-XXXXXX").string();
  // mkstemp fills in the XXXXXX of `path` in place, so `path` names the file it created.
  const int descriptor = mkstemp(path.data());
  if (descriptor < 0) {
    return Failure{std::string("cannot create a temporary file: ") + std::strerror(errno),
                   std::nullopt};
  }
  // Only the name is needed; dvb_write_file opens the file itself.
  close(descriptor);
  const int written = dvb_write_file(path.c_str(), file.get());
  std::ifstream text(path, std::ios::binary);
  // The text is copied out before the result is checked, so a failed write can still leave partial
  // text in `out`.
  out << text.rdbuf();
  text.close();
  std::error_code error;
  // The error_code form keeps a failed removal from throwing; the file is removed on failure too.
  std::filesystem::remove(path, error);
  if (written != 0) return Failure{"libdvbv5 could not write the channel file", std::nullopt};
  return std::nullopt;
}

std::optional<Failure> ChannelFile::Read(const std::string& path,
                                         std::vector<ChannelEntry>* entries) {
  // Opening it first gives the errno of the open failure, which dvb_read_file's null result would
  // not tell.
  if (!std::ifstream(path)) {
    return Failure{"cannot read " + path + ": " + std::strerror(errno), std::nullopt};
  }
  const FilePointer file(dvb_read_file(path.c_str()));
  if (!file) return Failure{path + " is no DVBv5 channel file", std::nullopt};
  for (dvb_entry* entry = file->first_entry; entry != nullptr; entry = entry->next) {
    std::uint32_t system = 0;
    std::uint32_t frequency = 0;
    std::uint32_t modulation = QAM_AUTO;
    if (dvb_retrieve_entry_prop(entry, DTV_DELIVERY_SYSTEM, &system) != 0 ||
        dvb_retrieve_entry_prop(entry, DTV_FREQUENCY, &frequency) != 0) {
      // Entries with no delivery system or frequency are skipped, not reported.
      continue;
    }
    // DVB-T entries may leave the constellation out.
    dvb_retrieve_entry_prop(entry, DTV_MODULATION, &modulation);
    const Mapping* mapping = MappingWhere([&](const Mapping& m) {
      // For DVB-T any modulation matches its single row; otherwise both must match, so
      // SYS_DVBC_ANNEX_B with QAM_256 reads as ATSC BDA_MOD_256QAM.
      return m.system == system && (m.modulation == modulation || system == SYS_DVBT);
    });
    if (mapping == nullptr) continue;
    ChannelEntry read{entry->channel != nullptr ? entry->channel : "",
                      frequency,
                      mapping->bda,
                      entry->service_id,
                      entry->vchannel != nullptr ? entry->vchannel : "",
                      mapping->delivery};
    std::uint32_t bandwidth = 0;
    if (mapping->delivery == DigitalDelivery::kDvbT &&
        dvb_retrieve_entry_prop(entry, DTV_BANDWIDTH_HZ, &bandwidth) == 0) {
      // Whole megahertz only: 7,000,000 Hz gives 7, and 6,500,000 gives 6.
      read.bandwidth_mhz = bandwidth / kHertzPerMegahertz;
    }
    if (mapping->delivery == DigitalDelivery::kDvbC) {
      dvb_retrieve_entry_prop(entry, DTV_SYMBOL_RATE, &read.symbol_rate);
    }
    entries->push_back(std::move(read));
  }
  // Entries already in the vector before the call count toward this check.
  if (entries->empty()) {
    return Failure{path + " lists no ATSC, DVB-T or DVB-C channel", std::nullopt};
  }
  return std::nullopt;
}

std::optional<ChannelEntry> ChannelFile::Find(const std::vector<ChannelEntry>& entries,
                                              const std::string& name) {
  for (const ChannelEntry& entry : entries) {
    // The first entry in order wins, and a name is tried before a virtual channel; an empty
    // virtual channel never matches.
    if (entry.name == name || (!entry.vchannel.empty() && entry.vchannel == name)) return entry;
  }
  return std::nullopt;
}

}  // namespace tvb::cli
