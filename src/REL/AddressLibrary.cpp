#include "REL/AddressLibrary.h"

#include <system_error>

#include <fmt/format.h>

#include "Common.h"
#include "REL/BinaryFile.h"
#include "REL/LibraryFile.h"
#include "REL/Module.h"

namespace REL
{
    namespace
    {
        details::LoadedTable load_file(const std::wstring& path, GameVersion expected, const std::wstring& mappingName)
        {
            try {
                binfile::file_reader reader(std::endian::little);
                reader.open(path);
                const LibraryHeader header = details::read(reader, path);
                if (header.version != expected) {
                    report_fatal_error("version mismatch");
                }
                const auto size = static_cast<std::uint64_t>(std::int64_t{ header.address_count }) * sizeof(IdOffsetPair);
                details::LoadedTable loaded;
                if (!loaded.mapping.open_existing(mappingName, size) && !loaded.mapping.open_or_create(mappingName, size)) {
                    report_fatal_error("failed to create shared mapping");
                }
                loaded.table = { static_cast<IdOffsetPair*>(loaded.mapping.view()),
                                 static_cast<std::size_t>(header.address_count) };
                details::unpack_file(reader, header, loaded.table, path);
                details::sort_table(loaded.table);
                reader.close();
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
