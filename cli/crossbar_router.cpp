// Crossbar routing through KSPROPERTY_CROSSBAR_* requests.
#include "cli/crossbar_router.h"

#include <array>
#include <vector>

#include "cli/capture_guids.h"
#include "cli/filter_survey.h"
#include "platform/ks/identifier.h"
#include "platform/ks/le_bytes.h"

namespace tvb::cli {

namespace {

// Property ids within kPropsetCrossbar: capabilities, pin information and route.
constexpr std::uint32_t kPropertyCaps = 0;
constexpr std::uint32_t kPropertyPinInfo = 1;
constexpr std::uint32_t kPropertyRoute = 3;
// The request header that RequestBytes builds; every field of a crossbar structure is placed after
// it.
constexpr std::size_t kHeaderBytes = 24;
constexpr std::uint32_t kDataFlowIn = 1;

struct NamedInput {
  std::string_view name;
  std::uint32_t connector;
};
// Typed input names, matched exactly and case-sensitively by ConnectorOf.
constexpr std::array kInputs = {
    NamedInput{"tuner", CrossbarRouter::kTuner},
    NamedInput{"composite", CrossbarRouter::kComposite},
    NamedInput{"svideo", CrossbarRouter::kSVideo},
};

// A crossbar property structure: the request header followed by `fields`, padded to `size`;
// the reply comes back in a structure of the same size.
std::vector<std::uint8_t> Request(std::uint32_t id, std::uint32_t flags, std::size_t size,
                                  std::initializer_list<std::uint32_t> fields) {
  // Resizing to `size` zero-fills the bytes after the header, so the fields not given stay 0.
  std::vector<std::uint8_t> bytes = ks::RequestBytes(kPropsetCrossbar, id, flags);
  bytes.resize(size);
  std::size_t offset = kHeaderBytes;
  for (std::uint32_t field : fields) {
    // Each field is written as a 32-bit little-endian value, one after another: {a, b} puts a at
    // 24 and b at 28.
    ks::StoreLe32(bytes, offset, field);
    offset += 4;
  }
  return bytes;
}

}  // namespace

std::optional<std::uint32_t> CrossbarRouter::ConnectorOf(std::string_view input) {
  for (const NamedInput& named : kInputs) {
    if (named.name == input) return named.connector;
  }
  return std::nullopt;
}

std::optional<Failure> CrossbarRouter::RouteOnDevice(Session& session, const std::string& input) {
  const std::optional<std::uint32_t> connector = ConnectorOf(input);
  if (!connector) return Failure{"unknown input " + input, std::nullopt};
  // Only the first link of the filter surveyed as "crossbar" is opened.
  const FilterSurvey survey(session.client(), session.instance_id());
  const SurveyedFilter* filter = survey.Named("crossbar");
  if (filter == nullptr) {
    return Failure{"board " + session.board().board.name +
                       " has no crossbar filter to select the " + input + " input",
                   std::nullopt};
  }
  std::unique_ptr<ks::FilterHandle> crossbar;
  const NTSTATUS status = session.client().OpenFilter(filter->links.front(), &crossbar);
  if (!NT_SUCCESS(status)) {
    return Failure{"cannot open the crossbar to select the " + input + " input", status};
  }
  // The unknown-input check above runs before any device is surveyed or opened.
  return CrossbarRouter(*crossbar).Route(*connector, input);
}

std::optional<Failure> CrossbarRouter::Route(std::uint32_t connector, const std::string& input) {
  std::uint32_t count = 0;
  NTSTATUS status = InputCount(&count);
  if (!NT_SUCCESS(status)) return Failure{"cannot read the crossbar's inputs", status};
  // The first input whose type equals the connector is routed to the video output; later inputs of
  // the same type are never tried.
  for (std::uint32_t index = 0; index < count; ++index) {
    PinInfo info;
    status = InputInfo(index, &info);
    if (!NT_SUCCESS(status))
      return Failure{"cannot read crossbar input " + std::to_string(index), status};
    if (info.type != connector) continue;
    status = SetRoute(index, kVideoOutput);
    if (!NT_SUCCESS(status))
      return Failure{"the crossbar did not route the " + input + " input", status};
    PinInfo audio;
    // Audio follows only when the related index is in range, its information can be read and its
    // type is an audio one; a failed read here skips audio without failing.
    if (info.related < count && NT_SUCCESS(InputInfo(info.related, &audio)) &&
        audio.type >= kFirstAudioType) {
      status = SetRoute(info.related, kAudioOutput);
      if (!NT_SUCCESS(status)) {
        return Failure{"the crossbar did not route the " + input + " input's audio", status};
      }
    }
    return std::nullopt;
  }
  // Reached when no input of that connector type exists, or when the count is 0.
  return Failure{"the board has no " + input + " input", std::nullopt};
}

NTSTATUS CrossbarRouter::InputCount(std::uint32_t* count) {
  const std::vector<std::uint8_t> request = Request(kPropertyCaps, ks::KSPROPERTY_TYPE_GET, 32, {});
  // The reply is a zero-filled buffer of the request's size; the input count is read from the
  // first field after the header.
  std::vector<std::uint8_t> reply(request.size());
  std::size_t returned = 0;
  const NTSTATUS status = crossbar_.Property(request, reply, &returned);
  if (NT_SUCCESS(status)) *count = ks::LoadLe32(reply, kHeaderBytes);
  return status;
}

NTSTATUS CrossbarRouter::InputInfo(std::uint32_t index, PinInfo* info) {
  // Asks about input `index`: the direction field comes first, then the index.
  const std::vector<std::uint8_t> request =
      Request(kPropertyPinInfo, ks::KSPROPERTY_TYPE_GET, 64, {kDataFlowIn, index});
  // The reply starts as a copy of the request; the type and the related index are read from the
  // third and fourth fields, at 32 and 36.
  std::vector<std::uint8_t> reply(request);
  std::size_t returned = 0;
  const NTSTATUS status = crossbar_.Property(request, reply, &returned);
  if (!NT_SUCCESS(status)) return status;
  info->type = ks::LoadLe32(reply, kHeaderBytes + 8);
  info->related = ks::LoadLe32(reply, kHeaderBytes + 12);
  return status;
}

NTSTATUS CrossbarRouter::SetRoute(std::uint32_t input, std::uint32_t output) {
  const std::vector<std::uint8_t> request =
      Request(kPropertyRoute, ks::KSPROPERTY_TYPE_SET, 40, {input, output});
  // A set request still needs a data buffer; it is a copy of the request, and what comes back in
  // it is not used.
  std::vector<std::uint8_t> data(request);
  std::size_t returned = 0;
  return crossbar_.Property(request, data, &returned);
}

}  // namespace tvb::cli
