#include "REL/AddressLibrary.h"

#include <cstring>
#include <vector>

#include "Common.h"
#include "REL/LibraryFile.h"
#include "REL/Module.h"

namespace REL
{
    namespace
    {
        // Every process of the user's session can open the shared table, and
        // another one may be looking IDs up in it right now (a second game
        // starting, a tool that loads the library). So the table is decoded
        // and sorted in private memory and copied in one go, and not written
        // at all when it already holds the same entries, as it does whenever
        // an earlier loader read the same file.
        void publish(std::span<IdOffsetPair> shared, const std::vector<IdOffsetPair>& table)
        {
            const std::size_t size = table.size() * sizeof(IdOffsetPair);
            if (size != 0 && std::memcmp(shared.data(), table.data(), size) != 0) {
                std::memcpy(shared.data(), table.data(), size);
            }
        }

        details::LoadedTable load_file(const std::wstring& path, GameVersion expected, const std::wstring& mappingName)
        {
            const std::vector<IdOffsetPair> table = details::read_library(path, expected, SourceLocation::current());
            const auto size = static_cast<std::uint64_t>(table.size()) * sizeof(IdOffsetPair);
            details::LoadedTable loaded;
            if (!loaded.mapping.open_existing(mappingName, size) && !loaded.mapping.open_or_create(mappingName, size)) {
                report_fatal_error("failed to create shared mapping");
            }
            loaded.table = { static_cast<IdOffsetPair*>(loaded.mapping.view()), table.size() };
            publish(loaded.table, table);
            return loaded;
        }
    }

    namespace details
    {
        std::wstring mapping_name(GameVersion version)
        {
            return L"BrindlewickOffsets-v2-" + version.wide_text();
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
