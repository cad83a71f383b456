// Build tool: writes the virtual board's synthetic MPEG encoder firmware to the given file.
#include "sim/encoder_rom_image.h"
#include "sim/firmware/image_file.h"

int main(int argc, char** argv) {
  using tvb::sim::EncoderRomImage;
  return tvb::sim::WriteImageFile(
      argc, argv,
      EncoderRomImage::Bytes(EncoderRomImage::Make(EncoderRomImage::kBuiltVersion,
                                                   EncoderRomImage::kBuiltSignatureAddress)));
}
