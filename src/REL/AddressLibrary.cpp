#include "REL/AddressLibrary.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "Common.h"
#include "REL/BinaryFile.h"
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
            try {
                binfile::file_reader reader(std::endian::little);
                reader.open(path);
                const LibraryHeader header = details::read(reader, path);
                if (header.version != expected) {
                    report_fatal_error("version mismatch");
                }
                std::vector<IdOffsetPair> table = details::unpack_file(reader, header, path);
                details::sort_table(table);
                reader.close();

                const auto size = static_cast<std::uint64_t>(std::int64_t{ header.address_count }) * sizeof(IdOffsetPair);
                details::LoadedTable loaded;
                if (!loaded.mapping.open_existing(mappingName, size) && !loaded.mapping.open_or_create(mappingName, size)) {
                    report_fatal_error("failed to create shared mapping");
                }
                loaded.table = { static_cast<IdOffsetPair*>(loaded.mapping.view()), table.size() };
                publish(loaded.table, table);
                return loaded;
            } catch (const std::system_error&) {
                report_fatal_error(fmt::format(
                    "Failed to locate an appropriate address library with the path: {}\n"
                    "This means you are missing the address library for this specific version of the game. "
                    "Please continue to the mod page for address library to download an appropriate version. "
                    "If one is not available, then it is likely that address library has not yet added "
                    "support for this version of the game.",
                    details::message_path(path)));
            }
        }
    }

    namespace details
    {
        std::wstring library_path(GameVersion version)
        {
            return utf8_to_utf16(fmt::format("Data/SKSE/Plugins/versionlib-{}.bin", version.text()))
                .value_or(L"<unknown filename>");
        }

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
