#pragma once
// Reading an address library file: the header, then the packed entries
// decoded into the table. Every fault of the file ends in the fatal report,
// which names the file.

#include <string>
#include <vector>

#include "SourceLocation.h"
#include "REL/BinaryFile.h"
#include "REL/LibraryFormat.h"

namespace REL::details
{
    // The path as a message shows it, or "<unknown filename>".
    [[nodiscard]] std::string message_path(const std::wstring& path);

    // The header, up to the first entry; it counts one entry at least.
    [[nodiscard]] LibraryHeader read(binfile::file_reader& reader, const std::wstring& path);

    // The rest of the file decoded into a table of the header's count of
    // entries, all of them.
    [[nodiscard]] std::vector<IdOffsetPair> unpack_file(binfile::file_reader& reader, const LibraryHeader& header,
                                                        const std::wstring& path);
    // The same, from the entries' bytes.
    [[nodiscard]] std::vector<IdOffsetPair> decode_entries(std::span<const std::byte> bytes,
                                                           const LibraryHeader& header, const std::wstring& path);

    // The fatal report for entries that `result` found unusable, if any, or
    // fewer than `count` of them.
    void report_unusable_entries(const UnpackResult& result, std::size_t count, const std::wstring& path);

    // "Data/SKSE/Plugins/versionlib-1-6-353-0.bin" for 1.6.353.0.
    [[nodiscard]] std::wstring library_path(GameVersion version);

    // Opens the library at `path` with `reader` and reads its header, which
    // must name `expected`; the reader is left at the first entry. A file
    // that is missing or of another version ends in the fatal report,
    // raised at `where`.
    [[nodiscard]] LibraryHeader open_library(binfile::file_reader& reader, const std::wstring& path,
                                             GameVersion expected, const SourceLocation& where);

    struct LibraryBytes
    {
        LibraryHeader header;
        std::vector<std::byte> entries;  // everything after the header
    };

    // Reads the library at `path`, which must belong to `expected`: its
    // header, then the rest of its bytes, undecoded. A file that is missing
    // or of another version ends in the fatal report, raised at `where`.
    [[nodiscard]] LibraryBytes read_library_bytes(const std::wstring& path, GameVersion expected,
                                                  const SourceLocation& where = SourceLocation::current());

    // Reads the library at `path`, which must belong to `expected`, into
    // private memory: the header, then the entries decoded and sorted. A file
    // that is missing, of another version or damaged ends in the fatal
    // report; the first two are raised at `where`.
    [[nodiscard]] std::vector<IdOffsetPair> read_library(const std::wstring& path, GameVersion expected,
                                                         const SourceLocation& where = SourceLocation::current());
}
