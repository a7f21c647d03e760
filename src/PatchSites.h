#pragma once
// What the two patches expect to find in the game before they rewrite it:
// each pattern with its distance from the start of its game function. The
// installers check these in the game's memory; brindlewick-check checks the
// same bytes in the executable file.

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace Hooks::details
{
    struct SitePattern
    {
        std::uint32_t offset;    // from the start of the game function
        std::string_view bytes;  // a REL::BytePattern text

        // Where the pattern ends: one byte per space-separated position.
        [[nodiscard]] constexpr std::uint32_t end() const noexcept
        {
            return offset + 1 + static_cast<std::uint32_t>(std::ranges::count(bytes, ' '));
        }
    };

    // The drop function's refusal: the text load, the notification's other
    // two arguments, the reload of r14, the frame's release and the tail jump.
    inline constexpr SitePattern DropRefusal{ 0x3D, "48 8B 0D ?? ?? ?? ?? 41 B0 01 33 D2 4C 8B 74 24 ?? 48 83 C4 48 5D 5B E9" };
    // The drop function's own epilogue, where the rewritten path resumes.
    inline constexpr SitePattern DropEpilogue{ 0x108, "48 83 C4 48 5D 5B C3" };
    // The store function's text load and call of the notification.
    inline constexpr SitePattern StoreRefusal{ 0x3A4, "48 8B 0D ?? ?? ?? ?? E8 ?? ?? ?? ?? C6 44 24 ?? ?? E9" };

    // How far into each function the plugin reads and rewrites: from its
    // start to the end of its last pattern. The address library's place for
    // the function is checked over all of it before the first byte is read.
    inline constexpr std::uint32_t DropFunctionSpan = std::max(DropRefusal.end(), DropEpilogue.end());
    inline constexpr std::uint32_t StoreFunctionSpan = StoreRefusal.end();
}
