// The name generator of a table's parameterised tests: each test is named
// by its case's name field, the same from build to build, so that ctest -R,
// ctest --rerun-failed and --gtest_filter find it.
#pragma once

#include <string>

#include <gtest/gtest.h>

struct CaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case> &test) const {
    return std::string(test.param.name);
  }
};
