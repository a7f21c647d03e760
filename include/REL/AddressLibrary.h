#pragma once
// The address library of the running game version: the sorted ID/offset
// table decoded from Data/SKSE/Plugins/versionlib-<version>.bin, kept in
// named shared memory that every module of the process can open.

#include <cstdint>
#include <span>
#include <string>

#include "REL/LibraryFile.h"
#include "REL/LibraryFormat.h"
#include "REL/PageToucher.h"
#include "REL/SharedMapping.h"
#include "REL/Version.h"

namespace REL
{
    class AddressLibrary
    {
    public:
        // The process-wide instance, loaded on first use; a library that is
        // missing or unusable ends the process through the fatal report.
        [[nodiscard]] static const AddressLibrary& get();

        // Sorted by ascending ID.
        [[nodiscard]] std::span<const IdOffsetPair> table() const noexcept { return { _table, _count }; }

    private:
        AddressLibrary();

        SharedMapping _mapping;
        const IdOffsetPair* _table{ nullptr };
        std::size_t _count{ 0 };
    };

    namespace details
    {
        struct LoadedTable
        {
            SharedMapping mapping;
            std::span<IdOffsetPair> table;
        };

        // Puts the sorted entries of `library` into `table`, which is shared
        // with other processes: a table that holds them already is not
        // written at all, and otherwise every store is a slot's final value
        // (a table just `created` holds zeros; any other is read first and
        // only the slots or pages that differ are written). A damaged file
        // ends in the fatal report before anything is written. `toucher`,
        // when given, is told when the writing starts.
        void fill_table(std::span<IdOffsetPair> table, const LibraryBytes& library, bool created,
                        const std::wstring& path, PageToucher* toucher = nullptr);

        // "BrindlewickOffsets-v2-1-6-353-0" for 1.6.353.0.
        [[nodiscard]] std::wstring mapping_name(GameVersion version);

        // Reads the library at `path`, which must belong to `expected`,
        // decodes and sorts it, and puts the table into the shared memory
        // `mappingName` (opened when it exists, created otherwise; written
        // only when it does not hold the same table already). Every failure
        // ends the process through the fatal report.
        [[nodiscard]] LoadedTable load_table(const std::wstring& path, GameVersion expected,
                                             const std::wstring& mappingName);
    }
}
