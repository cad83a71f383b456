// WAV output.
#include "cli/wav_writer.h"

#include <array>
#include <cstring>

namespace tvb::cli {

namespace {

// Writes little-endian, low byte first, and Put32 writes its low half first, so 0x12345678 goes
// out as 78 56 34 12.
void Put16(std::ostream& out, std::uint16_t value) {
  const std::array<char, 2> bytes = {static_cast<char>(value & 0xFF),
                                     static_cast<char>(value >> 8)};
  out.write(bytes.data(), bytes.size());
}

void Put32(std::ostream& out, std::uint32_t value) {
  Put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
  Put16(out, static_cast<std::uint16_t>(value >> 16));
}

}  // namespace

WavWriter::WavWriter(std::ostream& out, std::uint16_t channels, std::uint32_t sample_rate)
    : out_(out), block_align_(static_cast<std::uint16_t>(channels * 2)) {
  // The header is kHeaderBytes (44) long. The RIFF size at offset 4 and the data size at offset 40
  // are the fields Finish rewrites.
  out_.write("RIFF", 4);
  Put32(out_, kUnknownSize);
  out_.write("WAVEfmt ", 8);
  Put32(out_, 16);
  Put16(out_, 1);  // PCM
  Put16(out_, channels);
  Put32(out_, sample_rate);
  // Byte rate: 48000 Hz stereo gives 48000*4 = 192000.
  Put32(out_, sample_rate * block_align_);
  Put16(out_, block_align_);
  Put16(out_, 16);
  out_.write("data", 4);
  Put32(out_, kUnknownSize);
}

bool WavWriter::Write(std::span<const std::uint8_t> samples) {
  // Drops a partial frame: 10 bytes with a block of 4 writes 8.
  std::size_t bytes = samples.size() - samples.size() % block_align_;
  // Caps the total at kMaxDataBytes so both header sizes fit 32 bits. At the cap nothing more is
  // written, and the result still reflects only the stream's state.
  if (data_bytes_ + bytes > kMaxDataBytes)
    bytes = static_cast<std::size_t>(kMaxDataBytes - data_bytes_);
  out_.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(bytes));
  data_bytes_ += bytes;
  return static_cast<bool>(out_);
}

bool WavWriter::Finish() {
  // tellp gives -1 when the stream cannot seek, and the header then keeps its unknown sizes.
  if (out_.tellp() == std::ostream::pos_type(-1)) {
    out_.flush();
    return static_cast<bool>(out_);
  }
  out_.seekp(4);
  // The RIFF size counts everything after its own 8 bytes: the data plus 36.
  Put32(out_, static_cast<std::uint32_t>(data_bytes_ + kHeaderBytes - 8));
  out_.seekp(kHeaderBytes - 4);
  Put32(out_, static_cast<std::uint32_t>(data_bytes_));
  // Returns to the end so the stream's position is past the audio again.
  out_.seekp(0, std::ios::end);
  out_.flush();
  return static_cast<bool>(out_);
}

}  // namespace tvb::cli
