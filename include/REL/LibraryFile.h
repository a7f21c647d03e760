#pragma once
// Reading an address library file: the header, then the packed entries
// decoded into the table. Every fault of the file ends in the fatal report,
// which names the file.

#include <string>
#include <vector>

#include "REL/BinaryFile.h"
#include "REL/LibraryFormat.h"

namespace REL::details
{
    // The path as a message shows it, or "<unknown filename>".
    [[nodiscard]] std::string message_path(const std::wstring& path);

    // The header, up to the first entry.
    [[nodiscard]] LibraryHeader read(binfile::file_reader& reader, const std::wstring& path);

    // The rest of the file decoded: all of the header's count of entries,
    // in file order.
    [[nodiscard]] std::vector<IdOffsetPair> unpack_file(binfile::file_reader& reader, const LibraryHeader& header,
                                                        const std::wstring& path);
}
