// The props command: its words, the settings and the maintainer requests.
#include "cli/props_command.h"

#include <memory>

#include "cli/analog_tuner.h"
#include "cli/capture_properties.h"
#include "cli/device_access.h"
#include "cli/filter_survey.h"
#include "cli/frequency_text.h"
#include "cli/property_listing.h"
#include "cli/text_format.h"
#include "cli/tv_audio_properties.h"
#include "cli/video_standard_names.h"
#include "platform/ks/well_known_guids.h"

namespace tvb::cli {

namespace {

// Prefix of the picture-control names. The rest of the name is looked up in CaptureProperties'
// control table.
constexpr std::string_view kProcAmp = "proc-amp.";

// Whether `value` is a valid value of the settable property `name`; an empty text when it is,
// else what is wrong.
std::string CheckSetting(const std::string& name, const std::string& value) {
  // Every settable name is validated here, during parsing, before Set opens any filter.
  if (name.starts_with(kProcAmp)) {
    if (!CaptureProperties::FindControl(name.substr(kProcAmp.size()))) {
      return "unknown property " + name;
    }
    // ParseNumber with a maximum of 100 accepts percentages, so a value such as "150" is rejected
    // here.
    return ParseNumber(value, 100) ? "" : "a picture control takes 0 to 100 (%), not " + value;
  }
  if (name == "decoder.standard") {
    return ParseVideoStandard(value) ? "" : "unknown standard " + value;
  }
  // Only the exact words "tv" and "fm" are accepted.
  if (name == "tuner.mode") return value == "tv" || value == "fm" ? "" : "tuner.mode is tv or fm";
  if (name == "tuner.frequency") return ParseFrequency(value) ? "" : "unknown frequency " + value;
  if (name == "tv-audio.mode") {
    return TvAudioProperties::ParseModes(value) ? "" : "unknown TV audio mode " + value;
  }
  // Any other name gets the list of settable names, which matches the cases above.
  return "unknown property " + name +
         " (settable: proc-amp.brightness, .contrast, .hue, .saturation, .sharpness, "
         "decoder.standard, tuner.mode, tuner.frequency, tv-audio.mode)";
}

// Opens the filter `found` or says which is missing.
std::optional<Failure> OpenFound(Session& session, const SurveyedFilter* found,
                                 const std::string& what,
                                 std::unique_ptr<ks::FilterHandle>* filter) {
  // A null survey entry means the board has no such filter. That is reported with no status.
  if (found == nullptr) {
    return Failure{"board " + session.board().board.name + " has no " + what + " filter",
                   std::nullopt};
  }
  // Opened through the filter's first link.
  const NTSTATUS status = session.client().OpenFilter(found->links.front(), filter);
  if (!NT_SUCCESS(status)) return Failure{"cannot open the " + what + " filter", status};
  return std::nullopt;
}

std::optional<Failure> Refused(const std::string& name, NTSTATUS status) {
  // Success gives no failure, so callers return the result only when it holds one.
  if (NT_SUCCESS(status)) return std::nullopt;
  return Failure{"the driver refused " + name, status};
}

}  // namespace

PropsCommand::PropsCommand()
    : DeviceCommand("props",
                    "list the filters' properties and values; set one; maintainer access to "
                    "registers, I2C and GPIO") {}

void PropsCommand::AddCommandOptions(CLI::App& command) {
  command
      .add_option("words", words_,
                  "nothing: the listing; set NAME VALUE; reg read ADDR; reg write ADDR VALUE; "
                  "i2c read PORT ADDR [SUB] LEN; gpio read; gpio write MASK LEVELS")
      ->type_name("WORDS");
  command.add_option("--size", size_, "reg: the register's size in bytes")
      ->check(CLI::Range(1, 4))
      ->type_name("1..4");
  command
      .add_option("--mask", mask_,
                  "gpio read: the direction mask the request carries (bit n set: pin n is an "
                  "output)")
      ->type_name("MASK");
  command.add_flag("--bank", bank_, "gpio: the alternate GPIO request pair");
  // The words are checked in the callback, after option parsing, so --size is already known when
  // the register-value limit is worked out.
  command.callback([this] { ParseWords(); });
}

void PropsCommand::ParseWords() {
  const auto fail = [](const std::string& what) { throw CLI::ValidationError("props", what); };
  // Each parsed number is appended to numbers_ in order. Later code indexes numbers_ by its
  // position there, not by word position.
  const auto number = [&](std::size_t index, std::uint32_t maximum, const char* what) {
    const std::optional<std::uint32_t> value = ParseNumber(words_[index], maximum);
    if (!value) fail(std::string("bad ") + what + " " + words_[index]);
    numbers_.push_back(*value);
  };
  const std::string verb =
      words_.size() >= 2 ? words_[0] + " " + words_[1] : (words_.empty() ? "" : words_[0]);
  const std::size_t count = words_.size();
  if (count == 0) {
    action_ = Action::kList;
  } else if (words_[0] == "set") {
    if (count != 3) fail("props set takes NAME VALUE");
    const std::string problem = CheckSetting(words_[1], words_[2]);
    if (!problem.empty()) fail(problem);
    action_ = Action::kSet;
    name_ = words_[1];
    value_ = words_[2];
  } else if (verb == "reg read" && count == 3) {
    action_ = Action::kRegRead;
    // Register addresses are 16-bit.
    number(2, 0xFFFF, "register address");
  } else if (verb == "reg write" && count == 4) {
    action_ = Action::kRegWrite;
    number(2, 0xFFFF, "register address");
    // The value must fit the register: size 2 allows up to (1 << 16) - 1 = 0xFFFF. Size 4 is
    // handled apart, because shifting a 32-bit 1 by 32 is undefined.
    number(3, size_ == 4 ? 0xFFFFFFFF : (1u << (8 * size_)) - 1, "register value");
  } else if (verb == "i2c read" && (count == 5 || count == 6)) {
    action_ = Action::kI2cRead;
    // Ports 0 to 2.
    number(2, 2, "I2C port");
    number(3, 0x7F, "7-bit I2C address");
    // With six words, the sub-address is word 4 and becomes numbers_[2]. Without it, numbers_
    // holds the port, the address and the length.
    if (count == 6) number(4, 0xFFFF, "sub-address");
    // The length is always the last word.
    number(count - 1, DeviceAccess::kMaxBytes, "length (1 to 4)");
    // A zero length passes the range check and is refused here.
    if (numbers_.back() == 0) fail("bad length (1 to 4) 0");
  } else if (verb == "gpio read" && count == 2) {
    action_ = Action::kGpioRead;
  } else if (verb == "gpio write" && count == 4) {
    action_ = Action::kGpioWrite;
    number(2, 0xFFFFFFFF, "direction mask");
    number(3, 0xFFFFFFFF, "pin levels");
  } else {
    fail("unknown props request \"" + verb +
         "\" (props --help lists them: set, reg read, reg write, i2c read, gpio read, "
         "gpio write)");
  }
}

std::optional<Failure> PropsCommand::Inspect(Session& session, std::ostream& data) {
  // Every access verb goes to Access, which switches on action_ again.
  switch (action_) {
    case Action::kList:
      PropertyListing(session).Write(data);
      return std::nullopt;
    case Action::kSet:
      return Set(session, data);
    default:
      return Access(session, data);
  }
}

std::optional<Failure> PropsCommand::Set(Session& session, std::ostream& data) {
  const FilterSurvey survey(session.client(), session.instance_id());
  std::unique_ptr<ks::FilterHandle> filter;
  // Tuner settings go through AnalogTuner. The other settings open a filter found in the survey.
  if (name_.starts_with("tuner.")) {
    AnalogTuner tuner(session);
    if (auto failure = tuner.Open()) return failure;
    AnalogTuner::Target target;
    if (name_ == "tuner.mode") {
      // CheckSetting has already limited the value to tv or fm, so anything other than fm means
      // TV.
      const std::uint32_t mode =
          value_ == "fm" ? TunerProperties::kModeFmRadio : TunerProperties::kModeTv;
      if (auto failure = Refused(name_, tuner.properties().SetMode(mode))) return failure;
    } else {
      // The frequency in the tuner's mode, with the country it keeps.
      TuningRequest request;
      // Parsed again; CheckSetting already accepted this text, so the frequency used below holds a
      // value.
      request.frequency = ParseFrequency(value_);
      std::uint32_t mode = TunerProperties::kModeTv;
      // The mode stays TV when the tuner cannot report it, because the status of this call is not
      // checked.
      tuner.properties().GetMode(&mode);
      target.mode = mode;
      // The tuner picks the country it keeps for this request.
      target.country = tuner.CountryFor(request);
      target.frequency = *request.frequency;
      target.what = FrequencyText(target.frequency);
      // A frequency outside the mode's range fails before anything is sent to the tuner.
      if (auto failure = tuner.CheckRange(target)) return failure;
      const NTSTATUS status =
          tuner.properties().SetFrequency(target.frequency, target.country.code);
      if (auto failure = Refused(name_, status)) return failure;
    }
  } else if (name_ == "tv-audio.mode") {
    if (auto failure =
            OpenFound(session, survey.Openable(ks::KSCATEGORY_TVAUDIO), "TV audio", &filter)) {
      return failure;
    }
    const NTSTATUS status =
        TvAudioProperties(*filter).SetMode(*TvAudioProperties::ParseModes(value_));
    if (auto failure = Refused(name_, status)) return failure;
  } else {
    // Every other name is decoder.standard or a picture control, and both live on the analog
    // capture filter.
    if (auto failure =
            OpenFound(session, survey.Named("analog capture"), "analog capture", &filter)) {
      return failure;
    }
    CaptureProperties capture(*filter);
    NTSTATUS status = STATUS_SUCCESS;
    if (name_ == "decoder.standard") {
      status = capture.SetStandard(*ParseVideoStandard(value_));
    } else {
      const std::uint32_t id = CaptureProperties::FindControl(name_.substr(kProcAmp.size()))->id;
      CaptureProperties::Range range;
      // The range is read first, to turn the percentage into a device value. If that read fails,
      // the set is not attempted.
      status = capture.GetProcAmpRange(id, &range);
      if (NT_SUCCESS(status))
        status = capture.SetProcAmp(id, range.FromPercent(*ParseNumber(value_)));
    }
    if (auto failure = Refused(name_, status)) return failure;
  }
  // filter stays empty on the tuner path, so only a filter opened from the survey is closed here.
  if (filter) filter->Close();
  // The confirmation echoes the value as typed; it is not read back from the device.
  data << name_ << " = " << value_ << "\n";
  return std::nullopt;
}

std::optional<Failure> PropsCommand::Access(Session& session, std::ostream& data) {
  const FilterSurvey survey(session.client(), session.instance_id());
  std::unique_ptr<ks::FilterHandle> filter;
  if (auto failure =
          OpenFound(session, survey.Named("analog capture"), "analog capture", &filter)) {
    return failure;
  }
  DeviceAccess access(*filter);
  // --size was range-checked to 1..4 during parsing.
  const auto size = static_cast<std::uint8_t>(size_);
  NTSTATUS status = STATUS_SUCCESS;
  std::uint32_t value = 0;
  switch (action_) {
    case Action::kRegRead:
      status = access.ReadRegister(static_cast<std::uint16_t>(numbers_[0]), size, &value);
      // The address is shown as three hex digits and the value as two hex digits per register
      // byte.
      if (NT_SUCCESS(status)) data << Hex(numbers_[0], 3) << " = " << Hex(value, 2 * size) << "\n";
      break;
    case Action::kRegWrite:
      status = access.WriteRegister(static_cast<std::uint16_t>(numbers_[0]), size, numbers_[1]);
      break;
    case Action::kI2cRead: {
      // A sub-address of up to two hex digits is one byte, a longer one two, first byte first.
      std::vector<std::uint8_t> sub;
      if (numbers_.size() == 4) {
        const std::string& typed = words_[4];
        // A typed word longer than four characters, or a value over 0xFF, sends two bytes, high
        // byte first; e.g. 0x12 typed in five characters goes out as 0x00 0x12.
        if (numbers_[2] > 0xFF || typed.size() > 4) {
          sub.push_back(static_cast<std::uint8_t>(numbers_[2] >> 8));
        }
        sub.push_back(static_cast<std::uint8_t>(numbers_[2]));
      }
      std::vector<std::uint8_t> bytes;
      status = access.ReadI2c(static_cast<std::uint8_t>(numbers_[0]),
                              static_cast<std::uint8_t>(numbers_[1]), sub,
                              static_cast<std::uint8_t>(numbers_.back()), &bytes);
      if (NT_SUCCESS(status)) {
        // The bytes are printed in hex, separated by spaces.
        for (std::size_t i = 0; i < bytes.size(); ++i) {
          data << (i == 0 ? "" : " ") << Hex(bytes[i], 2);
        }
        data << "\n";
      }
      break;
    }
    case Action::kGpioRead:
      // --mask and --bank are carried in the read request.
      status = access.ReadGpio(mask_, bank_, &value);
      if (NT_SUCCESS(status)) data << "gpio = " << Hex(value, 8) << "\n";
      break;
    // Only kGpioWrite reaches here, and numbers_ holds the direction mask, then the pin levels.
    default:
      status = access.WriteGpio(numbers_[0], numbers_[1], bank_);
      break;
  }
  // Closed before the status is judged, on success and on failure alike.
  filter->Close();
  if (!NT_SUCCESS(status)) return Failure{"the device-access request failed", status};
  return std::nullopt;
}

}  // namespace tvb::cli
