#pragma once
// Stable numeric IDs of places in the game, turned into addresses through
// the address library of the running version.

#include <cstdint>
#include <span>

#include "SourceLocation.h"
#include "REL/ImagePlace.h"
#include "REL/LibraryFormat.h"

namespace REL
{
    // Offset of `id` from the game's base; an ID the library lacks ends the
    // process through the fatal report.
    [[nodiscard]] std::uint64_t id2offset(std::uint64_t id);

    namespace details
    {
        // The offset of `id` in `table`, which is sorted by ID; an ID the
        // table lacks ends in the fatal report, raised at `where`.
        [[nodiscard]] std::uint64_t id2offset(std::span<const IdOffsetPair> table, std::uint64_t id,
                                              const SourceLocation& where = SourceLocation::current());
    }

    // An ID, with what the plugin does at its place: the place is checked
    // against the game's image before its address is given out.
    class AddressID
    {
    public:
        constexpr explicit AddressID(std::uint64_t id, PlaceUse use) noexcept : _id(id), _use(use) {}

        [[nodiscard]] constexpr std::uint64_t id() const noexcept { return _id; }
        [[nodiscard]] constexpr PlaceUse use() const noexcept { return _use; }

        // Base plus offset, searched anew at every call. An ID the library
        // lacks, or one whose place `use` may not touch, ends the process
        // through the fatal report.
        [[nodiscard]] std::uintptr_t address() const;

    private:
        std::uint64_t _id;
        PlaceUse _use;
    };

    // An AddressID resolved once, when the holder is made.
    class ResolvedAddress
    {
    public:
        explicit ResolvedAddress(AddressID id) : _address(id.address()) {}

        [[nodiscard]] std::uintptr_t address() const noexcept { return _address; }

        template <class T>
        [[nodiscard]] T* get() const noexcept
        {
            return reinterpret_cast<T*>(_address);
        }

    private:
        std::uintptr_t _address;
    };
}
