#pragma once
// Long texts for tests of input limits.

#include <cstddef>
#include <string>
#include <string_view>

namespace test
{
    // `piece` written `count` times over.
    inline std::string repeat(std::string_view piece, std::size_t count)
    {
        std::string text;
        text.reserve(piece.size() * count);
        for (std::size_t i = 0; i < count; ++i) {
            text += piece;
        }
        return text;
    }
}
