// Scenarist SCC output.
#include "cli/scc_writer.h"

#include <cstdio>

namespace tvb::cli {

namespace {

constexpr std::uint64_t kFramesPer10Minutes = 17982;  // 10 x 1800 less 9 x 2 dropped labels
constexpr std::uint64_t kFramesPerMinute = 1798;      // a minute that drops two labels
constexpr std::uint64_t kDroppedPerMinute = 2;

}  // namespace

SccWriter::SccWriter(std::ostream& out) : out_(out) {
  out_ << "Scenarist_SCC V1.0\n";
}

std::string SccWriter::Timecode(std::uint64_t frame) {
  const std::uint64_t tens = frame / kFramesPer10Minutes;
  const std::uint64_t rest = frame % kFramesPer10Minutes;
  // The first minute of ten keeps all its labels; each later one starts two labels on.
  std::uint64_t label = frame + 9 * kDroppedPerMinute * tens;
  if (rest >= kDroppedPerMinute) {
    label += kDroppedPerMinute * ((rest - kDroppedPerMinute) / kFramesPerMinute);
  }
  char text[32];
  std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu;%02llu",
                static_cast<unsigned long long>(label / 108000),
                static_cast<unsigned long long>(label / 1800 % 60),
                static_cast<unsigned long long>(label / 30 % 60),
                static_cast<unsigned long long>(label % 30));
  return text;
}

bool SccWriter::Write(std::uint64_t frame, Pair pair) {
  if (pair == kNull) {
    next_frame_.reset();
    return static_cast<bool>(out_);
  }
  char word[8];
  std::snprintf(word, sizeof word, "%02x%02x", pair[0], pair[1]);
  if (next_frame_ == frame) {
    out_ << ' ' << word;
  } else {
    if (written_) out_ << '\n';
    out_ << '\n' << Timecode(frame) << '\t' << word;
    written_ = true;
  }
  next_frame_ = frame + 1;
  return static_cast<bool>(out_);
}

bool SccWriter::Finish() {
  if (written_) out_ << '\n';
  out_.flush();
  return static_cast<bool>(out_);
}

}  // namespace tvb::cli
