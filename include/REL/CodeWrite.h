#pragma once
// Testing and rewriting the game's code. Its pages are not writable, so
// every write lifts the protection of the range for the time of the write.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "SourceLocation.h"

namespace REL
{
    // The bytes a patch was written against, some of them wildcards
    // (operands that differ between builds, such as rip-relative offsets).
    class BytePattern
    {
    public:
        // Two hexadecimal digits per byte, "??" for a wildcard, separated by
        // single spaces: "48 8B 0D ?? ?? ?? ?? E8". Other text throws
        // std::invalid_argument.
        explicit BytePattern(std::string_view text);

        [[nodiscard]] std::size_t size() const noexcept { return _positions.size(); }

        // True when every byte that is not a wildcard equals the byte at the
        // same distance from `address`. Memory is read in place.
        [[nodiscard]] bool matches(std::uintptr_t address) const noexcept;

        // Returns when the bytes match; otherwise the fatal report names the
        // running game version and the caller's location.
        void require_match(std::uintptr_t address, const SourceLocation& location = SourceLocation::current()) const;

    private:
        std::vector<std::optional<std::uint8_t>> _positions;
    };

    // What became of a write into the game's code. When Windows refuses to
    // make the range writable, nothing of it is written and `error` holds
    // the code Windows gave for the refusal.
    struct [[nodiscard]] CodeWriteResult
    {
        bool written{ false };
        std::uint32_t error{ 0 };
    };

    // Copy `count` bytes into the game's code, or set them all to `value`:
    // the whole range in one change of protection, or none of it. A written
    // range is flushed from the instruction cache, as Windows asks of a
    // program that changes code.
    CodeWriteResult write_code(std::uintptr_t address, const void* bytes, std::size_t count) noexcept;
    CodeWriteResult fill_code(std::uintptr_t address, std::uint8_t value, std::size_t count) noexcept;
}
