#pragma once
// Reading an address library file: the header, then the packed entries
// decoded into the table. Every fault of the file ends in the fatal report,
// which names the file.

#include <span>
#include <string>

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
}
