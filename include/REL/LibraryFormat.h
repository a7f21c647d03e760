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

        // How the IDs of a library's entries are ordered.
        enum class EntryOrder
        {
            ascending,  // each ID above the one before it
            nearby,     // no ID twice, each entry less than SortWindowSize places out
            other       // sorted only in a table of its own
        };

        // How far, at most, an entry of a nearby order lies from its place.
        inline constexpr std::size_t SortWindowSize = 256;

        struct EntryCheck
        {
            UnpackResult result;
            EntryOrder order;
        };

        // Decodes `count` entries to find the first one that cannot be
        // decoded, if any, and how the IDs are ordered, storing nothing.
        [[nodiscard]] EntryCheck check_entries(std::span<const std::byte> bytes, std::int32_t pointerSize,
                                               std::size_t count) noexcept;

        // Decodes table.size() entries that `check` found complete and in an
        // ascending or nearby order straight into `table`, sorted, so that
        // each store puts its slot's final value there and a reader of
        // `table` meanwhile finds only old or final values. With
        // `onlyChanged`, reads each slot first and writes only those that
        // differ. False, and nothing stored, for any other order or check.
        bool unpack_sorted(std::span<const std::byte> bytes, std::int32_t pointerSize, const EntryCheck& check,
                           std::span<IdOffsetPair> table, bool onlyChanged) noexcept;

        // Whether `table` holds exactly the sorted entries of `bytes`,
        // found by reading it only. False too when the entries are in no
        // nearby order or cannot be decoded.
        [[nodiscard]] bool holds_sorted_entries(std::span<const std::byte> bytes, std::int32_t pointerSize,
                                                std::span<const IdOffsetPair> table) noexcept;

        // Sorts by ascending ID, equal IDs by offset; a table in order or
        // nearly costs about one pass.
        void sort_table(std::span<IdOffsetPair> table);
    }
}
