#include "installation/QtSettings.h"

#include <algorithm>
#include <optional>

#include "PlayerFiles.h"
#include "system/WideText.h"

namespace Checker::details
{
    namespace
    {
        constexpr std::u16string_view ByteArrayStart = u"@ByteArray(";

        // The escapes of one letter, as Qt's reader knows them.
        std::optional<char16_t> LetterEscape(char c)
        {
            switch (c) {
            case 'a': return u'\a';
            case 'b': return u'\b';
            case 'f': return u'\f';
            case 'n': return u'\n';
            case 'r': return u'\r';
            case 't': return u'\t';
            case 'v': return u'\v';
            case '"':
            case '\'':
            case '?':
            case '\\': return static_cast<char16_t>(c);
            default: return std::nullopt;
            }
        }

        int Digit(char c, int base)
        {
            const int value = c >= '0' && c <= '9' ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : base;
            return value < base ? value : -1;
        }

        // Every digit from `at` on: Qt reads them all into one UTF-16 unit,
        // keeping its low 16 bits.
        char16_t Number(std::string_view text, std::size_t& at, int base)
        {
            char16_t value = 0;
            for (int digit = 0; at < text.size() && (digit = Digit(text[at], base)) >= 0; ++at) {
                value = static_cast<char16_t>(value * base + digit);
            }
            return value;
        }

        void SkipSpaces(std::string_view text, std::size_t& at)
        {
            while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) {
                ++at;
            }
        }

        // The UTF-16 units after the backslash at `at`, `at` moved past them.
        std::u16string Escape(std::string_view text, std::size_t& at)
        {
            if (++at == text.size()) {
                return {};
            }
            const char c = text[at++];
            if (const auto letter = LetterEscape(c)) {
                return { *letter };
            }
            if (c == 'x') {
                // "\x" without a digit stands for nothing.
                return at < text.size() && Digit(text[at], 16) >= 0 ? std::u16string{ Number(text, at, 16) } : u"";
            }
            if (Digit(c, 8) >= 0) {
                --at;
                return { Number(text, at, 8) };
            }
            // Qt drops a backslash and the character after it that means nothing.
            return {};
        }

        // The units Qt's reader makes of the value: quotes and escapes
        // undone, spaces at the ends of an unquoted value dropped (but for
        // escaped ones).
        std::u16string Unescaped(std::string_view text)
        {
            std::u16string units;
            std::size_t at = 0;
            std::size_t kept = 0;  // the units that no dropping of trailing spaces reaches
            bool inQuotes = false;
            bool quoted = false;
            SkipSpaces(text, at);
            while (at < text.size()) {
                if (text[at] == '\\') {
                    units += Escape(text, at);
                    kept = units.size();
                } else if (text[at] == '"') {
                    ++at;
                    quoted = true;
                    inQuotes = !inQuotes;
                    if (!inQuotes) {
                        SkipSpaces(text, at);
                        kept = units.size();
                    }
                } else {
                    const std::size_t end = std::min(text.find_first_of("\\\"", at), text.size());
                    units += Utf16FromUtf8(Utf8Read(text.substr(at, end - at))).value_or(u"");
                    at = end;
                }
            }
            while (!quoted && units.size() > kept && (units.back() == u' ' || units.back() == u'\t')) {
                units.pop_back();
            }
            return units;
        }
    }

    std::string QtValue(std::string_view written)
    {
        const std::u16string units = Unescaped(written);
        const std::u16string_view value = units;
        if (value.starts_with(ByteArrayStart) && value.ends_with(u')')) {
            // Each unit is one byte of the array, as Qt takes text to Latin-1.
            std::string bytes;
            for (const char16_t unit : value.substr(ByteArrayStart.size(), value.size() - ByteArrayStart.size() - 1)) {
                bytes += unit <= 0xFF ? static_cast<char>(unit) : '?';
            }
            return bytes;
        }
        // Qt writes a text that starts with "@" with another one before it.
        return Utf8FromUtf16(value.starts_with(u"@@") ? value.substr(1) : value);
    }

    std::string Utf8Read(std::string_view bytes)
    {
        std::string text;
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t length = PlayerFiles::Utf8Length(bytes.substr(at));
            text += length == 0 ? std::string_view{ "\xEF\xBF\xBD" } : bytes.substr(at, length);
            at += length == 0 ? 1 : length;
        }
        return text;
    }
}
