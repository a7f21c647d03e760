#include "REL/AddressLibrary.h"

#include <fmt/format.h>

#include "Common.h"
#include "REL/LibraryFile.h"
#include "REL/Module.h"

namespace REL
{
    namespace
    {
        details::LoadedTable load_file(const std::wstring& path, GameVersion expected, const std::wstring& mappingName)
        {
            details::LoadedTable loaded;
            loaded.table = details::read_library(path, expected, [&](const LibraryHeader& header) {
                const auto size = static_cast<std::uint64_t>(std::int64_t{ header.address_count }) * sizeof(IdOffsetPair);
                if (!loaded.mapping.open_existing(mappingName, size) && !loaded.mapping.open_or_create(mappingName, size)) {
                    report_fatal_error("failed to create shared mapping");
                }
                return std::span<IdOffsetPair>{ static_cast<IdOffsetPair*>(loaded.mapping.view()),
                                                static_cast<std::size_t>(header.address_count) };
            }, SourceLocation::current());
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
