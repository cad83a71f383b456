// YUV4MPEG2 files as the picture source.
#include "sim/y4m_picture_source.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace tvb::sim {
namespace {

// ReadLine gives up on a header line longer than this, so a file without newlines cannot make the
// line string grow without bound.
constexpr std::size_t kMaxHeaderLine = 1024;
// Each side is capped before the frame size and the plane buffer are computed from it.
constexpr std::uint32_t kMaxDimension = 16384;

// Every output sample is kept in 1..254, so 0 becomes 1 and 255 becomes 254, and no sample is ever
// 0x00 or 0xFF.
std::uint8_t Clamp(std::uint8_t sample) {
  return std::clamp<std::uint8_t>(sample, 1, 254);
}

// One header line, without its newline; false at the end of the file or for a line too long.
bool ReadLine(std::ifstream& file, std::string& line) {
  line.clear();
  char c = 0;
  while (file.get(c)) {
    if (c == '\n') return true;
    // The check comes before the append, so a line of exactly kMaxHeaderLine bytes is accepted and
    // one more byte fails.
    if (line.size() == kMaxHeaderLine) return false;
    line.push_back(c);
  }
  // A last line with no newline also returns false, so the stream counts as ended there.
  return false;
}

}  // namespace

std::unique_ptr<Y4mPictureSource> Y4mPictureSource::Open(const std::string& path,
                                                         std::string* error) {
  // The message is written only when `error` is non-null, and returning null drops `source`, which
  // closes its file.
  auto fail = [&](const std::string& why) -> std::unique_ptr<Y4mPictureSource> {
    if (error != nullptr) *error = path + ": " + why;
    return nullptr;
  };
  std::unique_ptr<Y4mPictureSource> source(new Y4mPictureSource());
  source->file_.open(path, std::ios::binary);
  if (!source->file_) return fail("cannot open the file");
  std::string header;
  if (!ReadLine(source->file_, header) || header.rfind("YUV4MPEG2 ", 0) != 0) {
    return fail("not a YUV4MPEG2 file");
  }
  // 10 is the length of the "YUV4MPEG2 " prefix checked above.
  std::istringstream tokens(header.substr(10));
  std::string token;
  // Each token is a tag letter and its value, e.g. "W720" sets width 720; a repeated tag
  // overwrites the earlier one, and a non-numeric size parses as 0 and fails the check below.
  while (tokens >> token) {
    const std::string value = token.substr(1);
    switch (token[0]) {
      case 'W':
        source->width_ = static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
        break;
      case 'H':
        source->height_ = static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
        break;
      case 'C':
        // Any value starting with "420" (e.g. C420jpeg) is taken as 4:2:0, but 4:2:2 must be
        // exactly "422".
        if (value.rfind("420", 0) == 0) {
          source->chroma_420_ = true;
        } else if (value == "422") {
          source->chroma_420_ = false;
        } else {
          return fail("colour space C" + value + " is not 4:2:0 or 4:2:2");
        }
        break;
      default:
        break;  // frame rate, interlacing, aspect and extensions do not matter here
    }
  }
  if (source->width_ == 0 || source->height_ == 0 || source->width_ > kMaxDimension ||
      source->height_ > kMaxDimension) {
    return fail("no valid frame size");
  }
  // Chroma width rounds up, so width 721 gives 361; for 720x480 4:2:0 a frame is 345600 +
  // 2*360*240 = 518400 bytes.
  const std::size_t chroma_width = (source->width_ + 1) / 2;
  const std::size_t chroma_height =
      source->chroma_420_ ? (source->height_ + 1) / 2 : source->height_;
  const std::size_t frame_bytes =
      std::size_t{source->width_} * source->height_ + 2 * chroma_width * chroma_height;

  std::ifstream& file = source->file_;
  const std::streamoff start = file.tellg();
  file.seekg(0, std::ios::end);
  const std::streamoff end = file.tellg();
  file.seekg(start);
  std::string frame_header;
  // Indexing stops at the first line not starting with FRAME or at the end of the file; any
  // parameters after FRAME are ignored.
  while (ReadLine(file, frame_header) && frame_header.rfind("FRAME", 0) == 0) {
    const std::streamoff offset = file.tellg();
    // A truncated last frame is dropped rather than indexed.
    if (end - offset < static_cast<std::streamoff>(frame_bytes)) break;
    source->offsets_.push_back(offset);
    // The samples are skipped by seeking, so opening reads only header lines.
    file.seekg(offset + static_cast<std::streamoff>(frame_bytes));
  }
  // The loop usually ends with EOF set by ReadLine, and without clearing it the later seeks and
  // reads in Load would fail.
  file.clear();
  if (source->offsets_.empty()) return fail("no whole frame");
  // Only now: a header alone must not make us allocate the frame it claims.
  source->planes_.resize(frame_bytes);
  return source;
}

