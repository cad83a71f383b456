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

struct Mapping {
  std::int32_t bda;
  std::uint32_t modulation;  // the Linux DVB fe_modulation
  std::uint32_t system;      // the delivery system
};

// ATSC terrestrial is 8-VSB; cable QAM is ITU-T J.83 Annex B.
constexpr std::array kMappings = {
    Mapping{bda::BDA_MOD_8VSB, VSB_8, SYS_ATSC},
    Mapping{bda::BDA_MOD_64QAM, QAM_64, SYS_DVBC_ANNEX_B},
    Mapping{bda::BDA_MOD_256QAM, QAM_256, SYS_DVBC_ANNEX_B},
};

// libdvbv5's file, freed with it.
struct FileDeleter {
  void operator()(dvb_file* file) const { dvb_file_free(file); }
};
using FilePointer = std::unique_ptr<dvb_file, FileDeleter>;

char* Copy(const std::string& text) {
  return text.empty() ? nullptr : strdup(text.c_str());
}

}  // namespace

std::optional<Failure> ChannelFile::Write(const std::vector<ChannelEntry>& entries,
                                          std::ostream& out) {
  FilePointer file(static_cast<dvb_file*>(std::calloc(1, sizeof(dvb_file))));
  if (!file) return Failure{"out of memory for the channel file", std::nullopt};
  dvb_entry** tail = &file->first_entry;
  for (const ChannelEntry& entry : entries) {
    const auto mapping = std::find_if(kMappings.begin(), kMappings.end(),
                                      [&](const Mapping& m) { return m.bda == entry.modulation; });
    if (mapping == kMappings.end()) {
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
  }
  // libdvbv5 writes to a named file only: a private temporary one, copied to the output.
  std::string path = (std::filesystem::temp_directory_path() / "tvbridge-channels-XXXXXX").string();
  const int descriptor = mkstemp(path.data());
  if (descriptor < 0) {
    return Failure{std::string("cannot create a temporary file: ") + std::strerror(errno),
                   std::nullopt};
  }
  close(descriptor);
  const int written = dvb_write_file(path.c_str(), file.get());
  std::ifstream text(path, std::ios::binary);
  out << text.rdbuf();
  text.close();
  std::error_code error;
  std::filesystem::remove(path, error);
  if (written != 0) return Failure{"libdvbv5 could not write the channel file", std::nullopt};
  return std::nullopt;
}

std::optional<Failure> ChannelFile::Read(const std::string& path,
                                         std::vector<ChannelEntry>* entries) {
  if (!std::ifstream(path)) {
    return Failure{"cannot read " + path + ": " + std::strerror(errno), std::nullopt};
  }
  const FilePointer file(dvb_read_file(path.c_str()));
  if (!file) return Failure{path + " is no DVBv5 channel file", std::nullopt};
  for (dvb_entry* entry = file->first_entry; entry != nullptr; entry = entry->next) {
    std::uint32_t frequency = 0;
    std::uint32_t modulation = 0;
    if (dvb_retrieve_entry_prop(entry, DTV_FREQUENCY, &frequency) != 0 ||
        dvb_retrieve_entry_prop(entry, DTV_MODULATION, &modulation) != 0) {
      continue;
    }
    const auto mapping = std::find_if(kMappings.begin(), kMappings.end(),
                                      [&](const Mapping& m) { return m.modulation == modulation; });
    if (mapping == kMappings.end()) continue;
    entries->push_back(ChannelEntry{entry->channel != nullptr ? entry->channel : "", frequency,
                                    mapping->bda, entry->service_id,
                                    entry->vchannel != nullptr ? entry->vchannel : ""});
  }
  if (entries->empty()) return Failure{path + " lists no ATSC or cable QAM channel", std::nullopt};
  return std::nullopt;
}

std::optional<ChannelEntry> ChannelFile::Find(const std::vector<ChannelEntry>& entries,
                                              const std::string& name) {
  for (const ChannelEntry& entry : entries) {
    if (entry.name == name || (!entry.vchannel.empty() && entry.vchannel == name)) return entry;
  }
  return std::nullopt;
}

}  // namespace tvb::cli
