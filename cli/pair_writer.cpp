// Raw caption pairs.
#include "cli/pair_writer.h"

namespace tvb::cli {

// The frame number is ignored. Pairs are written back to back, so their place in the file is the
// only order they keep.
bool PairWriter::Write(std::uint64_t /*frame*/, Pair pair) {
  out_.write(reinterpret_cast<const char*>(pair.data()), static_cast<std::streamsize>(pair.size()));
  return static_cast<bool>(out_);
}

bool PairWriter::Finish() {
  out_.flush();
  return static_cast<bool>(out_);
}

}  // namespace tvb::cli
