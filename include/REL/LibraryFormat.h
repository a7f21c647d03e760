#pragma once
// The packed entries of an address library file (format 2) and the sorted
// ID/offset table they decode to. Works on bytes only, so it builds anywhere.

#include <cstddef>
#include <cstdint>
#include <span>

#include "REL/Version.h"

namespace REL
{
    struct IdOffsetPair
    {
        std::uint64_t id;
        std::uint64_t offset;

        friend constexpr bool operator==(const IdOffsetPair&, const IdOffsetPair&) = default;
    };
    static_assert(sizeof(IdOffsetPair) == 16);

    struct LibraryHeader
    {
        GameVersion version;
        std::int32_t pointer_size{ 0 };
        std::int32_t address_count{ 0 };
    };

    inline constexpr std::int32_t LibraryFormat = 2;

    namespace details
    {
        enum class UnpackStatus
        {
            complete,
            unhandled_type,     // bit 3 of a type byte is set
            truncated,          // the bytes end inside an entry
            zero_pointer_scale  // a scaled offset with a pointer size of 0
        };

        struct UnpackResult
        {
            UnpackStatus status;
            std::size_t entries;  // entries decoded before the status was reached
        };

        // Decodes table.size() entries from `bytes` into `table`, stopping at
        // the first entry that cannot be decoded.
        [[nodiscard]] UnpackResult unpack_entries(std::span<const std::byte> bytes, std::int32_t pointerSize,
                                                  std::span<IdOffsetPair> table) noexcept;

        // Sorts by ascending ID; a table already in order costs one pass.
        void sort_table(std::span<IdOffsetPair> table);
    }
}
