// Build tool: writes the virtual board's synthetic audio-processor program to the given file.
#include "sim/audio_program_image.h"
#include "sim/firmware/image_file.h"

int main(int argc, char** argv) {
  return tvb::sim::WriteImageFile(
      argc, argv,
      tvb::sim::AudioProgramImage::Make(tvb::sim::AudioProgramImage::kBuiltVersion,
                                        tvb::sim::AudioProgramImage::kBuiltCodeBytes));
}
