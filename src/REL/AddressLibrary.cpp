#include "REL/AddressLibrary.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Common.h"
#include "REL/LibraryFile.h"
#include "REL/Module.h"
#include "REL/PageToucher.h"

namespace REL
{
    namespace
    {
        // Page by page, writing only the pages that differ.
        void publish(std::span<IdOffsetPair> shared, const std::vector<IdOffsetPair>& table)
        {
            constexpr std::size_t PageEntries = 4096 / sizeof(IdOffsetPair);
            for (std::size_t at = 0; at < table.size(); at += PageEntries) {
                const std::size_t bytes = std::min(PageEntries, table.size() - at) * sizeof(IdOffsetPair);
                if (std::memcmp(shared.data() + at, table.data() + at, bytes) != 0) {
                    std::memcpy(shared.data() + at, table.data() + at, bytes);
                }
            }
        }

        std::span<IdOffsetPair> table_of(const SharedMapping& mapping, std::size_t count)
        {
            return { static_cast<IdOffsetPair*>(mapping.view()), count };
        }

        void create(SharedMapping& mapping, const std::wstring& name, std::uint64_t size)
        {
            if (!mapping.open_or_create(name, size)) {
                report_fatal_error("failed to create shared mapping");
            }
        }

        details::LoadedTable load_file(const std::wstring& path, GameVersion expected, const std::wstring& mappingName)
        {
            binfile::file_reader reader(std::endian::little);
            details::LibraryBytes library{ details::open_library(reader, path, expected, SourceLocation::current()), {} };
            const auto count = static_cast<std::size_t>(library.header.address_count);
            const auto size = static_cast<std::uint64_t>(count) * sizeof(IdOffsetPair);
            details::LoadedTable loaded;
            const bool existed = loaded.mapping.open_existing(mappingName, size);
            // A new table is made before the entries are read, so that its
            // pages come in while the file is read and checked; but only for
            // a count the file can hold (each entry takes a byte at least).
            const bool early = !existed && count <= reader.size();
            if (early) {
                create(loaded.mapping, mappingName, size);
            }
            PageToucher toucher(loaded.mapping.created() ? loaded.mapping.view() : nullptr,
                                loaded.mapping.created() ? size : 0);
            library.entries = reader.read_rest();
            reader.close();
            if (!existed && !early) {
                // Reports the file as ending early, without mapping anything.
                details::report_unusable_entries(
                    details::check_entries(library.entries, library.header.pointer_size, count).result, count, path);
                create(loaded.mapping, mappingName, size);
            }
            loaded.table = table_of(loaded.mapping, count);
            details::fill_table(loaded.table, library, loaded.mapping.created(), path, &toucher);
            return loaded;
        }
    }

    namespace details
    {
        std::wstring mapping_name(GameVersion version)
        {
            return L"BrindlewickOffsets-v2-" + version.wide_text();
        }

        // Every process of the user's session can open the shared table, and
        // another one may be looking IDs up in it right now (a second game
        // starting, a tool that loads the library), or loading it too. So
        // the table is never written with anything but its final values:
        // either decoded straight into place, sorted on the way, when a pass
        // over the file has shown that its order allows it, or sorted in
        // private memory and copied. A second loader sees only zeros or
        // final values, and trusts the table only after its own compare or
        // writes. A table that holds the right entries already, as it does
        // whenever an earlier loader read the same file, is not written at
        // all.
        void fill_table(std::span<IdOffsetPair> table, const LibraryBytes& library, bool created,
                        const std::wstring& path, PageToucher* toucher)
        {
            const std::int32_t pointerSize = library.header.pointer_size;
            if (!created && holds_sorted_entries(library.entries, pointerSize, table)) {
                return;
            }
            // Every entry is checked before anything is written.
            const auto check = check_entries(library.entries, pointerSize, table.size());
            report_unusable_entries(check.result, table.size(), path);
            if (toucher != nullptr) {
                toucher->writing_starts();
            }
            if (!unpack_sorted(library.entries, pointerSize, check, table, !created)) {
                auto sorted = decode_entries(library.entries, library.header, path);
                sort_table(sorted);
                publish(table, sorted);
            }
        }

        LoadedTable load_table(const std::wstring& path, GameVersion expected, const std::wstring& mappingName)
        {
            return load_file(path, expected, mappingName);
        }
    }

    const AddressLibrary& AddressLibrary::get()
    {
        static const AddressLibrary instance;
        return instance;
    }

    AddressLibrary::AddressLibrary()
    {
        const GameVersion version = GameModule::get().version();
        auto loaded = details::load_table(details::library_path(version), version, details::mapping_name(version));
        _mapping = std::move(loaded.mapping);
        _table = loaded.table.data();
        _count = loaded.table.size();
    }
}
