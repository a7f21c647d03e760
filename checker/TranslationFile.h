#pragma once
// The keys of one translation file in the format that the script extender
// reads for a plugin: UTF-16 little-endian after a byte-order mark, one
// "$KEY<TAB>text" per line, the key being everything before the last TAB.

#include <set>
#include <string>
#include <string_view>

namespace Checker
{
    struct TranslationKeys
    {
        bool has_byte_order_mark{ false };
        std::set<std::string, std::less<>> keys;  // UTF-8, with their "$"
    };

    // How a text file is encoded, as far as its first bytes and its NUL
    // bytes tell. The editors that players use (Notepad among them) save
    // in these; only the first is what the script extender reads.
    enum class TextEncoding
    {
        utf16le,               // UTF-16 LE after its byte-order mark
        utf16le_without_mark,
        utf16be,               // with its byte-order mark or without
        utf8,                  // with its byte-order mark or without
        ansi,                  // eight-bit text that is not UTF-8: a Windows code page
        empty,
        unknown
    };

    [[nodiscard]] TextEncoding EncodingOf(std::string_view bytes);
    // "UTF-8", "UTF-16 BE", as an editor names it; empty for empty and unknown.
    [[nodiscard]] std::string_view EncodingName(TextEncoding encoding);

    // Reads the file's bytes. Without the byte-order mark the script
    // extender reads nothing from the file, and neither does this.
    [[nodiscard]] TranslationKeys ReadTranslationKeys(std::string_view bytes);
}