bool Y4mPictureSource::Load(std::size_t index) {
  // loaded_ starts at SIZE_MAX so the first call always reads; a one-frame file is read only once.
  if (index == loaded_) return true;
  // Clears the failure bits a previous short read left, since seekg does nothing on a failed
  // stream.
  file_.clear();
  file_.seekg(offsets_[index]);
  file_.read(reinterpret_cast<char*>(planes_.data()), static_cast<std::streamsize>(planes_.size()));
  // On a short read loaded_ is left unchanged, so the partly overwritten planes are reread next
  // time.
  if (!file_) return false;
  loaded_ = index;
  return true;
}

void Y4mPictureSource::Render(std::uint64_t frame, std::uint32_t width, std::uint32_t height,
                              std::span<std::uint8_t> uyvy) {
  const std::size_t stride = std::size_t{width} * 2;
  // A buffer smaller than width*height pixels of UYVY (2 bytes each) is left untouched.
  if (uyvy.size() < stride * height) return;
  // Frame numbers wrap at the file's frame count; offsets_ is never empty because Open fails
  // otherwise.
  if (!Load(static_cast<std::size_t>(frame % offsets_.size()))) {
    // The file changed under us: a black picture rather than stale or torn data.
    for (std::size_t i = 0; i < stride * height; ++i) uyvy[i] = (i & 1) != 0 ? 16 : 128;
    return;
  }
  const std::size_t chroma_width = (width_ + 1) / 2;
  const std::size_t chroma_height = chroma_420_ ? (height_ + 1) / 2 : height_;
  const std::uint8_t* luma = planes_.data();
  // Cb follows the luma plane and Cr follows Cb, the order of the file's planes.
  const std::uint8_t* cb = luma + std::size_t{width_} * height_;
  const std::uint8_t* cr = cb + chroma_width * chroma_height;
  for (std::uint32_t y = 0; y < height; ++y) {
    // Nearest row: for a 480-line source shown at 240 lines, output row 10 takes source row 20;
    // equal sizes map each row to itself.
    const std::size_t sy = std::size_t{y} * height_ / height;
    const std::size_t cy = chroma_420_ ? sy / 2 : sy;
    const std::uint8_t* luma_row = luma + sy * width_;
    std::uint8_t* out = uyvy.data() + stride * y;
    // Pixels are written in pairs, so with an odd output width the last column of each row is not
    // written.
    for (std::uint32_t x = 0; x + 1 < width; x += 2, out += 4) {
      const std::size_t sx0 = std::size_t{x} * width_ / width;
      const std::size_t sx1 = std::size_t{x + 1} * width_ / width;
      // Both pixels of the pair use the chroma sample of the first, sx0 / 2.
      const std::size_t c = cy * chroma_width + sx0 / 2;
      // UYVY byte order is Cb, Y0, Cr, Y1.
      out[0] = Clamp(cb[c]);
      out[1] = Clamp(luma_row[sx0]);
      out[2] = Clamp(cr[c]);
      out[3] = Clamp(luma_row[sx1]);
    }
  }
}

}  // namespace tvb::sim
