#include "SettingsGuard.h"

#include <array>
#include <vector>

namespace Config::details
{
    std::optional<Refusal> read_bounded(std::FILE* in, std::string& text)
    {
        text.clear();
        std::array<char, 64 * 1024> chunk{};
        for (;;) {
            const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), in);
            text.append(chunk.data(), got);
            if (text.size() > MaxFileSize) {
                return Refusal{ TooLarge };
            }
            if (got < chunk.size()) {
                break;
            }
        }
        // A read error, not the end of the file: a folder opened as a file
        // on some systems, say.
        if (std::ferror(in)) {
            return Refusal{ CannotRead };
        }
        return std::nullopt;
    }

    namespace
    {
        // A single pass over TOML text that knows only what it must to tell
        // a key's dots from a value's: strings, comments, brackets, "=" and ",".
        // The dots count how deep a key nests: a bracket keeps the count it
        // was opened at, and a key after "," in an inline table, or after the
        // bracket closes, starts again from that count, so sibling keys do
        // not add up while keys nested inside each other do.
        //
        // With `checkCharacters` it also refuses, where toml++ would ask
        // whether they are white space, the characters it misjudges.
        class KeyDepthScan
        {
        public:
            KeyDepthScan(std::string_view text, bool checkCharacters) : _text(text), _checkCharacters(checkCharacters)
            {
                if (_text.starts_with("\xEF\xBB\xBF")) {
                    _at = 3;
                }
            }

            std::optional<Refusal> run()
            {
                while (_at < _text.size()) {
                    const char c = _text[_at];
                    if (c == '#') {
                        _bareValue = false;
                        skip_comment();
                    } else if ((c == '"' || c == '\'') && opens_string()) {
                        if (auto refusal = skip_string(c)) {
                            return refusal;
                        }
                        _previous = c;
                    } else if (c == '.' && _key) {
                        if (++_dots > MaxKeyDepth) {
                            return Refusal{ TooDeep, _line, _column };
                        }
                        _previous = c;
                        advance();
                    } else {
                        if (misjudged_here()) {
                            return Refusal{ OutsideQuotes, _line, _column };
                        }
                        follow_bare_value(c);
                        take(c);
                        _previous = c;
                        advance();
                    }
                }
                return std::nullopt;
            }

        private:
            enum class Kind { header, array, table };

            struct Open
            {
                Kind kind;
                std::size_t dots;  // the count where the bracket opened
            };

            void take(char c)
            {
                switch (c) {
                case '\n':
                    // A statement ends at a line break outside all brackets.
                    if (_open.empty()) {
                        _dots = 0;
                        _key = true;
                    }
                    break;
                case '=':
                    _key = false;
                    break;
                case '[':
                    open_bracket();
                    break;
                case '{':
                    _open.push_back({ Kind::table, _dots });
                    _key = true;
                    break;
                case ']':
                case '}':
                    if (!_open.empty()) {
                        _dots = _open.back().dots;
                        _open.pop_back();
                    }
                    _key = false;
                    break;
                case ',':
                    _key = !_open.empty() && _open.back().kind == Kind::table;
                    if (_key) {
                        _dots = _open.back().dots;
                    }
                    break;
                default:
                    break;
                }
            }

            void open_bracket()
            {
                // Outside all brackets, where a key may start, "[" or "[[" opens a header.
                if (_open.empty() && _key) {
                    if (peek(1) == '[') {
                        advance();
                    }
                    _open.push_back({ Kind::header, _dots });
                    return;
                }
                _open.push_back({ Kind::array, _dots });
                _key = false;
            }

            // A quote starts a string where a key or a value may start.
            // Right after other characters it belongs to what they began: a
            // value that toml++ reads ahead through, up to a space, bracket,
            // comma or "#", before it decides what the value is.
            [[nodiscard]] bool opens_string() const
            {
                if (_bareValue) {
                    return false;
                }
                switch (_previous) {
                case ' ':
                case '\t':
                case '\r':
                case '\n':
                case '=':
                case '[':
                case '{':
                case ',':
                    return true;
                case '.':
                    return _key;
                default:
                    return false;
                }
            }

            // A value that is no string, array or inline table (a number, a
            // date, a word) runs to the next space, closing bracket, comma or
            // "#"; toml++ reads it ahead whole, quotes and brackets included.
            void follow_bare_value(char c)
            {
                switch (c) {
                case ' ':
                case '\t':
                case '\r':
                case '\n':
                case ']':
                case '}':
                case ',':
                    _bareValue = false;
                    break;
                case '[':
                case '{':
                case '=':
                    break;
                default:
                    _bareValue = _bareValue || !_key;
                    break;
                }
            }

            void skip_comment()
            {
                while (_at < _text.size() && _text[_at] != '\n') {
                    advance();
                }
            }

            std::optional<Refusal> skip_string(char quote)
            {
                const std::string triple(3, quote);
                const bool multiline = _text.substr(_at, 3) == triple;
                advance(multiline ? 3 : 1);
                while (_at < _text.size()) {
                    const char c = _text[_at];
                    if (quote == '"' && c == '\\') {
                        if (auto refusal = skip_escape(multiline)) {
                            return refusal;
                        }
                    } else if (!multiline && c == '\n') {
                        return std::nullopt;  // unterminated; the parser refuses it there
                    } else if (c == quote && (!multiline || _text.substr(_at, 3) == triple)) {
                        advance(multiline ? 3 : 1);
                        // Up to two more quotes still belong to a multi-line string.
                        while (multiline && peek(0) == quote) {
                            advance();
                        }
                        return std::nullopt;
                    } else {
                        advance();
                    }
                }
                return std::nullopt;
            }

            // A backslash and what it escapes. In a multi-line string toml++
            // asks of the next character whether it is white space. If it is,
            // the backslash ends its line: toml++ passes spaces and tabs, then
            // one line break, then goes on passing every character it takes
            // for white space (line breaks, and beyond ASCII the Unicode
            // spaces) and asks of each; the first that is not ends the run.
            std::optional<Refusal> skip_escape(bool multiline)
            {
                advance();
                if (!multiline || !_checkCharacters) {
                    advance();
                    return std::nullopt;
                }
                if (misjudged_here()) {
                    return Refusal{ AfterBackslash, _line, _column };
                }
                if (peek(0) != ' ' && peek(0) != '\t' && !at_line_break()) {
                    advance();  // an escape code, or what toml++ refuses as one
                    return std::nullopt;
                }
                while (peek(0) == ' ' || peek(0) == '\t') {
                    advance();
                }
                if (!at_line_break()) {
                    // Text after the backslash on its line: toml++ refuses the
                    // file there, but judges the character first.
                    return misjudged_here() ? std::optional{ Refusal{ AfterLineEndingBackslash, _line, _column } }
                                            : std::nullopt;
                }
                return skip_continued_white_space();
            }

            // The run of white space that continues a line-ending backslash,
            // up to the first character that is not white space to toml++.
            std::optional<Refusal> skip_continued_white_space()
            {
                for (;;) {
                    if (at_line_break()) {
                        advance(peek(0) == '\r' ? 2 : 1);
                    } else if (peek(0) == ' ' || peek(0) == '\t') {
                        advance();
                    } else if (const auto c = character_here(); c && is_unicode_space(c->value)) {
                        advance(c->length);
                    } else {
                        break;
                    }
                }
                if (misjudged_here()) {
                    return Refusal{ AfterLineEndingBackslash, _line, _column };
                }
                return std::nullopt;
            }

            // "\n" or "\r\n"; toml++ refuses any other "\r".
            [[nodiscard]] bool at_line_break() const
            {
                return peek(0) == '\n' || (peek(0) == '\r' && peek(1) == '\n');
            }

            // What toml++ 3.3 takes for horizontal white space beyond ASCII.
            static bool is_unicode_space(char32_t c)
            {
                return c == 0x00A0 || c == 0x1680 || c == 0x180E || (c >= 0x2000 && c <= 0x200B) || c == 0x202F ||
                       c == 0x205F || c == 0x2060 || c == 0x3000 || c == 0xFEFF;
            }

            struct Character
            {
                char32_t value;
                std::size_t length;  // bytes
            };

            // The two- or three-byte UTF-8 character at the current position,
            // the only lengths that hold a character toml++ misjudges or takes
            // for white space. Bytes that are not UTF-8 toml++ refuses by
            // itself, before it judges anything.
            [[nodiscard]] std::optional<Character> character_here() const
            {
                if (_at >= _text.size()) {
                    return std::nullopt;
                }
                const auto lead = static_cast<unsigned char>(_text[_at]);
                std::size_t length = 0;
                char32_t c = 0;
                if ((lead & 0xE0) == 0xC0) {
                    length = 2, c = lead & 0x1Fu;
                } else if ((lead & 0xF0) == 0xE0) {
                    length = 3, c = lead & 0x0Fu;
                } else {
                    return std::nullopt;  // ASCII, or beyond U+FFFF
                }
                if (_text.size() - _at < length) {
                    return std::nullopt;
                }
                for (std::size_t i = 1; i < length; ++i) {
                    const auto next = static_cast<unsigned char>(_text[_at + i]);
                    if ((next & 0xC0) != 0x80) {
                        return std::nullopt;
                    }
                    c = c << 6 | (next & 0x3Fu);
                }
                return Character{ c, length };
            }

            // Whether the character at the current position is one that
            // toml++ misjudges.
            [[nodiscard]] bool misjudged_here() const
            {
                if (!_checkCharacters) {
                    return false;
                }
                const auto c = character_here();
                return c && misjudged_by_parser(c->value);
            }

            [[nodiscard]] char peek(std::size_t ahead) const
            {
                return _at + ahead < _text.size() ? _text[_at + ahead] : '\0';
            }

            void advance(std::size_t count = 1)
            {
                for (; count > 0 && _at < _text.size(); --count, ++_at) {
                    const auto byte = static_cast<unsigned char>(_text[_at]);
                    if (byte == '\n') {
                        ++_line;
                        _column = 1;
                    } else if ((byte & 0xC0) != 0x80) {
                        ++_column;  // columns count characters, not UTF-8 continuation bytes
                    }
                }
            }

            std::string_view _text;
            std::size_t _at{ 0 };
            std::uint32_t _line{ 1 };
            std::uint32_t _column{ 1 };
            bool _checkCharacters;
            char _previous{ '\n' };  // the last character outside strings and comments
            bool _bareValue{ false };
            std::vector<Open> _open;
            bool _key{ true };
            std::size_t _dots{ 0 };
        };
    }

    std::optional<Refusal> check_key_depth(std::string_view text)
    {
        return KeyDepthScan{ text, false }.run();
    }

    bool misjudged_by_parser(char32_t c) noexcept
    {
        return (c >= 0x00A1 && c <= 0x0499) || (c >= 0x2C5E && c <= 0x2FFF) || (c >= 0x3001 && c <= 0x3057) ||
               (c >= 0xFB26 && c <= 0xFEFE);
    }

    std::optional<Refusal> check_text(std::string_view text)
    {
        return KeyDepthScan{ text, true }.run();
    }
}
