/*
 * Collects the message keys that a translation file defines, and classifies a text file's encoding
 * by its bytes. ReadTranslationKeys joins the bytes after the mark into UTF-16 units, cuts them
 * into lines, takes each line's key with LineKey and stores it through ToUtf8, so that keys are
 * looked up as plain UTF-8 strings. EncodingOf and EncodingName stand apart from that path: one
 * classifies the bytes, the other words the result. Nothing is kept between calls.
 */
#include "TranslationFile.h"

#include "WideText.h"

namespace Checker
{
    namespace
    {
        // The lead byte carries the length and the top bits, each later byte six more bits. U+00E9
        // takes the second branch: 0xC0 | 3 gives C3, 0x80 | 0x29 gives A9. Surrogates are not
        // filtered here, so ToUtf8 has to deal with them first.
        void AppendUtf8(std::string& out, char32_t c)
        {
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else if (c < 0x800) {
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                out += static_cast<char>(0xE0 | (c >> 12));
                out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            } else {
                out += static_cast<char>(0xF0 | (c >> 18));
                out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
        }

        // One line's key: the text before its last TAB, for a line that
        // starts with "$"; empty otherwise.
        std::u16string_view LineKey(std::u16string_view line)
        {
            // Lines are cut at the newline alone, so those of a CRLF file still end in a carriage
            // return.
            if (!line.empty() && line.back() == u'\r') {
                line.remove_suffix(1);
            }
            const auto tab = line.rfind(u'\t');
            if (line.empty() || line.front() != u'$' || tab == std::u16string_view::npos) {
                return {};
            }
            return line.substr(0, tab);
        }

        std::string ToUtf8(std::u16string_view text)
        {
            std::string out;
            for (std::size_t i = 0; i < text.size(); ++i) {
                const char16_t first = text[i];
                if (first >= 0xD800 && first < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
                    // Each half of the pair gives ten bits: D83D DE00 becomes 0x10000 + 0xF400 +
                    // 0x200 = U+1F600. The extra step of i skips the second half.
                    AppendUtf8(out, 0x10000 + ((char32_t{ first } - 0xD800) << 10) + (text[i + 1] - 0xDC00));
                    ++i;
                } else {
                    // A surrogate without its partner has no UTF-8 form and becomes the
                    // replacement character.
                    AppendUtf8(out, (first >= 0xD800 && first < 0xE000) ? U'\uFFFD' : first);
                }
            }
            return out;
        }
    }

    TextEncoding EncodingOf(std::string_view bytes)
    {
        if (bytes.empty()) {
            return TextEncoding::empty;
        }
        if (bytes.starts_with("\xFF\xFE")) {
            return TextEncoding::utf16le;
        }
        if (bytes.starts_with("\xFE\xFF")) {
            return TextEncoding::utf16be;
        }
        if (bytes.starts_with("\xEF\xBB\xBF")) {
            return TextEncoding::utf8;
        }
        // UTF-16 without its mark: the keys and most text of the game's
        // languages are ASCII, whose high byte is NUL, second in each pair
        // in little-endian order and first in big-endian.
        std::size_t first = 0;
        std::size_t second = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\0') {
                ++(i % 2 == 0 ? first : second);
            }
        }
        // Without a single NUL, all that is left to ask is whether the bytes decode as UTF-8;
        // plain ASCII does.
        if (first == 0 && second == 0) {
            return details::Utf16FromUtf8(bytes) ? TextEncoding::utf8 : TextEncoding::ansi;
        }
        // One side needs more than twice the NULs of the other. "$A" as 24 00 41 00 gives second =
        // 2 and first = 0, so little-endian; equal counts give unknown.
        return second > 2 * first ? TextEncoding::utf16le_without_mark
               : first > 2 * second ? TextEncoding::utf16be
                                    : TextEncoding::unknown;
    }

    std::string_view EncodingName(TextEncoding encoding)
    {
        switch (encoding) {
        case TextEncoding::utf16le: return "UTF-16 LE";
        case TextEncoding::utf16le_without_mark: return "UTF-16 LE without its byte-order mark";
        case TextEncoding::utf16be: return "UTF-16 BE";
        case TextEncoding::utf8: return "UTF-8";
        case TextEncoding::ansi: return "ANSI (a Windows code page)";
        case TextEncoding::empty:
        case TextEncoding::unknown: break;
        }
        return {};
    }

    TranslationKeys ReadTranslationKeys(std::string_view bytes)
    {
        TranslationKeys result;
        result.has_byte_order_mark = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
        if (!result.has_byte_order_mark) {
            return result;
        }
        std::u16string text;
        // Starts behind the mark; an odd byte at the end has no partner and is dropped.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            // Low byte first: 24 00 becomes 0x0024, "$". Without the unsigned casts, a byte such
            // as 0xE9 would be sign-extended where char is signed and spoil the high byte.
            text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 static_cast<unsigned char>(bytes[i + 1]) << 8));
        }
        const std::u16string_view all{ text };
        for (std::size_t start = 0; start < all.size();) {
            // A last line without a newline makes find return npos, which min cuts to the text's
            // end; start then lands one past the size and the loop ends.
            const std::size_t end = std::min(all.find(u'\n', start), all.size());
            const auto key = LineKey(all.substr(start, end - start));
            if (!key.empty()) {
                result.keys.insert(ToUtf8(key));
            }
            start = end + 1;
        }
        return result;
    }
}
