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
            // asks of the next character whether it is white space, and
            // after a run of white space (a line-ending backslash) of the
            // first character that is not.
            std::optional<Refusal> skip_escape(bool multiline)
            {
                advance();
                if (!multiline || !_checkCharacters) {
                    advance();
                    return std::nullopt;
                }
                bool skipped = false;
                while (is_white_space(peek(0))) {
                    advance();
                    skipped = true;
                }
                if (misjudged_here()) {
                    return Refusal{ skipped ? AfterLineEndingBackslash : AfterBackslash, _line, _column };
                }
                if (!skipped) {
                    advance();
                }
                return std::nullopt;
            }

            static bool is_white_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

            // Whether the character at the current position is one that
            // toml++ misjudges. Bytes that are not UTF-8 toml++ refuses by
            // itself, before it judges anything.
            [[nodiscard]] bool misjudged_here() const
            {
                if (!_checkCharacters || _at >= _text.size()) {
                    return false;
                }
                const auto lead = static_cast<unsigned char>(_text[_at]);
                std::size_t length = 0;
                char32_t c = 0;
                if ((lead & 0xE0) == 0xC0) {
                    length = 2, c = lead & 0x1Fu;
                } else if ((lead & 0xF0) == 0xE0) {
                    length = 3, c = lead & 0x0Fu;
                } else {
                    return false;  // ASCII, or beyond U+FFFF where nothing is misjudged
                }
                if (_text.size() - _at < length) {
                    return false;
                }
                for (std::size_t i = 1; i < length; ++i) {
                    const auto next = static_cast<unsigned char>(_text[_at + i]);
                    if ((next & 0xC0) != 0x80) {
                        return false;
                    }
                    c = c << 6 | (next & 0x3Fu);
                }
                return misjudged_by_parser(c);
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
