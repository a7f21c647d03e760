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

    // Reads the file's bytes. Without the byte-order mark the script
    // extender reads nothing from the file, and neither does this.
    [[nodiscard]] TranslationKeys ReadTranslationKeys(std::string_view bytes);
}
