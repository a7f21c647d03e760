#pragma once
// Names for parameterised test cases, made from the case's own description.

#include <cctype>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace test
{
    // "bit set, no such item" becomes "bit_set_no_such_item": every run of
    // characters that a test name cannot hold turns into one underscore.
    inline std::string case_name_from(std::string_view description)
    {
        std::string name;
        for (const char c : description) {
            if (std::isalnum(static_cast<unsigned char>(c))) {
                name += c;
            } else if (!name.empty() && name.back() != '_') {
                name += '_';
            }
        }
        while (!name.empty() && name.back() == '_') {
            name.pop_back();
        }
        return name;
    }

    // Names each case for what it tries: the text that the case's PrintTo
    // (or operator<<) gives it, as in the test's own failure messages.
    // Without one, GoogleTest would name a case by the bytes of its object,
    // heap addresses and all.
    struct CaseName
    {
        template <class Case>
        std::string operator()(const ::testing::TestParamInfo<Case>& info) const
        {
            return case_name_from(::testing::PrintToString(info.param));
        }
    };
}
