// A filter instance (KSFILTER): made by its factory when an application opens the filter, with
// the driver's context and a descriptor of its own that the driver may edit copy-on-write.
#pragma once

#include <cstdint>

#include "platform/kernel/nt_status.h"
#include "platform/kernel/pool.h"
#include "platform/ks/filter_descriptor.h"
#include "platform/ks/object_bag.h"

namespace tvb::ks {

class Device;
class FilterFactory;

class Filter {
 public:
  Filter(FilterFactory& factory, std::uint64_t id);
  Filter(const Filter&) = delete;
  Filter& operator=(const Filter&) = delete;

  // The factory's descriptor until the first edit, this filter's copy afterwards.
  const FilterDescriptor& descriptor() const { return *descriptor_; }
  // KsEdit of the descriptor: the first call copies it into this filter's bag, so that changes
  // (and further edits of its pin, medium or range lists through bag().EditArray) stay private
  // to this instance. Callers that change an open filter's descriptor hold the device mutex.
  NTSTATUS EditDescriptor(FilterDescriptor** writable, std::uint32_t tag = kDriverPoolTag) {
    return bag_.Edit(descriptor_, writable, tag);
  }

  void* context() const { return context_; }
  void set_context(void* context) { context_ = context; }
  // Freed when the filter closes, after the driver's close routine.
  ObjectBag& bag() { return bag_; }
  FilterFactory& factory() const { return factory_; }
  Device& device() const;
  // Unique on its device for the device's life.
  std::uint64_t id() const { return id_; }

 private:
  FilterFactory& factory_;
  std::uint64_t id_;
  const FilterDescriptor* descriptor_;
  void* context_ = nullptr;
  ObjectBag bag_;
};

}  // namespace tvb::ks
