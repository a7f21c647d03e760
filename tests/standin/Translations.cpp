/*
 * Reads a plugin load order and a UTF-16 translation file, and looks up notification texts in the
 * latter. Load hands a file's bytes to Parse, which checks the byte order mark, converts the rest
 * to UTF-8 and fills the map from key to text; resolve then only reads that map. A file that
 * cannot be opened gives an empty table or false, the same as a file with no matching line.
 */
#include "Translations.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace standin
{
    namespace
    {
        // The length of the sequence follows from the size of c: U+201C lies below 0x10000 and
        // becomes the three bytes E2 80 9C. Surrogates are not filtered here; the caller has to
        // replace them first.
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

        // UTF-16 LE without its byte order mark to UTF-8; a lone surrogate
        // becomes U+FFFD.
        std::string Utf16ToUtf8(std::string_view bytes)
        {
            std::string out;
            auto unit = [&](std::size_t i) {
                return static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
            };
            for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
                const char16_t first = unit(i);
                // A high surrogate counts only if a whole second unit follows, hence i + 3. The
                // pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
                if (first >= 0xD800 && first < 0xDC00 && i + 3 < bytes.size()) {
                    const char16_t second = unit(i + 2);
                    if (second >= 0xDC00 && second < 0xE000) {
                        AppendUtf8(out, 0x10000 + ((char32_t{ first } - 0xD800) << 10) + (second - 0xDC00));
                        i += 2;
                        continue;
                    }
                }
                AppendUtf8(out, (first >= 0xD800 && first < 0xE000) ? U'\uFFFD' : first);
            }
            return out;
        }
    }

    bool EnablesPlugin(const std::string& pluginsTxt, std::string_view plugin)
    {
        std::ifstream in(pluginsTxt, std::ios::binary);
        std::string line;
        for (bool first = true; std::getline(in, line); first = false) {
            // A mark left in place would hide a "*" at the start of the first line.
            if (first && line.starts_with("\xEF\xBB\xBF")) {
                line.erase(0, 3);
            }
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            const std::string_view name = std::string_view{ line }.substr(line.starts_with('*') ? 1 : 0);
            // The sizes are compared first because std::equal gets no end for plugin and would
            // read past a shorter one.
            const bool same = name.size() == plugin.size() &&
                              std::equal(name.begin(), name.end(), plugin.begin(), [](char a, char b) {
                                  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                              });
            // A matching line without the star does not end the search, so a later starred one
            // still counts.
            if (same && line.starts_with('*')) {
                return true;
            }
        }
        return false;
    }

    Translations Translations::Load(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            return {};
        }
        std::ostringstream content;
        content << in.rdbuf();
        return Parse(content.str());
    }

    Translations Translations::Parse(std::string_view bytes)
    {
        Translations result;
        if (bytes.size() < 2 || bytes[0] != '\xFF' || bytes[1] != '\xFE') {
            return result;
        }
        std::istringstream lines(Utf16ToUtf8(bytes.substr(2)));
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            // The key is all before the last TAB, as the script extender reads it.
            const auto tab = line.rfind('\t');
            if (line.starts_with('$') && tab != std::string::npos) {
                // emplace leaves an existing key alone, which is what lets the first line win.
                result._texts.emplace(line.substr(0, tab), line.substr(tab + 1));
            }
        }
        return result;
    }

    std::optional<std::string> Translations::resolve(std::string_view text) const
    {
        if (!text.starts_with('$')) {
            return std::nullopt;
        }
        // Taking the first "{" and the last "}" lets an argument contain braces itself. Without a
        // "{", open is npos and substr takes the whole text as the key.
        const auto open = text.find('{');
        const auto close = text.rfind('}');
        const std::string_view key = text.substr(0, open);
        const auto found = _texts.find(key);
        if (found == _texts.end()) {
            return std::nullopt;
        }
        std::string sentence = found->second;
        if (open != std::string_view::npos && close != std::string_view::npos && close > open) {
            const std::string_view argument = text.substr(open + 1, close - open - 1);
            // Only the first "{}" is filled; a sentence without one drops the argument.
            if (const auto at = sentence.find("{}"); at != std::string::npos) {
                sentence.replace(at, 2, argument);
            }
        }
        return sentence;
    }
}
