#include "system/WideText.h"

#include <cstdint>

namespace Checker::details
{
    namespace
    {
        bool IsContinuation(std::string_view text, std::size_t at)
        {
            return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
        }

        // The code point at text[at], `at` moved past it; no result for a
        // malformed, overlong, cut-off or too large one.
        std::optional<char32_t> Decode(std::string_view text, std::size_t& at)
        {
            const auto lead = static_cast<unsigned char>(text[at++]);
            if (lead < 0x80) {
                return lead;
            }
            const std::size_t extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
            if (extra == 0 || lead >= 0xF8) {
                return std::nullopt;
            }
            char32_t c = lead & (0x3F >> extra);
            for (std::size_t i = 0; i < extra; ++i, ++at) {
                if (!IsContinuation(text, at)) {
                    return std::nullopt;
                }
                c = c << 6 | (static_cast<unsigned char>(text[at]) & 0x3F);
            }
            constexpr char32_t Least[] = { 0, 0x80, 0x800, 0x10000 };
            if (c < Least[extra] || c > 0x10FFFF) {
                return std::nullopt;
            }
            return c;
        }

        void Encode(char32_t c, std::string& out)
        {
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else if (c < 0x800) {
                out += static_cast<char>(0xC0 | c >> 6);
                out += static_cast<char>(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                out += static_cast<char>(0xE0 | c >> 12);
                out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            } else {
                out += static_cast<char>(0xF0 | c >> 18);
                out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
                out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
        }

        bool IsHigh(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
        bool IsLow(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
    }

    std::optional<std::u16string> Utf16FromUtf8(std::string_view text)
    {
        std::u16string wide;
        for (std::size_t at = 0; at < text.size();) {
            const auto c = Decode(text, at);
            if (!c) {
                return std::nullopt;
            }
            if (*c < 0x10000) {
                wide += static_cast<char16_t>(*c);
            } else {
                wide += static_cast<char16_t>(0xD800 + ((*c - 0x10000) >> 10));
                wide += static_cast<char16_t>(0xDC00 + ((*c - 0x10000) & 0x3FF));
            }
        }
        return wide;
    }

    std::string Utf8FromUtf16(std::u16string_view text)
    {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char16_t unit = text[i];
            if (IsHigh(unit) && i + 1 < text.size() && IsLow(text[i + 1])) {
                Encode(0x10000 + ((char32_t{ unit } - 0xD800) << 10) + (char32_t{ text[++i] } - 0xDC00), out);
            } else {
                Encode(unit, out);
            }
        }
        return out;
    }

    bool HoldsLoneHalf(std::string_view text)
    {
        // U+D800 to U+DFFF: ED A0 80 to ED BF BF.
        for (std::size_t at = 0; at + 1 < text.size(); ++at) {
            if (static_cast<unsigned char>(text[at]) == 0xED && static_cast<unsigned char>(text[at + 1]) >= 0xA0) {
                return true;
            }
        }
        return false;
    }
}
