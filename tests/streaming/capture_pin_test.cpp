// The capture pins through the framework, as an application sees them: formats accepted and
// refused, buffer framing, time stamps and frame information of completed frames, and the
// buffers a stop hands back.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "driver/device_context.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/pool.h"
#include "platform/kernel/registry.h"
#include "platform/ks/client.h"
#include "platform/ks/device.h"
#include "platform/ks/filter.h"
#include "platform/ks/filter_factory.h"
#include "platform/ks/filter_handle.h"
#include "platform/ks/le_bytes.h"
#include "platform/ks/pin.h"
#include "platform/ks/pin_handle.h"
#include "platform/ks/pnp_manager.h"
#include "platform/ks/stream_header.h"
#include "platform/ks/well_known_guids.h"
#include "streaming/analog_video_in_pin.h"
#include "streaming/audio_capture_pin.h"
#include "streaming/caption_pin.h"
#include "streaming/capture_format_layout.h"
#include "streaming/vbi_pin.h"
#include "streaming/video_capture_pin.h"
#include "usb/strap_configuration.h"

namespace tvb {
namespace {

using ks::LoadLe32;
using ks::StoreLe32;
namespace layout = capture_layout;

// These GUIDs fill the major type, subtype and specifier slots of the headers that Head builds.
// kUyvy goes into biCompression, and kNtscFrame into AvgTimePerFrame, which the completed-frame
// test expects back as each buffer's Duration.
constexpr ks::Guid kMediaTypeVideo{"{73646976-0000-0010-8000-00AA00389B71}"};
constexpr ks::Guid kSubtypeUyvy{"{59565955-0000-0010-8000-00AA00389B71}"};
constexpr ks::Guid kMediaTypeAudio{"{73647561-0000-0010-8000-00AA00389B71}"};
constexpr ks::Guid kSubtypePcm{"{00000001-0000-0010-8000-00AA00389B71}"};
constexpr ks::Guid kTypeVbi{"{F72A76E1-EB0A-11D0-ACE4-0000C0CC16BA}"};
constexpr ks::Guid kSubtypeRaw8{"{CA20D9A0-3E3E-11D1-9BF9-00C04FBBDEBF}"};
constexpr ks::Guid kTypeAnalogVideo{"{0482DDE1-7817-11CF-8A03-00AA006ECB65}"};
constexpr std::uint32_t kUyvy = 0x59565955;
constexpr std::int64_t kNtscFrame = 333667;

// The first four values are pin ids, in the order the descriptors appear in kPins below; tests
// pass them to CreatePin and Driver.
enum : std::uint32_t { kAnalogIn, kVideo, kAudio, kVbi, kCaption };

// Builds a zeroed header of `size` bytes with the size at offset 0, the sample size at 8, and the
// major type, subtype and specifier GUIDs at 16, 32 and 48. `size` must therefore be at least 64,
// and every other field stays zero unless the caller stores it.
std::vector<std::uint8_t> Head(std::size_t size, const ks::Guid& major, const ks::Guid& sub,
                               const ks::Guid& specifier, std::uint32_t sample_size = 0) {
  std::vector<std::uint8_t> bytes(size, 0);
  StoreLe32(bytes, 0, static_cast<std::uint32_t>(size));
  StoreLe32(bytes, 8, sample_size);
  std::copy(major.bytes.begin(), major.bytes.end(), bytes.begin() + 16);
  std::copy(sub.bytes.begin(), sub.bytes.end(), bytes.begin() + 32);
  std::copy(specifier.bytes.begin(), specifier.bytes.end(), bytes.begin() + 48);
  return bytes;
}

// A KS_VIDEOINFOHEADER at `at`.
void PutInfoHeader(std::vector<std::uint8_t>& bytes, std::size_t at, std::int32_t width,
                   std::int32_t height, std::uint16_t bit_count = 16) {
  // Writes through an 88-byte view starting at `at`, so the vector must reach at least `at` + 88
  // bytes.
  const std::span<std::uint8_t> v(bytes.data() + at, 88);
  layout::StoreLe64(v, layout::kVihAvgTimePerFrame, kNtscFrame);
  StoreLe32(v, layout::kVihBiSize, 40);
  StoreLe32(v, layout::kVihBiWidth, static_cast<std::uint32_t>(width));
  StoreLe32(v, layout::kVihBiHeight, static_cast<std::uint32_t>(height));
  layout::StoreLe16(v, layout::kVihBiBitCount, bit_count);
  StoreLe32(v, layout::kVihBiCompression, kUyvy);
  // Bytes per line, rounded up to a multiple of 4. For 720 pixels at 16 bits this is (11520 + 31)
  // / 32 * 4 = 1440; for 362 at 8 bits it is 2927 / 32 = 91, times 4 = 364.
  const std::int64_t line = (bit_count * width + 31) / 32 * 4;
  // llabs lets a negative (top-down) height give the same positive image size: 1440 × 480 = 691200
  // for both 480 and -480.
  StoreLe32(v, layout::kVihBiSizeImage, static_cast<std::uint32_t>(std::llabs(line * height)));
}

// The video pin's only range runs from 80 × 60 to 720 × 480 in steps of 4 by 2. The size cases
// below sit on either side of these limits, so changing any limit changes which of those cases
// pass.
std::vector<std::uint8_t> VideoRange() {
  std::vector<std::uint8_t> r =
      Head(layout::kVideoRangeSize, kMediaTypeVideo, kSubtypeUyvy, layout::FORMAT_VideoInfo);
  StoreLe32(r, 64, 1);  // bFixedSizeSamples
  const std::span<std::uint8_t> caps(r.data() + layout::kRangeCaps, layout::kRangeCapsSize);
  StoreLe32(caps, layout::kCapsMinOutputCx, 80);
  StoreLe32(caps, layout::kCapsMinOutputCy, 60);
  StoreLe32(caps, layout::kCapsMaxOutputCx, 720);
  StoreLe32(caps, layout::kCapsMaxOutputCy, 480);
  StoreLe32(caps, layout::kCapsOutputGranularityX, 4);
  StoreLe32(caps, layout::kCapsOutputGranularityY, 2);
  PutInfoHeader(r, layout::kRangeInfoHeader, 720, 480);
  return r;
}

// A 152-byte video format whose sample size (offset 8) is copied from the computed biSizeImage, so
// the two fields agree. The wrong-image-size test breaks exactly this agreement.
std::vector<std::uint8_t> VideoFormat(std::int32_t width, std::int32_t height) {
  std::vector<std::uint8_t> f = Head(152, kMediaTypeVideo, kSubtypeUyvy, layout::FORMAT_VideoInfo);
  PutInfoHeader(f, layout::kFormatInfoHeader, width, height);
  StoreLe32(f, 8, LoadLe32(f, layout::kFormatInfoHeader + layout::kVihBiSizeImage));
  return f;
}

// An 84-byte audio range with five 32-bit limits at offsets 64 through 83. The intersection test
// treats the one at 80 as the maximum rate, and the minimum rate here is 32000.
std::vector<std::uint8_t> AudioRange() {
  std::vector<std::uint8_t> r =
      Head(84, kMediaTypeAudio, kSubtypePcm, layout::KSDATAFORMAT_SPECIFIER_WAVEFORMATEX, 4);
  const std::uint32_t limits[] = {2, 16, 16, 32000, 96000};
  for (std::size_t i = 0; i < 5; ++i) StoreLe32(r, 64 + 4 * i, limits[i]);
  return r;
}

// Only the rate differs between calls. 44100 lies inside the range's 32000–96000 and is accepted,
// while 22050 lies below the minimum and is refused.
std::vector<std::uint8_t> AudioFormat(std::uint32_t rate) {
  std::vector<std::uint8_t> f =
      Head(82, kMediaTypeAudio, kSubtypePcm, layout::KSDATAFORMAT_SPECIFIER_WAVEFORMATEX, 4);
  StoreLe32(f, layout::kWaveSamplesPerSec, rate);
  return f;
}

// The range's info header is written at the same offset the video range uses for its own, from the
// shared NTSC VBI header constant.
std::vector<std::uint8_t> VbiRange() {
  std::vector<std::uint8_t> r =
      Head(252, kTypeVbi, kSubtypeRaw8, layout::KSDATAFORMAT_SPECIFIER_VBI, 17280);
  kVbiInfoHeaderNtsc.ToBytes(std::span(r).subspan(layout::kRangeInfoHeader, 44));
  return r;
}

// The format carries that same NTSC VBI header directly after the 64-byte head.
std::vector<std::uint8_t> VbiFormat() {
  std::vector<std::uint8_t> f =
      Head(112, kTypeVbi, kSubtypeRaw8, layout::KSDATAFORMAT_SPECIFIER_VBI, 17280);
  kVbiInfoHeaderNtsc.ToBytes(std::span(f).subspan(64, 44));
  return f;
}

// Only the 64-byte head, with a null subtype and no specifier. The analog-input test also passes
// this as the pin's format.
std::vector<std::uint8_t> AnalogVideoRange() {
  return Head(64, kTypeAnalogVideo, ks::GUID_NULL, ks::KSDATAFORMAT_SPECIFIER_NONE, 16);
}

// Declaration order in one file fixes the order of initialization, so these vectors exist before
// the DataRange arrays below are built from them.
const std::vector<std::uint8_t> kVideoRange = VideoRange();
const std::vector<std::uint8_t> kAudioRange = AudioRange();
const std::vector<std::uint8_t> kVbiRange = VbiRange();
const std::vector<std::uint8_t> kAnalogRange = AnalogVideoRange();
const ks::DataRange kVideoRanges[] = {kVideoRange};
const ks::DataRange kAudioRanges[] = {kAudioRange};
const ks::DataRange kVbiRanges[] = {kVbiRange};
const ks::DataRange kAnalogRanges[] = {kAnalogRange};

// Descriptor order sets the pin ids: analog input 0, video 1, audio 2, VBI 3. Every descriptor
// allows a single instance per filter.
const ks::PinDescriptor kPins[] = {
    {.data_ranges = kAnalogRanges,
     .data_flow = ks::DataFlow::kIn,
     .communication = ks::Communication::kBoth,
     .flags = ks::KSPIN_FLAG_USE_STANDARD_TRANSPORT,
     .instances_possible = 1,
     .dispatch = &kAnalogVideoInPinDispatch},
    {.data_ranges = kVideoRanges,
     .data_flow = ks::DataFlow::kOut,
     .communication = ks::Communication::kBoth,
     .instances_possible = 1,
     .dispatch = &kVideoCapturePinDispatch,
     .automation = &kDroppedFramesAutomation,
     .allocator_framing = &kCapturePinFraming,
     .intersect = VideoCapturePin::Intersect},
    {.data_ranges = kAudioRanges,
     .data_flow = ks::DataFlow::kOut,
     .communication = ks::Communication::kBoth,
     .instances_possible = 1,
     .dispatch = &kAudioCapturePinDispatch,
     .allocator_framing = &kCapturePinFraming,
     .intersect = AudioCapturePin::Intersect},
    {.data_ranges = kVbiRanges,
     .data_flow = ks::DataFlow::kOut,
     .communication = ks::Communication::kBoth,
     .name = layout::PINNAME_VIDEO_VBI,
     .instances_possible = 1,
     .dispatch = &kVbiPinDispatch,
     .allocator_framing = &kCapturePinFraming,
     .intersect = VbiPin::Intersect},
};
// Registering under the capture category is what lets Open find exactly one interface through
// EnumerateInterfaces.
constexpr ks::Guid kCategories[] = {ks::KSCATEGORY_CAPTURE};
const ks::FilterDescriptor kFilter{
    .reference_guid = ks::KSNAME_Filter, .pins = kPins, .categories = kCategories};
const ks::FilterDescriptor* const kFilters[] = {&kFilter};

// Read by Add when the device node is plugged, so Open must set it before Plug. VideoSizeTest uses
// it to start the board with the encoder flag on or off.
std::uint8_t g_software_encoder = 0;

// Runs when the device is added: it allocates the context, picks a strap configuration for strap 0
// and revision 0, and copies the encoder flag. It then points every filter factory at the stream
// control. On a failed context allocation it returns STATUS_INSUFFICIENT_RESOURCES and leaves the
// device without a context.
NTSTATUS Add(ks::Device& device) {
  Pool::Ptr<DeviceContext> context = Pool::Make<DeviceContext>(kDriverPoolTag);
  if (!context) return STATUS_INSUFFICIENT_RESOURCES;
  context->Usb.StrapHolder = Pool::Make<StrapConfiguration>(kDriverPoolTag);
  context->Usb.StrapHolder->ChooseFromStrap(0, RevisionWord{0});
  context->Board.SoftwareEncoder = g_software_encoder;
  // The pins reach the device through the stream control, as the driver's add sets it up.
  for (ks::FilterFactory* factory : device.FilterFactories())
    factory->set_context(&context->Streams);
  // release() hands ownership to the device; Remove takes it back.
  device.set_context(context.release());
  return STATUS_SUCCESS;
}

void Remove(ks::Device& device) {
  // Wrapping the raw context in Pool::Ptr frees it when Remove returns. The device's pointer is
  // cleared first, so it never refers to the freed context.
  Pool::Ptr<DeviceContext> context(static_cast<DeviceContext*>(device.context()));
  device.set_context(nullptr);
}

const ks::DeviceDispatch kDispatch{.add = Add, .remove = Remove};
const ks::DeviceDescriptor kDevice{.dispatch = &kDispatch, .filters = kFilters};

class CapturePinTest : public testing::Test {
 protected:
  // Registers the driver, plugs one device node and opens the single capture filter. A fatal
  // assertion here happens during SetUp, so gtest skips the test body instead of running it with a
  // null filter_.
  void Open(std::uint8_t software_encoder = 0) {
    g_software_encoder = software_encoder;
    ASSERT_EQ(system_.RegisterDriver(&kDevice), STATUS_SUCCESS);
    ASSERT_EQ(
        system_.Plug(ks::DeviceNode{nullptr, "HKLM\\Driver\\0000", "USB\\VID_1234&PID_5678\\S"},
                     &device_id_),
        STATUS_SUCCESS);
    const auto found = client_.EnumerateInterfaces(ks::KSCATEGORY_CAPTURE);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(client_.OpenFilter(found[0].symbolic_link, &filter_), STATUS_SUCCESS);
  }
  void SetUp() override { Open(); }

