// Finding the tuner and receiver filters that belong together.
#include "cli/digital_pairs.h"

#include <algorithm>
#include <memory>

#include "cli/bda_guids.h"
#include "cli/filter_survey.h"
#include "platform/ks/filter_handle.h"
#include "platform/ks/well_known_guids.h"

namespace tvb::cli {

namespace {

// The TsLinkMedium Id on pin `pin` of a surveyed filter, if it carries one.
std::optional<std::uint32_t> LinkId(const SurveyedFilter& filter, std::uint32_t pin) {
  if (pin >= filter.pins.size()) return std::nullopt;
  for (const ks::Medium& medium : filter.pins[pin].mediums) {
    if (medium.set == kTsLinkMedium) return medium.id;
  }
  return std::nullopt;
}

bool Carries(const SurveyedFilter& filter, const ks::Guid& category) {
  return NT_SUCCESS(filter.open_status) &&
         std::find(filter.categories.begin(), filter.categories.end(), category) !=
             filter.categories.end();
}

}  // namespace

bool DigitalPair::Atsc() const {
  return demodulator == bda::KSNODE_BDA_8VSB_DEMODULATOR ||
         demodulator == bda::KSNODE_BDA_QAM_DEMODULATOR;
}

std::optional<Failure> DigitalPairs::Find(Session& session, std::vector<DigitalPair>* pairs) {
  const FilterSurvey survey(session.client(), session.instance_id());
  for (const SurveyedFilter& tuner : survey.filters()) {
    if (!Carries(tuner, ks::KSCATEGORY_BDA_NETWORK_TUNER)) continue;
    const std::optional<std::uint32_t> id = LinkId(tuner, kTunerTransportPin);
    if (!id) continue;
    const auto receiver = std::find_if(
        survey.filters().begin(), survey.filters().end(), [&](const SurveyedFilter& filter) {
          return Carries(filter, ks::KSCATEGORY_BDA_RECEIVER_COMPONENT) &&
                 LinkId(filter, kReceiverInputPin) == id;
        });
    if (receiver == survey.filters().end()) continue;
    std::unique_ptr<ks::FilterHandle> handle;
    NTSTATUS status = session.client().OpenFilter(tuner.links.front(), &handle);
    if (!NT_SUCCESS(status)) return Failure{"cannot open the digital tuner filter", status};
    ks::TopologyInfo topology;
    status = handle->GetTopology(&topology);
    handle->Close();
    if (!NT_SUCCESS(status)) return Failure{"cannot read the digital tuner's nodes", status};
    if (topology.node_types.size() <= kBdaDemodulatorNode) {
      return Failure{"the digital tuner filter has no demodulator node", std::nullopt};
    }
    pairs->push_back(DigitalPair{tuner.links.front(), receiver->links.front(),
                                 topology.node_types[kBdaDemodulatorNode], *id});
  }
  if (pairs->empty()) {
    return Failure{"board " + session.board().board.name + " has no digital TV receiver",
                   std::nullopt};
  }
  return std::nullopt;
}

const DigitalPair& DigitalPairs::For(const std::vector<DigitalPair>& pairs,
                                     std::int32_t modulation) {
  if (modulation == bda::BDA_MOD_64QAM || modulation == bda::BDA_MOD_256QAM) {
    for (const DigitalPair& pair : pairs) {
      if (pair.demodulator == bda::KSNODE_BDA_QAM_DEMODULATOR) return pair;
    }
  }
  return pairs.front();
}

}  // namespace tvb::cli
