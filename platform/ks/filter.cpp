// Filter instances.
#include "platform/ks/filter.h"

#include "platform/ks/filter_factory.h"

namespace tvb::ks {

Filter::Filter(FilterFactory& factory, std::uint64_t id)
    : factory_(factory), id_(id), descriptor_(&factory.descriptor()) {}

Device& Filter::device() const {
  return factory_.device();
}

}  // namespace tvb::ks
