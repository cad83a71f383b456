// The sound the audio processor puts out for a TV or FM carrier, made from the carrier's
// programmes: the main programme (a stereo pair; a mono programme has both tones in it)
// and, where the carrier has one, the second programme (the SAP or the second language).
#pragma once

#include <cstdint>

#include "sim/sound_source.h"

namespace tvb::sim {

class ProgrammeMix : public SoundSource {
 public:
  enum class Layout : std::uint8_t {
    kStereo,         // the main programme's left and right
    kMono,           // the main programme's (left + right) / 2 on both channels
    kSecond,         // the second programme (its left) on both channels
    kMonoAndSecond,  // dual sound as a pair: the main in mono left, the second right
  };

  // `main` and `second` outlive the mix; `second` is used only by the layouts that name it.
  ProgrammeMix(const SoundSource& main, const SoundSource& second, Layout layout)
      : main_(main), second_(second), layout_(layout) {}

  std::int16_t Sample(unsigned channel, std::uint64_t n) const override;

 private:
  std::int16_t Mono(std::uint64_t n) const;

  const SoundSource& main_;
  const SoundSource& second_;
  const Layout layout_;
};

}  // namespace tvb::sim