  // Reaches the driver's own pin object behind the application's handle. It takes the first filter
  // of the first factory and that filter's first child pin with `pin_id`, looking both up under
  // the filter's control mutex.
  CapturePin& Driver(std::uint32_t pin_id) {
    ks::Filter* filter = system_.FindDevice(device_id_)->FilterFactories()[0]->Filters()[0];
    std::lock_guard control(filter->control_mutex());
    return *CapturePin::FromPin(*filter->FirstChildPin(pin_id));
  }

  // Connects and runs the pin with `buffers` buffers queued.
  std::unique_ptr<ks::PinHandle> Run(std::uint32_t pin_id, const std::vector<std::uint8_t>& format,
                                     int buffers, bool clock = true) {
    // EXPECT instead of ASSERT because the function returns a value. A failed create returns a
    // null handle, which each caller checks with ASSERT_TRUE.
    std::unique_ptr<ks::PinHandle> pin;
    EXPECT_EQ(filter_->CreatePin(pin_id, format, &pin), STATUS_SUCCESS);
    if (!pin) return pin;
    // Without a master clock the completed frames carry time zero and no TIMEVALID flag, as
    // WithoutClockTheTimeIsZeroAndNotValid checks.
    if (clock) pin->SetMasterClock(clock_);
    EXPECT_EQ(pin->SetState(ks::PinState::kPause), STATUS_SUCCESS);
    // Buffers are queued while paused, so the driver already has frames to fill when the run
    // starts.
    for (int i = 0; i < buffers; ++i) {
      ks::StreamBuffer buffer;
      EXPECT_EQ(pin->NewBuffer(&buffer), STATUS_SUCCESS);
      EXPECT_EQ(pin->Submit(std::move(buffer)), STATUS_SUCCESS);
    }
    EXPECT_EQ(pin->SetState(ks::PinState::kRun), STATUS_SUCCESS);
    return pin;
  }

