// The start of a property answer whose data has the request's layout: the request's header and
// inputs go back as they came, and the fields the handler fills follow.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tvb {

// `size` bytes of `data` (which holds at least that many) become the request's bytes, zeros
// past its end; `*returned` is `size`.
inline void EchoRequest(std::span<const std::uint8_t> request, std::span<std::uint8_t> data,
                        std::size_t size, std::size_t* returned) {
  std::fill_n(data.begin(), size, 0);
  std::copy_n(request.begin(), std::min(request.size(), size), data.begin());
  *returned = size;
}

}  // namespace tvb
