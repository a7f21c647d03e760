#pragma once
// Reading an address library file: the header, then the packed entries
// decoded into the table. Every fault of the file ends in the fatal report,
// which names the file.

#include <functional>
#include <span>
#include <string>

#include "Common.h"
#include "REL/BinaryFile.h"
#include "REL/LibraryFormat.h"

namespace REL::details
{
    // The path as a message shows it, or "<unknown filename>".
    [[nodiscard]] std::string message_path(const std::wstring& path);

    // The header, up to the first entry.
    [[nodiscard]] LibraryHeader read(binfile::file_reader& reader, const std::wstring& path);

    // The rest of the file decoded into the table's entries, all of them.
    void unpack_file(binfile::file_reader& reader, const LibraryHeader& header, std::span<IdOffsetPair> table,
                     const std::wstring& path);

    // "Data/SKSE/Plugins/versionlib-1-6-353-0.bin" for 1.6.353.0.
    [[nodiscard]] std::wstring library_path(GameVersion version);

    // Where the decoded entries go: memory for the header's count of them.
    using TablePlace = std::function<std::span<IdOffsetPair>(const LibraryHeader& header)>;

    // Reads the library at `path`, which must belong to `expected`: the
    // header, then the entries decoded into the memory that `place` gives
    // and sorted there. A file that is missing, of another version or
    // damaged ends in the fatal report; the first two are raised at `where`.
    std::span<IdOffsetPair> read_library(const std::wstring& path, GameVersion expected, const TablePlace& place,
                                         const SourceLocation& where = SourceLocation::current());
}
