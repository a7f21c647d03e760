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
        class KeyDepthScan
        {
        public:
            explicit KeyDepthScan(std::string_view text) : _text(text)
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
                        skip_comment();
                    } else if (c == '"' || c == '\'') {
                        skip_string(c);
                    } else if (c == '.' && _key) {
                        if (++_dots > MaxKeyDepth) {
                            return Refusal{ TooDeep, _line, _column };
                        }
                        advance();
                    } else {
                        take(c);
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

            void skip_comment()
            {
                while (_at < _text.size() && _text[_at] != '\n') {
                    advance();
                }
            }

            void skip_string(char quote)
            {
                const std::string triple(3, quote);
                const bool multiline = _text.substr(_at, 3) == triple;
                advance(multiline ? 3 : 1);
                while (_at < _text.size()) {
                    const char c = _text[_at];
                    if (quote == '"' && c == '\\') {
                        advance(2);
                    } else if (!multiline && c == '\n') {
                        return;  // unterminated; the parser refuses it there
                    } else if (c == quote && (!multiline || _text.substr(_at, 3) == triple)) {
                        advance(multiline ? 3 : 1);
                        // Up to two more quotes still belong to a multi-line string.
                        while (multiline && peek(0) == quote) {
                            advance();
                        }
                        return;
                    } else {
                        advance();
                    }
                }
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
            std::vector<Open> _open;
            bool _key{ true };
            std::size_t _dots{ 0 };
        };
    }

    std::optional<Refusal> check_key_depth(std::string_view text)
    {
        return KeyDepthScan{ text }.run();
    }
}
