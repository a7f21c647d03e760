/*
 * Checks that a text is exactly one well-formed JSON value and tells the first fault with its byte
 * position. JsonFault runs a Reader over the text; value() picks a rule by the next byte, and
 * members() calls value() again for what is nested. All rules share one position that only moves
 * forward, and no values are built. A fault leaves any depth as an exception, which JsonFault
 * turns into its message; an empty result means that there was none.
 */
#include "StrictJson.h"

#include <cctype>
#include <cstdint>
#include <stdexcept>

namespace checktest
{
    namespace
    {
        // Each rule starts at the first byte of its item and leaves the position just after the
        // last. value() skips white space before itself but not after, so its callers do that.
        class Reader
        {
        public:
            explicit Reader(std::string_view text) : _text(text) {}

            void document()
            {
                value();
                space();
                if (_at != _text.size()) {
                    fail("text after the value");
                }
            }

        private:
            // The byte named is where the position stands at the throw, so a rule must not move
            // past an item before it has checked it.
            [[noreturn]] void fail(const std::string& what) const
            {
                throw std::runtime_error(what + " at byte " + std::to_string(_at));
            }

            [[nodiscard]] bool more() const { return _at < _text.size(); }
            // Gives 0 at the end, but a zero byte in the text looks the same, so string() also
            // asks more(). The unsigned type keeps bytes from 0x80 up valid for std::isdigit and
            // std::isxdigit.
            [[nodiscard]] unsigned char peek() const { return more() ? static_cast<unsigned char>(_text[_at]) : 0; }

            void space()
            {
                // JSON allows only these four; std::isspace would also take a form feed or
                // vertical tab.
                while (more() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) {
                    ++_at;
                }
            }

            void expect(std::string_view word)
            {
                // Near the end substr gives a shorter piece, which then simply fails to match.
                if (_text.substr(_at, word.size()) != word) {
                    fail("expected " + std::string{ word });
                }
                _at += word.size();
            }

            void value()
            {
                space();
                switch (peek()) {
                case '{': members('}', true); break;
                case '[': members(']', false); break;
                case '"': string(); break;
                case 't': expect("true"); break;
                case 'f': expect("false"); break;
                case 'n': expect("null"); break;
                // Whatever starts no other value ends up here, so an empty text is reported as
                // "expected a digit".
                default: number();
                }
            }

            // An object's members or an array's elements, up to `close`.
            void members(char close, bool named)
            {
                ++_at;
                space();
                // The empty case is handled only here. After a comma the loop demands another
                // item, so "[1,]" fails at the bracket.
                if (peek() == close) {
                    ++_at;
                    return;
                }
                for (;;) {
                    if (named) {
                        space();
                        string();
                        space();
                        expect(":");
                    }
                    value();
                    space();
                    if (peek() == close) {
                        ++_at;
                        return;
                    }
                    expect(",");
                }
            }

            void digits()
            {
                if (!std::isdigit(peek())) {
                    fail("expected a digit");
                }
                while (std::isdigit(peek())) {
                    ++_at;
                }
            }

            void number()
            {
                if (peek() == '-') {
                    ++_at;
                }
                // A leading zero stands alone: in "01" the number ends after the 0, and the caller
                // then fails on the 1.
                if (peek() == '0') {
                    ++_at;
                } else {
                    digits();
                }
                if (peek() == '.') {
                    ++_at;
                    digits();
                }
                if (peek() == 'e' || peek() == 'E') {
                    ++_at;
                    if (peek() == '+' || peek() == '-') {
                        ++_at;
                    }
                    digits();
                }
            }

            void string()
            {
                expect("\"");
                for (;;) {
                    const unsigned char c = peek();
                    // This comes before the control character check, which would otherwise take
                    // the 0 from peek() for a raw one.
                    if (!more()) {
                        fail("unterminated string");
                    }
                    if (c == '"') {
                        ++_at;
                        return;
                    }
                    if (c < 0x20) {
                        fail("raw control character in a string");
                    }
                    if (c == '\\') {
                        escape();
                    } else if (c >= 0x80) {
                        utf8();
                    } else {
                        ++_at;
                    }
                }
            }

            void escape()
            {
                ++_at;
                const char c = static_cast<char>(peek());
                if (std::string_view{ "\"\\/bfnrt" }.find(c) != std::string_view::npos && more()) {
                    ++_at;
                    return;
                }
                // A backslash at the very end or before an unknown letter also gets here and
                // fails.
                expect("u");
                for (int i = 0; i < 4; ++i) {
                    if (!std::isxdigit(peek())) {
                        fail("bad \\u escape");
                    }
                    ++_at;
                }
            }

            // One well-formed UTF-8 sequence: no overlong form, no
            // surrogate, nothing beyond U+10FFFF.
            void utf8()
            {
                const unsigned char first = peek();
                std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 0;
                // 0xC0 and 0xC1 could start only overlong forms, and bytes above 0xF4 only values
                // past the limit. The length check lets the loop below index without asking again.
                if (length == 0 || first < 0xC2 || first > 0xF4 || _at + length > _text.size()) {
                    fail("byte that does not start a UTF-8 character");
                }
                // The shift leaves the lead byte's payload bits: for C3 A9 the mask is 0x1F, which
                // gives 3, and the next byte makes it 0xE9.
                std::uint32_t code = first & (0x7F >> length);
                for (std::size_t i = 1; i < length; ++i) {
                    const auto next = static_cast<unsigned char>(_text[_at + i]);
                    if ((next & 0xC0) != 0x80) {
                        fail("broken UTF-8 sequence");
                    }
                    code = code << 6 | (next & 0x3F);
                }
                // Indexed by length, the smallest value that needs that many bytes. E0 80 AF
                // decodes to 0x2F, below 0x800, and is refused.
                constexpr std::uint32_t Least[] = { 0, 0, 0x80, 0x800, 0x10000 };
                if (code < Least[length] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) {
                    fail("UTF-8 sequence of an overlong form, a surrogate or beyond U+10FFFF");
                }
                // Moved only now, so a failure above names the sequence's first byte.
                _at += length;
            }

            std::string_view _text;
            std::size_t _at{ 0 };
        };
    }

    std::string JsonFault(std::string_view text)
    {
        try {
            Reader{ text }.document();
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return {};
    }
}
