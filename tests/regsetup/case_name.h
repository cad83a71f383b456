// Names a parameterised test after its case's `name` field.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace regsetup {

struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& param) const {
    return param.param.name;
  }
};

}  // namespace regsetup
