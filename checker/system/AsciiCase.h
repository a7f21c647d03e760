#pragma once
// Names compared as Windows compares file and plugin names for the ASCII
// letters that the game's own names use.

#include <algorithm>
#include <string>
#include <string_view>

namespace Checker
{
    [[nodiscard]] constexpr char AsciiLower(char c) noexcept
    {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
    }

    [[nodiscard]] constexpr char AsciiUpper(char c) noexcept
    {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
    }

    // "Brindlewick_english.txt" -> "BRINDLEWICK_ENGLISH.TXT"
    [[nodiscard]] inline std::string AsciiUpper(std::string text)
    {
        std::transform(text.begin(), text.end(), text.begin(), [](char c) { return AsciiUpper(c); });
        return text;
    }

    [[nodiscard]] inline bool SameIgnoringAsciiCase(std::string_view a, std::string_view b)
    {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
    }
}
