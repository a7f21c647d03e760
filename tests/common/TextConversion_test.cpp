// The conversions of both builds against one table: through Windows in the
// DLL's, and the native build's own (src/native/), where wchar_t holds a
// whole code point.

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "TextConversion.h"
#include "support/CaseNames.h"

namespace
{
    // One character beyond U+FFFF as wide text: a surrogate pair where
    // wchar_t is UTF-16 (Windows), the code point itself where it is UTF-32.
    std::wstring wide(char32_t c)
    {
        if constexpr (sizeof(wchar_t) == 2) {
            const char32_t offset = c - 0x10000;
            return { static_cast<wchar_t>(0xD800 + (offset >> 10)), static_cast<wchar_t>(0xDC00 + (offset & 0x3FF)) };
        } else {
            return std::wstring(1, static_cast<wchar_t>(c));
        }
    }

    // A UTF-8 text and its UTF-16 form; no UTF-16 form when the UTF-8 side is
    // not valid UTF-8.
    struct Utf8Case
    {
        const char* name;
        std::string utf8;
        std::optional<std::wstring> utf16;
    };
    void PrintTo(const Utf8Case& row, std::ostream* out) { *out << row.name; }

    class Utf8ToUtf16 : public ::testing::TestWithParam<Utf8Case>
    {};

    TEST_P(Utf8ToUtf16, GivesTheTextOrNoResult)
    {
        EXPECT_EQ(utf8_to_utf16(GetParam().utf8), GetParam().utf16);
    }

    INSTANTIATE_TEST_SUITE_P(
        Table, Utf8ToUtf16,
        ::testing::Values(Utf8Case{ "ascii", "Whiterun", L"Whiterun" },
                          Utf8Case{ "two_byte_sequences", "Hj\xC3\xA4lm", L"Hj\u00E4lm" },
                          Utf8Case{ "four_byte_sequence", "\xF0\x9F\x98\x80", wide(0x1F600) },
                          // The shortest form of the first code point of each length, and the last one.
                          Utf8Case{ "first_of_two_bytes", "\xC2\x80", L"\u0080" },
                          Utf8Case{ "first_of_three_bytes", "\xE0\xA0\x80", L"\u0800" },
                          Utf8Case{ "first_of_four_bytes", "\xF0\x90\x80\x80", wide(0x10000) },
                          Utf8Case{ "last_code_point", "\xF4\x8F\xBF\xBF", wide(0x10FFFF) },
                          Utf8Case{ "counted_with_a_nul_inside", std::string{ "a\0b", 3 }, std::wstring{ L"a\0b", 3 } },
                          Utf8Case{ "empty", "", std::nullopt },
                          Utf8Case{ "byte_that_never_occurs", "\xFF", std::nullopt },
                          Utf8Case{ "continuation_byte_alone", "abc\x80", std::nullopt },
                          Utf8Case{ "sequence_cut_off_at_the_end", "Hj\xC3", std::nullopt },
                          // Overlong forms: a code point in more bytes than it needs.
                          Utf8Case{ "overlong_slash", "\xC0\xAF", std::nullopt },
                          Utf8Case{ "overlong_slash_after_text", "a/\xC0\xAF", std::nullopt },
                          Utf8Case{ "overlong_last_of_one_byte", "\xC1\xBF", std::nullopt },
                          Utf8Case{ "overlong_slash_in_three_bytes", "\xE0\x80\xAF", std::nullopt },
                          Utf8Case{ "overlong_last_of_two_bytes", "\xE0\x9F\xBF", std::nullopt },
                          Utf8Case{ "overlong_slash_in_four_bytes", "\xF0\x80\x80\xAF", std::nullopt },
                          Utf8Case{ "overlong_last_of_three_bytes", "\xF0\x8F\xBF\xBF", std::nullopt },
                          Utf8Case{ "beyond_the_last_code_point", "\xF4\x90\x80\x80", std::nullopt },
                          Utf8Case{ "encoded_surrogate", "\xED\xA0\x80", std::nullopt },
                          Utf8Case{ "ansi_text_of_a_windows_code_page", "Hj\xE4lm", std::nullopt }),
        test::CaseName{});

    struct Utf16Case
    {
        const char* name;
        std::wstring utf16;
        std::optional<std::string> utf8;
    };
    void PrintTo(const Utf16Case& row, std::ostream* out) { *out << row.name; }

    class Utf16ToUtf8 : public ::testing::TestWithParam<Utf16Case>
    {};

    TEST_P(Utf16ToUtf8, GivesTheTextOrNoResult)
    {
        EXPECT_EQ(utf16_to_utf8(GetParam().utf16), GetParam().utf8);
    }

    INSTANTIATE_TEST_SUITE_P(
        Table, Utf16ToUtf8,
        ::testing::Values(Utf16Case{ "ascii", L"Whiterun", "Whiterun" },
                          Utf16Case{ "two_byte_sequences", L"Hj\u00E4lm", "Hj\xC3\xA4lm" },
                          Utf16Case{ "beyond_u_ffff", wide(0x1F600), "\xF0\x9F\x98\x80" },
                          Utf16Case{ "counted_with_a_nul_inside", std::wstring{ L"a\0b", 3 }, std::string{ "a\0b", 3 } },
                          Utf16Case{ "empty", L"", std::nullopt },
                          Utf16Case{ "high_surrogate_alone", std::wstring{ L'a', 0xD800 }, std::nullopt },
                          Utf16Case{ "low_surrogate_alone", std::wstring{ L'a', 0xDC00, L'b' }, std::nullopt },
                          Utf16Case{ "pair_in_the_wrong_order", std::wstring{ 0xDE00, 0xD83D }, std::nullopt }),
        test::CaseName{});
}