  // The sink's side: fills the next buffer and completes it.
  void CompleteOne(CapturePin& pin, std::uint32_t flags = 0) {
    // Takes the next queued buffer on the driver side, marks it completely full and completes it
    // with `flags`. It fails the test if no buffer is queued.
    FrameBuffer* frame = pin.AcquireFrame();
    ASSERT_NE(frame, nullptr);
    frame->DataUsed = frame->FrameExtent;
    pin.CompleteFrame(flags);
  }

  ks::StreamBuffer Completed(ks::PinHandle& pin) {
    ks::StreamBuffer buffer;
    // A zero timeout means the buffer must already be complete. If none is, the expectation fails
    // and an empty buffer comes back.
    EXPECT_EQ(pin.WaitCompleted(Timeout{0}, &buffer), STATUS_SUCCESS);
    return buffer;
  }

  // Members are built in declaration order, so the registry exists before the PnP manager that
  // takes it, and the manager before the client. Destruction runs in reverse, so filter_ closes
  // before the client and manager go away.
  Registry registry_;
  ks::PnpManager system_{registry_};
  ks::Client client_{system_};
  ks::DeviceId device_id_ = 0;
  std::unique_ptr<ks::FilterHandle> filter_;
  std::shared_ptr<ks::ReferenceClock> clock_ = std::make_shared<ks::ReferenceClock>(5'000'000);
};

// The expected 1764 bytes equal 44100 × 4 / 100: a hundredth of a second of 4-byte samples, in ten
// frames.
TEST_F(CapturePinTest, AudioFramingFollowsTheSampleRate) {
  std::unique_ptr<ks::PinHandle> pin;
  ASSERT_EQ(filter_->CreatePin(kAudio, AudioFormat(44100), &pin), STATUS_SUCCESS);
  ks::AllocatorFraming framing;
  ASSERT_EQ(pin->GetAllocatorFraming(&framing), STATUS_SUCCESS);
  EXPECT_EQ(framing.frames, 10u);
  EXPECT_EQ(framing.framing_range.min_frame_size, 1764u);
  EXPECT_EQ(framing.framing_range.max_frame_size, 1764u);
  EXPECT_EQ(framing.physical_range.max_frame_size, 1764u);
  EXPECT_EQ(framing.memory_flags, 8u);
  // Frees the pin's single instance, so the next create is judged on its format alone.
  pin.reset();

  EXPECT_EQ(filter_->CreatePin(kAudio, AudioFormat(22050), &pin), STATUS_INVALID_PARAMETER);
}

// Both filter instances share the device's one video stream. The first pin to run holds it, and
// the second pin's run fails with STATUS_UNSUCCESSFUL, yet that pin must still stop and close
// without disturbing the first.
TEST_F(CapturePinTest, APinThatLostItsStreamStillStops) {
  const std::unique_ptr<ks::PinHandle> owner = Run(kVideo, VideoFormat(720, 480), 1);
  ASSERT_TRUE(owner);
  // A second filter instance's video pin claims the same stream.
  std::unique_ptr<ks::FilterHandle> other_filter;
  ASSERT_EQ(client_.OpenFilter(client_.EnumerateInterfaces(ks::KSCATEGORY_CAPTURE)[0].symbolic_link,
                               &other_filter),
            STATUS_SUCCESS);
  std::unique_ptr<ks::PinHandle> loser;
  // instances_possible is counted per filter, so the second filter instance can still create its
  // own video pin.
  ASSERT_EQ(other_filter->CreatePin(kVideo, VideoFormat(720, 480), &loser), STATUS_SUCCESS);
  ASSERT_EQ(loser->SetState(ks::PinState::kPause), STATUS_SUCCESS);
  EXPECT_EQ(loser->SetState(ks::PinState::kRun), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(loser->SetState(ks::PinState::kStop), STATUS_SUCCESS);
  loser->Close();
  // The owner's stream is untouched and stops as usual.
  CompleteOne(Driver(kVideo));
  EXPECT_EQ(Completed(*owner).status, STATUS_SUCCESS);
  EXPECT_EQ(owner->SetState(ks::PinState::kStop), STATUS_SUCCESS);
  other_filter->Close();
}

TEST_F(CapturePinTest, AudioIntersectionOffers48kHzStereo) {
  std::vector<std::uint8_t> format;
  const ks::DataRange ranges[] = {kAudioRange};
  // The caller offers the driver's own audio range. The pin answers with an 82-byte format that
  // names 48000 as its rate.
  ASSERT_EQ(filter_->IntersectDataRanges(kAudio, ranges, &format), STATUS_SUCCESS);
  ASSERT_EQ(format.size(), 82u);
  EXPECT_EQ(LoadLe32(format, 0), 82u);
  EXPECT_EQ(LoadLe32(format, layout::kWaveSamplesPerSec), 48000u);

  std::vector<std::uint8_t> narrower = AudioRange();
  StoreLe32(narrower, 64 + 16, 48000);  // maximum rate
  const ks::DataRange other[] = {narrower};
  EXPECT_EQ(filter_->IntersectDataRanges(kAudio, other, &format), STATUS_NO_MATCH);

  // A range cut short of its rate limits is no audio range.
  std::vector<std::uint8_t> cut = AudioRange();
  // The size field is rewritten to match the shorter bytes, so the range is consistent but ends
  // before the limit at offset 80.
  cut.resize(80);
  StoreLe32(cut, 0, 80);
  const ks::DataRange short_range[] = {cut};
  EXPECT_EQ(filter_->IntersectDataRanges(kAudio, short_range, &format), STATUS_NO_MATCH);
}

struct SizeCase {
  std::uint8_t software_encoder;
  std::int32_t width;
  std::int32_t height;
  NTSTATUS expected;
};

// Replaces the base SetUp so Open runs only once, with the case's encoder flag.
class VideoSizeTest : public CapturePinTest, public testing::WithParamInterface<SizeCase> {
 protected:
  void SetUp() override { Open(GetParam().software_encoder); }
};

TEST_P(VideoSizeTest, FormatSizeAgainstTheRange) {
  const SizeCase& c = GetParam();
  std::unique_ptr<ks::PinHandle> pin;
  EXPECT_EQ(filter_->CreatePin(kVideo, VideoFormat(c.width, c.height), &pin), c.expected);
}

// With the flag off, 360 × 240 fits, and a negative height (top-down) passes too. 362 is not a
// multiple of the x step 4, 724 exceeds the maximum 720, and 76 is below the minimum 80. With the
// flag on, 360 × 240 is refused while 720 × 480 is still accepted.
INSTANTIATE_TEST_SUITE_P(
    EncoderFlag, VideoSizeTest,
    testing::Values(SizeCase{1, 360, 240, STATUS_NO_MATCH}, SizeCase{1, 720, 480, STATUS_SUCCESS},
                    SizeCase{0, 360, 240, STATUS_SUCCESS}, SizeCase{0, 362, 240, STATUS_NO_MATCH},
                    SizeCase{0, 360, -240, STATUS_SUCCESS}, SizeCase{0, 724, 480, STATUS_NO_MATCH},
                    SizeCase{0, 76, 60, STATUS_NO_MATCH}));

TEST_F(CapturePinTest, VideoFormatWithWrongImageSizeIsInvalid) {
  std::vector<std::uint8_t> format = VideoFormat(720, 480);
  // The computed image size is 1440 × 480 = 691200. Storing 1000 while the sample size at offset 8
  // keeps 691200 makes the format inconsistent.
  StoreLe32(format, layout::kFormatInfoHeader + layout::kVihBiSizeImage, 1000);
  std::unique_ptr<ks::PinHandle> pin;
  EXPECT_EQ(filter_->CreatePin(kVideo, format, &pin), STATUS_INVALID_PARAMETER);
}

TEST_F(CapturePinTest, VideoIntersectionComputesTheImageSize) {
  std::vector<std::uint8_t> caller = VideoRange();
  // The caller narrows its copy of the range to 360 × 240. The intersection must then derive the
  // image size itself: 360 × 2 bytes × 240 = 172800, stored both as sample size and as
  // biSizeImage.
  PutInfoHeader(caller, layout::kRangeInfoHeader, 360, 240);
  const ks::DataRange ranges[] = {caller};
  std::vector<std::uint8_t> format;
  ASSERT_EQ(filter_->IntersectDataRanges(kVideo, ranges, &format), STATUS_SUCCESS);
  ASSERT_EQ(format.size(), 152u);
  EXPECT_EQ(LoadLe32(format, 8), 360u * 2 * 240);
  EXPECT_EQ(LoadLe32(format, layout::kFormatInfoHeader + layout::kVihBiSizeImage), 360u * 2 * 240);

  StoreLe32(caller, 0, 200);  // FormatSize not biSize + 256
  EXPECT_EQ(filter_->IntersectDataRanges(kVideo, ranges, &format), STATUS_INVALID_PARAMETER);
}

// Three buffers are queued but only two are completed. The clock is read just before the first
// completion, and the test expects that reading plus 1'200'000 as the presentation time.
TEST_F(CapturePinTest, CompletedFrameCarriesClockTimeDurationAndOneDiscontinuity) {
  std::unique_ptr<ks::PinHandle> pin = Run(kVideo, VideoFormat(720, 480), 3);
  ASSERT_TRUE(pin);
  CapturePin& driver = Driver(kVideo);
  Clock::Delay(Timeout::RelativeMs(10));
  const std::int64_t now = clock_->GetTime();
  CompleteOne(driver);
  CompleteOne(driver);

  const ks::StreamBuffer first = Completed(*pin);
  ks::StreamHeader header(
      std::span(const_cast<std::uint8_t*>(first.header.data()), first.header.size()));
  EXPECT_EQ(header.PresentationTime(), now + 1'200'000);
  EXPECT_EQ(header.Duration(), kNtscFrame);
  EXPECT_EQ(header.DataUsed(), 720u * 2 * 480);
  EXPECT_EQ(header.OptionsFlags(), ks::KSSTREAM_HEADER_OPTIONSF_DURATIONVALID |
                                       ks::KSSTREAM_HEADER_OPTIONSF_TIMEVALID |
                                       ks::KSSTREAM_HEADER_OPTIONSF_DATADISCONTINUITY);
  // The frame information starts at offset 56 of the header, and the picture number counts from 1
  // after the run.
  EXPECT_EQ(LoadLe32(first.header, 56), 72u);  // KS_FRAME_INFO
  EXPECT_EQ(LoadLe32(first.header, 64), 1u);   // PictureNumber

  const ks::StreamBuffer second = Completed(*pin);
  // Only the first frame after the run carries the discontinuity flag; the second has just the
  // duration and time flags.
  EXPECT_EQ(LoadLe32(second.header, 48),
            ks::KSSTREAM_HEADER_OPTIONSF_DURATIONVALID | ks::KSSTREAM_HEADER_OPTIONSF_TIMEVALID);
  EXPECT_EQ(LoadLe32(second.header, 64), 2u);
}

TEST_F(CapturePinTest, WithoutClockTheTimeIsZeroAndNotValid) {
  std::unique_ptr<ks::PinHandle> pin = Run(kVideo, VideoFormat(720, 480), 1, false);
  ASSERT_TRUE(pin);
  CompleteOne(Driver(kVideo));
  const ks::StreamBuffer done = Completed(*pin);
  // Offset 8 is the presentation time. Without a clock it stays zero, while the duration and the
  // first frame's discontinuity are still marked.
  EXPECT_EQ(layout::LoadLe64(done.header, 8), 0u);
  EXPECT_EQ(LoadLe32(done.header, 48), ks::KSSTREAM_HEADER_OPTIONSF_DURATIONVALID |
                                           ks::KSSTREAM_HEADER_OPTIONSF_DATADISCONTINUITY);
}

// Right after a run, a tuner change is already pending, so the first VBI frame reports it in its
// frame information and the second does not.
TEST_F(CapturePinTest, FirstVbiFrameAfterRunCarriesTheTunerChange) {
  std::unique_ptr<ks::PinHandle> pin = Run(kVbi, VbiFormat(), 2);
  ASSERT_TRUE(pin);
  CapturePin& driver = Driver(kVbi);
  EXPECT_EQ(driver.GetHeight(), 24u);
  CompleteOne(driver, 0);
  CompleteOne(driver, 1);

  const ks::StreamBuffer first = Completed(*pin);
  const std::span<const std::uint8_t> info = std::span(first.header).subspan(56);
  EXPECT_EQ(LoadLe32(info, 0), 88u);
  // 0x10 is the bit the analog-input test reads as the tuner change.
  EXPECT_EQ(LoadLe32(info, 4), 0x1u | 0x10u | 0x20u);
  EXPECT_EQ(LoadLe32(info, 24), 27'000'000u);
  EXPECT_EQ(LoadLe32(info, 28), 2u);
  EXPECT_EQ(LoadLe32(info, 32), 1u);
  EXPECT_EQ(LoadLe32(info, 36), 1u);
  EXPECT_EQ(LoadLe32(info, 40), 4u);
  EXPECT_EQ(LoadLe32(info, 44), 10u);  // the NTSC header's StartLine

  const ks::StreamBuffer second = Completed(*pin);
  EXPECT_EQ(LoadLe32(second.header, 56 + 4), 0x2u);
}

// One of the two buffers is held by the driver through AcquireFrame, never completed. Stop must
// hand it back with success and DataUsed zero.
TEST_F(CapturePinTest, StopFlushesOutstandingFramesEmpty) {
  std::unique_ptr<ks::PinHandle> pin = Run(kVideo, VideoFormat(720, 480), 2);
  ASSERT_TRUE(pin);
  ASSERT_NE(Driver(kVideo).AcquireFrame(), nullptr);
  EXPECT_EQ(pin->SetState(ks::PinState::kStop), STATUS_SUCCESS);
  ks::StreamBuffer held;
  ASSERT_EQ(pin->WaitCompleted(Timeout{0}, &held), STATUS_SUCCESS);
  EXPECT_EQ(held.status, STATUS_SUCCESS);
  EXPECT_EQ(LoadLe32(held.header, 36), 0u);  // DataUsed
}

// The first completion uses up the change pending since the run, so any later tuner-change flag
// can only come from the analog input.
TEST_F(CapturePinTest, TunerChangeBufferOnTheAnalogInputMarksTheVbiPin) {
  std::unique_ptr<ks::PinHandle> vbi = Run(kVbi, VbiFormat(), 2);
  ASSERT_TRUE(vbi);
  CapturePin& driver = Driver(kVbi);
  CompleteOne(driver);  // takes the change pending since the run
  std::unique_ptr<ks::PinHandle> input;
  ASSERT_EQ(filter_->CreatePin(kAnalogIn, kAnalogRange, &input), STATUS_SUCCESS);
  ASSERT_EQ(input->SetState(ks::PinState::kRun), STATUS_SUCCESS);
  // Each submitted buffer has a bare stream header whose offsets 32 and 36 both carry the data
  // size. A channel number is stored only when the data reaches byte 16.
  const auto submit = [&](std::uint32_t size) {
    ks::StreamBuffer buffer;
    buffer.header.assign(ks::kStreamHeaderSize, 0);
    StoreLe32(buffer.header, 0, ks::kStreamHeaderSize);
    StoreLe32(buffer.header, 32, size);
    StoreLe32(buffer.header, 36, size);
    buffer.data.assign(size, 0);
    if (size >= 16) StoreLe32(buffer.data, 12, 57);  // dwChannel
    ASSERT_EQ(input->Submit(std::move(buffer)), STATUS_SUCCESS);
  };
  // Twelve bytes stop short of dwChannel at offsets 12–15, so no change is marked.
  submit(12);
  EXPECT_FALSE(static_cast<VbiPin&>(driver).tuner_change_pending());
  submit(16);
  EXPECT_TRUE(static_cast<VbiPin&>(driver).tuner_change_pending());
  CompleteOne(driver);
  // Discards the frame completed at the start; the second frame carries the channel 57 submitted
  // at the input.
  Completed(*vbi);
  const ks::StreamBuffer second = Completed(*vbi);
  EXPECT_EQ(LoadLe32(second.header, 56 + 4) & 0x10u, 0x10u);
  EXPECT_EQ(LoadLe32(second.header, 56 + 40), 57u);
}

struct GeometryCase {
  std::int32_t target_left;
  std::int32_t target_right;
  std::int32_t bi_width;
  std::uint16_t bit_count;
  std::uint32_t width;
  std::uint32_t stride;
};

class VideoGeometryTest : public testing::TestWithParam<GeometryCase> {};

// The header has height -480, and the target rectangle's left and right come from the case. In the
// cases, an empty rectangle keeps biWidth, 8 to 648 gives 640, and the stride is always computed
// from biWidth. For example, 361 pixels at 8 bits gives 2919 / 32 = 91, times 4 = 364, and the
// sign of the height is kept.
TEST_P(VideoGeometryTest, FromInfoHeader) {
  const GeometryCase& c = GetParam();
  std::vector<std::uint8_t> header(88, 0);
  PutInfoHeader(header, 0, c.bi_width, -480, c.bit_count);
  StoreLe32(header, layout::kVihTargetLeft, static_cast<std::uint32_t>(c.target_left));
  StoreLe32(header, layout::kVihTargetRight, static_cast<std::uint32_t>(c.target_right));
  const VideoGeometry g = VideoGeometry::FromInfoHeader(header);
  EXPECT_EQ(g.width, c.width);
  EXPECT_EQ(g.stride, c.stride);
  EXPECT_EQ(g.height, -480);
}

INSTANTIATE_TEST_SUITE_P(Cases, VideoGeometryTest,
                         testing::Values(GeometryCase{0, 0, 720, 16, 720, 1440},
                                         GeometryCase{8, 648, 720, 16, 640, 1440},
                                         GeometryCase{10, 10, 362, 8, 362, 364},
                                         GeometryCase{0, 0, 361, 8, 361, 364}));

}  // namespace
}  // namespace tvb
