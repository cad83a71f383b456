// Choosing the caption file format.
#include "cli/caption_writer.h"

#include "cli/pair_writer.h"
#include "cli/scc_writer.h"
#include "cli/srt_writer.h"

namespace tvb::cli {

// The suffix test is case-sensitive, so "x.SCC" and any other name get the raw pairs.
std::unique_ptr<CaptionWriter> CaptionWriter::For(std::string_view path, std::ostream& out) {
  if (path.ends_with(".scc")) return std::make_unique<SccWriter>(out);
  if (path.ends_with(".srt")) return std::make_unique<SrtWriter>(out);
  return std::make_unique<PairWriter>(out);
}

}  // namespace tvb::cli
