#pragma once
// Names compared as Windows compares file and plugin names for the ASCII
// letters that the game's own names use.

#include <algorithm>
#include <string_view>

namespace Checker
{
    [[nodiscard]] inline bool SameIgnoringAsciiCase(std::string_view a, std::string_view b)
    {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; };
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
    }
}
