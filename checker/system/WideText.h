#pragma once
// UTF-8 text and the UTF-16 of Windows file names, converted as the path
// type of GCC 12's C++ library converted them, so that the checker takes
// and refuses the same names it did. Windows lets a file name hold half of a UTF-16 pair
// alone; UTF-8 has no form for one, so such a half is kept as the
// three-byte form of its code point (as WTF-8 does), and refused where
// text must be UTF-8.

#include <optional>
#include <string>
#include <string_view>

namespace Checker::details
{
    // No result for bytes that are not UTF-8: an overlong form, a code
    // point beyond U+10FFFF, a sequence cut short. The three-byte form of
    // a pair's half is taken, as the library's conversion took it.
    [[nodiscard]] std::optional<std::u16string> Utf16FromUtf8(std::string_view text);
    // A pair becomes its character; a half alone, its three-byte form.
    [[nodiscard]] std::string Utf8FromUtf16(std::u16string_view text);
    // Whether `text` (from Utf8FromUtf16) holds a half of a pair alone.
    [[nodiscard]] bool HoldsLoneHalf(std::string_view text);
}
