#pragma once
// The bytes a patch was written against, some of them wildcards (operands
// that differ between builds, such as rip-relative offsets).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SourceLocation.h"
#include "REL/Version.h"

namespace REL
{
    class BytePattern
    {
    public:
        // Two hexadecimal digits per byte, "??" for a wildcard, separated by
        // single spaces: "48 8B 0D ?? ?? ?? ?? E8". Other text throws
        // std::invalid_argument.
        explicit BytePattern(std::string_view text);

        [[nodiscard]] std::size_t size() const noexcept { return _positions.size(); }

        // The byte expected at position `index`, or no value for a wildcard.
        [[nodiscard]] std::optional<std::uint8_t> expected(std::size_t index) const { return _positions.at(index); }

        // True when every byte that is not a wildcard equals the byte at the
        // same distance from `address`. Memory is read in place.
        [[nodiscard]] bool matches(std::uintptr_t address) const noexcept;

        // The first position of `bytes` (size() of them) that differs from
        // the pattern, or none.
        [[nodiscard]] std::optional<std::size_t> mismatch(const std::uint8_t* bytes) const noexcept;

        // Returns when the bytes match; otherwise the fatal report names the
        // running game version and the caller's location. Defined in
        // src/REL/CodeWrite.cpp, beside the other code that needs the
        // running game: BytePattern.cpp also builds into the checker and
        // the native build, which have no game module to ask.
        void require_match(std::uintptr_t address, const SourceLocation& location = SourceLocation::current()) const;

    private:
        std::vector<std::optional<std::uint8_t>> _positions;
    };

    namespace details
    {
        // What the fatal report says when a pattern fails to match in the
        // game of version `running`.
        [[nodiscard]] std::string pattern_mismatch_message(GameVersion running);
    }
}
