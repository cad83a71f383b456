// The video pin's offer, read from its ranges and tried by intersection.
#include "cli/video_offer.h"

#include <string_view>
#include <utility>

#include "platform/ks/le_bytes.h"

namespace tvb::cli {

namespace {

// KS_DATARANGE_VIDEO: the KS_VIDEO_STREAM_CONFIG_CAPS, then the KS_VIDEOINFOHEADER.
constexpr std::size_t kRangeSize = 296;
// Caps fields are offsets from kCaps, and header fields are offsets from kHeader. In each
// width/height or x/y pair, the second 32-bit value lies 4 bytes after the first.
constexpr std::size_t kCaps = 80;
constexpr std::size_t kCapsStandards = kCaps + 16;
constexpr std::size_t kCapsMinOutput = kCaps + 60;  // cx, cy
constexpr std::size_t kCapsMaxOutput = kCaps + 68;
constexpr std::size_t kCapsGranularity = kCaps + 76;  // x, y
constexpr std::size_t kHeader = 208;
constexpr std::size_t kRcTarget = kHeader + 16;
constexpr std::size_t kBiWidth = kHeader + 52;
constexpr std::size_t kBiHeight = kHeader + 56;
constexpr std::size_t kBiBitCount = kHeader + 62;
constexpr std::size_t kBiCompression = kHeader + 64;
constexpr std::size_t kBiSizeImage = kHeader + 68;

// One KS_AnalogVideoStandard bit with its family and letter, which StandardNames writes as
// "family-letter".
struct StandardBit {
  std::uint32_t bit;
  const char* family;
  const char* letter;
};

// KS_AnalogVideoStandard, grouped by family.
constexpr StandardBit kStandards[] = {
    {0x1, "NTSC", "M"},      {0x2, "NTSC", "M-J"},     {0x4, "NTSC", "4.43"},
    {0x10, "PAL", "B"},      {0x20, "PAL", "D"},       {0x40, "PAL", "G"},
    {0x80, "PAL", "H"},      {0x100, "PAL", "I"},      {0x200, "PAL", "M"},
    {0x400, "PAL", "N"},     {0x800, "PAL", "60"},     {0x100000, "PAL", "Nc"},
    {0x1000, "SECAM", "B"},  {0x2000, "SECAM", "D"},   {0x4000, "SECAM", "G"},
    {0x8000, "SECAM", "H"},  {0x10000, "SECAM", "K"},  {0x20000, "SECAM", "K1"},
    {0x40000, "SECAM", "L"}, {0x80000, "SECAM", "L1"},
};

std::string SizeName(std::uint32_t width, std::uint32_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

VideoOffer::VideoOffer(ks::FilterHandle& filter, std::uint32_t pin_id, const ks::PinInfo& pin)
    : filter_(filter), pin_id_(pin_id) {
  for (const std::vector<std::uint8_t>& range : pin.data_ranges) {
    // Ranges shorter than kRangeSize are dropped, so every fixed offset read later lies inside the
    // range.
    if (range.size() >= kRangeSize) ranges_.push_back(range);
  }
}

NTSTATUS VideoOffer::Agree(std::uint32_t fourcc, std::uint32_t width, std::uint32_t height,
                           std::vector<std::uint8_t>* format) const {
  // The status stays STATUS_NO_MATCH when no range has the coding. Otherwise the refusal of the
  // last range tried is returned.
  NTSTATUS status = STATUS_NO_MATCH;
  for (const std::vector<std::uint8_t>& range : ranges_) {
    // Only ranges whose biCompression equals the requested FOURCC are tried, in the pin's order,
    // and the first success ends the search.
    if (ks::LoadLe32(range, kBiCompression) != fourcc) continue;
    status = IntersectAt(range, width, height, format);
    if (NT_SUCCESS(status)) return status;
  }
  return status;
}

NTSTATUS VideoOffer::IntersectAt(const std::vector<std::uint8_t>& range, std::uint32_t width,
                                 std::uint32_t height, std::vector<std::uint8_t>* format) const {
  std::vector<std::uint8_t> wanted = range;
  // Only the low byte of the little-endian biBitCount is read, which holds any bit count below
  // 256.
  const std::uint32_t bits = wanted[kBiBitCount];
  // rcTarget becomes (0, 0, width, height), the whole picture.
  ks::StoreLe32(wanted, kRcTarget, 0);
  ks::StoreLe32(wanted, kRcTarget + 4, 0);
  ks::StoreLe32(wanted, kRcTarget + 8, width);
  ks::StoreLe32(wanted, kRcTarget + 12, height);
  ks::StoreLe32(wanted, kBiWidth, width);
  ks::StoreLe32(wanted, kBiHeight, height);
  // Each line is padded to 4 bytes. At 16 bits and 720 wide, (11520+31)/32*4 = 1440 bytes, and 480
  // lines give 691200. At 8 bits and 81 wide, a line takes 84 bytes.
  ks::StoreLe32(wanted, kBiSizeImage, (bits * width + 31) / 32 * 4 * height);
  // The one edited copy is offered, and the driver's intersection writes the agreed format into
  // `format`.
  const ks::DataRange ranges[] = {wanted};
  return filter_.IntersectDataRanges(pin_id_, ranges, format);
}

std::string VideoOffer::SizeText(const std::vector<std::uint8_t>& range) const {
  const std::uint32_t min_width = ks::LoadLe32(range, kCapsMinOutput);
  const std::uint32_t min_height = ks::LoadLe32(range, kCapsMinOutput + 4);
  const std::uint32_t max_width = ks::LoadLe32(range, kCapsMaxOutput);
  const std::uint32_t max_height = ks::LoadLe32(range, kCapsMaxOutput + 4);
  const std::string largest = SizeName(max_width, max_height);
  std::vector<std::uint8_t> format;
  // A range of a single size, or one whose driver refuses the smallest size, reads as the largest
  // size alone, e.g. "720x480".
  if ((min_width == max_width && min_height == max_height) ||
      !NT_SUCCESS(IntersectAt(range, min_width, min_height, &format))) {
    return largest;
  }
  // For example, min 80x60, max 720x480 and granularity 4x2 read as "80x60 to 720x480 in steps of
  // 4x2".
  return SizeName(min_width, min_height) + " to " + largest + " in steps of " +
         SizeName(ks::LoadLe32(range, kCapsGranularity), ks::LoadLe32(range, kCapsGranularity + 4));
}

std::string VideoOffer::Text() const {
  // Formats of each distinct "sizes standards" text, in the order the ranges come.
  std::vector<std::pair<std::string, std::string>> groups;
  // Ranges share a group only when their size and standard texts match exactly. Groups and their
  // format names keep first-seen order.
  for (const std::vector<std::uint8_t>& range : ranges_) {
    const std::string what =
        SizeText(range) + " " + StandardNames(ks::LoadLe32(range, kCapsStandards));
    const std::string name = FormatName(ks::LoadLe32(range, kBiCompression));
    auto group = groups.begin();
    while (group != groups.end() && group->second != what) ++group;
    if (group == groups.end()) {
      groups.emplace_back(name, what);
    } else if (("/" + group->first + "/").find("/" + name + "/") == std::string::npos) {
      group->first += "/" + name;
    }
  }
  std::string text;
  for (const auto& [names, what] : groups) {
    // Groups are joined with ", ", each written as its format names followed by its text.
    text += (text.empty() ? "" : ", ") + names + " " + what;
  }
  return text;
}

std::string VideoOffer::FormatName(std::uint32_t fourcc) {
  if (fourcc == kFourccUyvy) return "uyvy";
  if (fourcc == kFourccY8) return "y8";
  std::string name;
  // The low byte comes first, so bits 0-7 give the first character. All four bytes are kept, zero
  // bytes included.
  for (int shift = 0; shift < 32; shift += 8) {
    name += static_cast<char>(fourcc >> shift & 0xFF);
  }
  return name;
}

std::string VideoOffer::StandardNames(std::uint32_t standards) {
  std::string text;
  const char* family = nullptr;
  for (const StandardBit& standard : kStandards) {
    // kStandards is grouped by family, so each family's set bits arrive together and the family is
    // written once.
    if ((standards & standard.bit) == 0) continue;
    // When the bit has the same family as the last one written, only '/' and its letter are added:
    // 0x1|0x2|0x200 gives "NTSC-M/M-J PAL-M".
    if (family != nullptr && std::string_view(family) == standard.family) {
      text += std::string("/") + standard.letter;
    } else {
      text += (text.empty() ? "" : " ") + std::string(standard.family) + "-" + standard.letter;
      family = standard.family;
    }
  }
  return text.empty() ? "no standard" : text;
}

}  // namespace tvb::cli
