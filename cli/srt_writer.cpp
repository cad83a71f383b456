// SubRip output through libzvbi's caption decoder.
#include "cli/srt_writer.h"

#include <libzvbi.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

namespace tvb::cli {

namespace {

// Closed-caption channel 1: the only caption page this writer fetches and the only one whose
// events it acts on.
constexpr vbi_pgno kCaptionChannel1 = 1;
constexpr unsigned kCaptionLine = 21;

// A row's text without the blanks around it.
std::string_view Trimmed(std::string_view row) {
  constexpr std::string_view kBlanks = " \n";
  const std::size_t first = row.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  // Once a non-blank byte is found a last one exists too, so the length is the last non-blank
  // index minus the first plus one; "  AB \n" gives first 2, last 3, length 2, so "AB".
  return row.substr(first, row.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace

// libzvbi may fail to make a decoder; the caption handler is registered only when it succeeds, and
// Write and Finish then return false.
SrtWriter::SrtWriter(std::ostream& out) : out_(out), decoder_(vbi_decoder_new()) {
  if (decoder_ != nullptr) {
    vbi_event_handler_register(decoder_, VBI_EVENT_CAPTION, &SrtWriter::OnCaption, this);
  }
}

SrtWriter::~SrtWriter() {
  if (decoder_ != nullptr) vbi_decoder_delete(decoder_);
}

std::string SrtWriter::Time(std::uint64_t frame) {
  // Multiplying before dividing keeps the milliseconds exact up to the final rounding down;
  // 3,723,004 ms then prints as "01:02:03,004".
  const std::uint64_t ms = frame * kRateDenominator * 1000 / kRateNumerator;
  char text[32];
  std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu,%03llu",
                static_cast<unsigned long long>(ms / 3'600'000),
                static_cast<unsigned long long>(ms / 60'000 % 60),
                static_cast<unsigned long long>(ms / 1000 % 60),
                static_cast<unsigned long long>(ms % 1000));
  return text;
}

bool SrtWriter::Write(std::uint64_t frame, Pair pair) {
  if (decoder_ == nullptr) return false;  // libzvbi could not make a decoder
  // Set before decoding because libzvbi calls the caption handler from inside vbi_decode, and
  // PageChanged stamps the cue with frame_.
  frame_ = frame;
  vbi_sliced sliced{};
  sliced.id = VBI_SLICED_CAPTION_525_F1;
  sliced.line = kCaptionLine;
  sliced.data[0] = pair[0];
  sliced.data[1] = pair[1];
  // libzvbi takes the timestamp in seconds, the frame number over the frame rate.
  vbi_decode(decoder_, &sliced, 1, static_cast<double>(frame) * kRateDenominator / kRateNumerator);
  // A cue written while decoding goes to out_, so a failed write shows up in this result.
  return static_cast<bool>(out_);
}

void SrtWriter::OnCaption(vbi_event* event, void* writer) {
  if (event->ev.caption.pgno == kCaptionChannel1) static_cast<SrtWriter*>(writer)->PageChanged();
}

void SrtWriter::PageChanged() {
  vbi_page page;
  if (!vbi_fetch_cc_page(decoder_, &page, kCaptionChannel1, TRUE)) return;
  std::string text;
  std::array<char, 256> row{};
  for (int r = 0; r < page.rows; ++r) {
    // Prints row r alone: every column, height one. A negative length is read as an empty row.
    const int length = vbi_print_page_region(&page, row.data(), static_cast<int>(row.size()),
                                             "UTF-8", TRUE, FALSE, 0, r, page.columns, 1);
    const std::string_view line =
        Trimmed(std::string_view(row.data(), static_cast<std::size_t>(std::max(length, 0))));
    if (line.empty()) continue;
    if (!text.empty()) text += '\n';
    text += line;
  }
  vbi_unref_page(&page);
  // Unchanged text keeps the current cue running, with no new cue.
  if (text == shown_) return;
  // The old text must be ended before shown_ is replaced, so it closes at the frame that changed
  // it.
  EndCue();
  shown_ = std::move(text);
  shown_since_ = frame_;
}

void SrtWriter::EndCue() {
  // A blank screen writes no cue. A cue that would end at or before its start is dropped too, as
  // when the text changes twice while the same frame is decoded.
  if (shown_.empty() || frame_ <= shown_since_) return;
  out_ << ++cues_ << '\n'
       << Time(shown_since_) << " --> " << Time(frame_) << '\n'
       << shown_ << "\n\n";
}

bool SrtWriter::Finish() {
  if (decoder_ == nullptr) return false;
  // Gives the last cue at least one frame; text shown since frame 100, with 100 the last frame
  // written, ends at 101.
  ++frame_;
  EndCue();
  // With shown_ empty, a second Finish writes no cue again.
  shown_.clear();
  out_.flush();
  return static_cast<bool>(out_);
}

}  // namespace tvb::cli
