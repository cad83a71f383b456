// Writes captions as a SubRip file: the pairs go through libzvbi's caption decoder (channel 1),
// and every change of the text it shows ends the cue on screen and starts the next, numbered
// from 1, timed from the capture's first frame, its rows top to bottom, blank rows left out.
#pragma once

#include <memory>
#include <string>

#include "cli/caption_writer.h"

struct vbi_decoder;
struct vbi_event;

namespace tvb::cli {

class SrtWriter : public CaptionWriter {
 public:
  explicit SrtWriter(std::ostream& out);
  ~SrtWriter() override;
  SrtWriter(const SrtWriter&) = delete;
  SrtWriter& operator=(const SrtWriter&) = delete;

  bool Write(std::uint64_t frame, Pair pair) override;
  // Ends the cue still on screen one frame after the last one written.
  bool Finish() override;

  // "HH:MM:SS,mmm" of frame `frame`.
  static std::string Time(std::uint64_t frame);

 private:
  static void OnCaption(vbi_event* event, void* writer);
  // The decoder's page changed while frame `frame_` was decoded.
  void PageChanged();
  void EndCue();

  std::ostream& out_;
  vbi_decoder* decoder_;
  std::uint64_t frame_ = 0;  // the frame being decoded
  std::string shown_;        // the text on screen, since frame shown_since_
  std::uint64_t shown_since_ = 0;
  std::uint64_t cues_ = 0;
};

}  // namespace tvb::cli
