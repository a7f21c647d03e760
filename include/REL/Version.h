#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace REL
{
    // Four-part version of the game or of the plugin itself.
    struct GameVersion
    {
        std::uint16_t major{ 0 };
        std::uint16_t minor{ 0 };
        std::uint16_t patch{ 0 };
        std::uint16_t build{ 0 };

        friend constexpr bool operator==(const GameVersion&, const GameVersion&) = default;

        // "1-6-353-0": the form used in file and shared-memory names.
        [[nodiscard]] std::string text() const;
        [[nodiscard]] std::wstring wide_text() const;

        // The script extender's packed form: major in bits 31-24, minor in
        // 23-16, patch in 15-4, build in 3-0.
        [[nodiscard]] constexpr std::uint32_t packed() const noexcept
        {
            return (std::uint32_t{ major } & 0xFF) << 24 |
                   (std::uint32_t{ minor } & 0xFF) << 16 |
                   (std::uint32_t{ patch } & 0xFFF) << 4 |
                   (std::uint32_t{ build } & 0xF);
        }
    };
}
