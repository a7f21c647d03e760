#pragma once
// The files around the game that players and their tools write, read from
// their bytes as the game and the script extender read them: a plugin's
// translation file, the load order (plugins.txt) and the game's ini files.
// The bytes may be anything at all: the readers never fail, and keep no
// more than a few times as many bytes as they are handed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace PlayerFiles
{
    // What a text file's bytes are in. Without a byte-order mark, UTF-16
    // shows itself by the zero bytes of its ASCII characters (a key's
    // "$BRWK_Msg00", a TAB, a line end), on the odd places for little
    // endian and the even ones for big; anything else is taken for UTF-8.
    enum class TextEncoding : std::uint8_t
    {
        utf16_le_bom,
        utf16_le,
        utf16_be_bom,
        utf16_be,
        utf8_bom,
        utf8
    };

    [[nodiscard]] TextEncoding DetectEncoding(std::string_view bytes) noexcept;

    // The encoding's name for a player: "UTF-16 LE with its byte-order mark".
    [[nodiscard]] std::string_view EncodingName(TextEncoding encoding) noexcept;

    // The bytes as UTF-8 text, in the encoding they were found to be in,
    // without the byte-order mark. What that encoding cannot hold (a byte
    // that starts no UTF-8 character, a lone surrogate, half a UTF-16 unit
    // at the end) and NUL, which would end the text early in the game's
    // hands, become U+FFFD.
    [[nodiscard]] std::string DecodeText(std::string_view bytes);

    // The length of the well-formed UTF-8 character that `text` starts
    // with; 0 when it starts with none (or is empty): no overlong forms,
    // surrogates or code points past U+10FFFF.
    [[nodiscard]] std::size_t Utf8Length(std::string_view text) noexcept;

    struct TranslationEntry
    {
        std::string key;      // UTF-8, with its "$"
        std::string wording;  // UTF-8, "{}" where the argument goes
    };

    // A translation file of Brindlewick's holds a few keys: a file with more
    // entries than this is read no further, which keeps a file of a million
    // one-character lines from taking many times its size.
    inline constexpr std::size_t MostTranslationEntries = 1024;

    // A translation file: one "$KEY<TAB>wording" per line, the key being
    // everything before the line's last TAB (as the script extender reads
    // it); lines that do not start with "$" or hold no TAB are not entries.
    struct TranslationFile
    {
        TextEncoding encoding{ TextEncoding::utf8 };
        std::vector<TranslationEntry> entries;  // in the file's order, a key once per line it is on

        // The script extender reads a translation file only in UTF-16 LE
        // after its byte-order mark; in any other encoding, none of it.
        [[nodiscard]] bool game_reads() const noexcept { return encoding == TextEncoding::utf16_le_bom; }

        // The wording of the key's first line, as the game takes it; none
        // when no line gives the key.
        [[nodiscard]] const std::string* wording(std::string_view key) const noexcept
        {
            for (const TranslationEntry& entry : entries) {
                if (entry.key == key) {
                    return &entry.wording;
                }
            }
            return nullptr;
        }
    };

    // The file's entries in whatever encoding it is in; `game_reads()` tells
    // whether the game would see them.
    [[nodiscard]] TranslationFile ReadTranslationFile(std::string_view bytes);

    enum class PluginState : std::uint8_t
    {
        enabled,
        disabled,  // listed without "*"
        absent
    };

    // A plugin's place in a load order, plugins.txt: one plugin a line,
    // "*" before the name enables it, "#" starts a note; names in any
    // letter case, as Windows takes file names. A plugin that any line
    // enables is enabled.
    [[nodiscard]] PluginState StateInLoadOrder(std::string_view pluginsTxt, std::string_view plugin);

    // sLanguage under [General] of one of the game's ini files (Skyrim.ini,
    // SkyrimCustom.ini), in upper case as the translation files' names
    // spell it, read as Windows reads an ini file: section and key in any
    // letter case, spaces around them and around the value, a value in
    // double quotes taken from inside them, ";" lines as notes, the first
    // line that gives the key winning. None when no line gives it, or when
    // its value is no language name (1 to 32 ASCII letters), since it goes
    // into a file name.
    [[nodiscard]] std::optional<std::string> IniLanguage(std::string_view iniBytes);

    // The game's language from Skyrim.ini and then SkyrimCustom.ini (their
    // bytes, none for a file that is not there): the game reads the second
    // after the first, so its value wins; ENGLISH where neither names one.
    [[nodiscard]] std::string GameLanguage(std::optional<std::string_view> skyrimIni,
                                           std::optional<std::string_view> skyrimCustomIni);
}
