// utf8_to_utf16 and utf16_to_utf8 for the native build. On Linux wchar_t
// holds a whole code point, so the wide text of the portable code is UTF-32
// here; otherwise these keep the Windows conversions' contract: no result for
// an empty text, for bytes that are not UTF-8, or for a unit that is no
// character (a surrogate half, or beyond U+10FFFF).

#include <cstdint>

#include "TextConversion.h"

namespace
{
    bool is_character(std::uint32_t c)
    {
        return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
    }

    // The code point starting at text[at], advancing `at` past it; no result
    // for a malformed, overlong or truncated sequence.
    std::optional<std::uint32_t> decode(std::string_view text, std::size_t& at)
    {
        const auto lead = static_cast<unsigned char>(text[at++]);
        if (lead < 0x80) {
            return lead;
        }
        std::size_t extra = 0;
        std::uint32_t c = 0;
        std::uint32_t least = 0;
        if ((lead & 0xE0) == 0xC0) {
            extra = 1, c = lead & 0x1Fu, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, c = lead & 0x0Fu, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, c = lead & 0x07u, least = 0x10000;
        } else {
            return std::nullopt;
        }
        for (; extra > 0; --extra) {
            if (at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) {
                return std::nullopt;
            }
            c = c << 6 | (static_cast<unsigned char>(text[at++]) & 0x3Fu);
        }
        if (c < least || !is_character(c)) {
            return std::nullopt;
        }
        return c;
    }

    void encode(std::uint32_t c, std::string& out)
    {
        if (c < 0x80) {
            out += static_cast<char>(c);
            return;
        }
        if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
        } else {
            if (c < 0x10000) {
                out += static_cast<char>(0xE0 | c >> 12);
            } else {
                out += static_cast<char>(0xF0 | c >> 18);
                out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            }
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        }
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::optional<std::wstring> utf8_to_utf16(std::string_view text)
{
    if (text.empty()) {
        return std::nullopt;
    }
    std::wstring result;
    for (std::size_t at = 0; at < text.size();) {
        const auto c = decode(text, at);
        if (!c) {
            return std::nullopt;
        }
        result += static_cast<wchar_t>(*c);
    }
    return result;
}

std::optional<std::string> utf16_to_utf8(std::wstring_view text)
{
    if (text.empty()) {
        return std::nullopt;
    }
    std::string result;
    for (const wchar_t unit : text) {
        const auto c = static_cast<std::uint32_t>(unit);
        if (!is_character(c)) {
            return std::nullopt;
        }
        encode(c, result);
    }
    return result;
}
