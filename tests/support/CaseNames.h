#pragma once
// Names for parameterised test cases, made from the case's own description.

#include <cctype>
#include <string>

#include <gtest/gtest.h>

namespace test
{
    // "bit set, no such item" becomes "bit_set_no_such_item": the case's
    // `what` with every run of other characters turned into one underscore.
    struct NameFromWhat
    {
        template <class Case>
        std::string operator()(const ::testing::TestParamInfo<Case>& param) const
        {
            std::string name;
            for (const char* c = param.param.what; *c; ++c) {
                if (std::isalnum(static_cast<unsigned char>(*c))) {
                    name += *c;
                } else if (!name.empty() && name.back() != '_') {
                    name += '_';
                }
            }
            while (!name.empty() && name.back() == '_') {
                name.pop_back();
            }
            return name;
        }
    };
}
