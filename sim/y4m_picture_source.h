// Frames from a YUV4MPEG2 (.y4m) file, played in a loop: frame n of the picture is frame
// n mod count of the file. 4:2:0 (any chroma siting) and 4:2:2 files are taken; each frame
// is converted to UYVY and scaled to the decoder's output size (nearest sample; a file of
// the output size is copied unchanged). The frame index is read once at opening; frames
// are read from the file when they are needed.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "sim/picture_source.h"

namespace tvb::sim {

class Y4mPictureSource : public PictureSource {
 public:
  // Nothing, with the reason in `error`, when the file cannot be read, is not a YUV4MPEG2
  // stream, has a colour space other than 4:2:0 and 4:2:2, or holds no whole frame.
  static std::unique_ptr<Y4mPictureSource> Open(const std::string& path, std::string* error);

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  std::size_t frames() const { return offsets_.size(); }

  void Render(std::uint64_t frame, std::uint32_t width, std::uint32_t height,
              std::span<std::uint8_t> uyvy) override;

 private:
  Y4mPictureSource() = default;
  // Reads file frame `index` into the planes (false when the file went short).
  bool Load(std::size_t index);

  std::ifstream file_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  bool chroma_420_ = true;               // else 4:2:2
  std::vector<std::streamoff> offsets_;  // where each frame's samples start
  std::size_t loaded_ = SIZE_MAX;
  std::vector<std::uint8_t> planes_;  // Y, then Cb, then Cr of the loaded frame
};

}  // namespace tvb::sim
