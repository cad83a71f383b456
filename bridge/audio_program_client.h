// What the audio-processor program load needs of the audio decoder: a place for the version of
// the program it loaded, and the decoder's own set-up run again once the processor has one.
#pragma once

#include <cstdint>

namespace tvb {

class AudioProgramClient {
 public:
  // The version the loaded program reports.
  virtual void StoreProgramVersion(std::uint16_t version) = 0;
  // Programs the audio path again for the decoder's current source.
  virtual void RestoreSource() = 0;

 protected:
  ~AudioProgramClient() = default;
};

}  // namespace tvb
