// case_name.h: test names for parameterised tests whose cases carry their own name.
//
//   struct Case { const char* name; ... };     // name: letters, digits and '_' only
//   INSTANTIATE_TEST_SUITE_P(Suite, FixtureTest, ::testing::ValuesIn(kCases), CaseName());
//
// so that a failure reads "Suite/FixtureTest.Check/QuotedNegativeHeight" rather than ".../5".
#pragma once

#include <gtest/gtest.h>

#include <string>

struct CaseName
{
    template <class Case> std::string operator()(const ::testing::TestParamInfo<Case>& info) const
    {
        return info.param.name;
    }
};
