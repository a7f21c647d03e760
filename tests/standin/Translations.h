#pragma once
// The game's translation data for one file: keys "$NAME" mapped to texts
// in which "{}" stands for the argument that follows the key in braces.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace standin
{
    // Whether the load order `pluginsTxt` (UTF-8, perhaps with a byte order
    // mark, "#" notes) enables `plugin`: its line starts with "*".
    [[nodiscard]] bool EnablesPlugin(const std::string& pluginsTxt, std::string_view plugin);

    class Translations
    {
    public:
        // Reads a translation file: UTF-16 LE with its byte order mark, one
        // "$KEY<TAB>text" per line, the key all before the last TAB; the
        // first line with a key wins. A missing or unreadable file gives none.
        static Translations Load(const std::string& path);

        // Parses the file's bytes.
        static Translations Parse(std::string_view bytes);

        [[nodiscard]] bool empty() const noexcept { return _texts.empty(); }

        // What the player reads for a notification text: a "$KEY{argument}"
        // text through its translation, with no result for an unknown key
        // or a text that is not a key.
        [[nodiscard]] std::optional<std::string> resolve(std::string_view text) const;

    private:
        std::map<std::string, std::string, std::less<>> _texts;  // UTF-8
    };
}
