/*
 * Turns the raw bytes of a translation file into a sorted set of UTF-8 keys. The bytes are checked
 * for the mark FF FE, joined into UTF-16 units and cut into lines at each newline. Lines and keys
 * are views into one local string, so a key is copied only when it is converted for the set.
 */
#include "TranslationFile.h"

namespace Checker
{
    namespace
    {
        // Expects a code point that is no half of a pair, which ToUtf8 sees to. U+00E9 takes the
        // second branch and gives C3 A9.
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
            if (!line.empty() && line.back() == u'\r') {
                line.remove_suffix(1);
            }
            const auto tab = line.rfind(u'\t');
            // A bare CR LF line is empty by now, so emptiness is tested before front() reads a
            // character.
            if (line.empty() || line.front() != u'$' || tab == std::u16string_view::npos) {
                return {};
            }
            // The "$" puts the TAB at 1 or later, so an accepted key is never empty and the empty
            // result can stand for "no key".
            return line.substr(0, tab);
        }

        std::string ToUtf8(std::u16string_view text)
        {
            std::string out;
            for (std::size_t i = 0; i < text.size(); ++i) {
                const char16_t first = text[i];
                if (first >= 0xD800 && first < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
                    AppendUtf8(out, 0x10000 + ((char32_t{ first } - 0xD800) << 10) + (text[i + 1] - 0xDC00));
                    ++i;
                } else {
                    // A half without its partner becomes U+FFFD, so keys that differ only in such
                    // halves fall together in the set.
                    AppendUtf8(out, (first >= 0xD800 && first < 0xE000) ? U'\uFFFD' : first);
                }
            }
            return out;
        }
    }

    TranslationKeys ReadTranslationKeys(std::string_view bytes)
    {
        TranslationKeys result;
        result.has_byte_order_mark = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
        if (!result.has_byte_order_mark) {
            return result;
        }
        std::u16string text;
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            // Without the casts to unsigned char, a byte from 80 up could be sign-extended and
            // spoil the other half of the unit.
            text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 static_cast<unsigned char>(bytes[i + 1]) << 8));
        }
        const std::u16string_view all{ text };
        for (std::size_t start = 0; start < all.size();) {
            // The last line may lack a newline: find then gives npos, and without the min, end + 1
            // would wrap to 0 and the loop would start over.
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
