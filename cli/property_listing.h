// The `props` listing: every filter of the device with the values of the property sets the
// tool knows that it answers (picture controls with their ranges, video decoder, driver
// version and encoder, I2C speed, TV tuner, TV audio, MPEG encoder). A property the filter does not
// answer is left out, so each filter shows what it carries.
#pragma once

#include <ostream>
#include <vector>

#include "cli/session.h"
#include "cli/text_table.h"
#include "platform/ks/filter_handle.h"

namespace tvb::cli {

class PropertyListing {
 public:
  explicit PropertyListing(Session& session) : session_(session) {}

  void Write(std::ostream& out);

 private:
  static void AddCapture(ks::FilterHandle& filter, TextTable& table);
  static void AddTuner(ks::FilterHandle& filter, TextTable& table);
  static void AddTvAudio(ks::FilterHandle& filter, TextTable& table);
  static void AddEncoder(ks::FilterHandle& filter, TextTable& table);

  Session& session_;
};

}  // namespace tvb::cli
