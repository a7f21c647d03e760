#include "REL/LibraryFile.h"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "FatalError.h"
#include "TextConversion.h"

namespace REL::details
{
    std::string message_path(const std::wstring& path)
    {
        return utf16_to_utf8(path).value_or("<unknown filename>");
    }

    namespace
    {
        // A negative count, or one of no entries: Windows makes no shared
        // section of 0 bytes, and a table of nothing holds none of the IDs
        // the plugin needs, so the file is named here, not the mapping later.
        void refuse_count(std::int32_t count, const std::wstring& path)
        {
            if (count < 0) {
                report_fatal_error(fmt::format("The address library {} gives a negative address count: {}",
                                               message_path(path), count));
            }
            if (count == 0) {
                report_fatal_error(fmt::format("The address library {} holds no addresses: its header counts 0 "
                                               "entries. Install the address library for this game version "
                                               "again.",
                                               message_path(path)));
            }
        }
    }

    // The header, up to the first entry. A file that ends inside it is
    // reported here, since the reader only knows it ran out of bytes.
    LibraryHeader read(binfile::file_reader& reader, const std::wstring& path)
    {
        try {
            const auto format = reader.read<std::int32_t>();
            if (format != LibraryFormat) {
                report_fatal_error(fmt::format(
                    "Unsupported address library format: {} ({})\n"
                    "This means this script extender plugin is incompatible with the address library "
                    "available for this version of the game, and thus does not support it.",
                    format, message_path(path)));
            }
            std::uint16_t parts[4];
            for (auto& part : parts) {
                part = static_cast<std::uint16_t>(reader.read<std::uint32_t>());
            }
            LibraryHeader header{ { parts[0], parts[1], parts[2], parts[3] } };

            const auto nameLength = reader.read<std::int32_t>();
            if (nameLength < 0) {
                // Skipping backwards would reread the header as entries.
                report_fatal_error(fmt::format("The address library {} gives a negative module-name length: {}",
                                               message_path(path), nameLength));
            }
            reader.skip(nameLength);
            header.pointer_size = reader.read<std::int32_t>();
            header.address_count = reader.read<std::int32_t>();
            refuse_count(header.address_count, path);
            return header;
        } catch (const binfile::buffer_exhausted&) {
            report_fatal_error(fmt::format("The address library {} ends before its header is complete.",
                                           message_path(path)));
        }
    }

    // Turns the outcome of decoding into a report, and does nothing when all counted entries were
    // decoded. result.entries is the number completed before decoding stopped, which is also the
    // zero-based index of the entry at fault, hence the + 1 in the first two messages.
    void report_unusable_entries(const UnpackResult& result, std::size_t count, const std::wstring& path)
    {
        if (result.status == details::UnpackStatus::unhandled_type) {
            report_fatal_error(fmt::format("unhandled type: entry {} of the address library {}", result.entries + 1,
                                           message_path(path)));
        }
        if (result.status == details::UnpackStatus::zero_pointer_scale) {
            report_fatal_error(fmt::format(
                "The address library {} scales the offset of entry {} by a pointer size of 0.",
                message_path(path), result.entries + 1));
        }
        // A complete status is not enough, because decode_entries may have asked for fewer entries
        // than the header counts. With a count of 10 and three bytes of 0x11, each a whole
        // one-byte entry, unpacking completes 3 of 3, and only the comparison with 10 reveals the
        // missing ones.
        if (result.status == details::UnpackStatus::truncated || result.entries != count) {
            report_fatal_error(fmt::format(
                "The address library {} ends before its last entry: {} of its {} entries are complete.",
                message_path(path), result.entries, count));
        }
    }

    // Expects a reader that read has just left at the first entry. The table comes back in file
    // order; unlike read_library, this does not sort it.
    std::vector<IdOffsetPair> unpack_file(binfile::file_reader& reader, const LibraryHeader& header,
                                          const std::wstring& path)
    {
        return decode_entries(reader.read_rest(), header, path);
    }

    // Every entry takes at least its type byte, so a file holds no more
    // entries than it has bytes left: a count beyond that (a damaged one,
    // say 0x7FFFFFFF in a file of a few bytes) is found out here, before
    // anything the size of the count is allocated or mapped, and the file
    // ends in the same report as any other that stops early.
    std::vector<IdOffsetPair> decode_entries(std::span<const std::byte> bytes, const LibraryHeader& header,
                                             const std::wstring& path)
    {
        const auto count = static_cast<std::size_t>(header.address_count);
        std::vector<IdOffsetPair> table(std::min(count, bytes.size()));
        const auto result = details::unpack_entries(bytes, header.pointer_size, table);
        // The header's count is passed rather than table.size(), so that a table cut down to the
        // bytes available still shows up as a file that ends early.
        report_unusable_entries(result, count, path);
        return table;
    }

    namespace
    {
        std::string dotted(GameVersion version)
        {
            return fmt::format("{}.{}.{}.{}", version.major, version.minor, version.patch, version.build);
        }

        // The path as the system's file functions take it: the wide text
        // itself on Windows, its UTF-8 bytes elsewhere (the native build).
        binfile::native_path native_file_name(const std::wstring& path)
        {
#ifdef _WIN32
            return path;
#else
            return utf16_to_utf8(path).value_or(std::string{});
#endif
        }
    }

    // The path is relative, so it is resolved against the working directory of the process.
    std::wstring library_path(GameVersion version)
    {
        return utf8_to_utf16(fmt::format("Data/SKSE/Plugins/versionlib-{}.bin", version.text()))
            .value_or(L"<unknown filename>");
    }

    // On return the reader stands at the first entry, ready for read_rest. The given source
    // location goes with the reports for a file that cannot be opened and for a wrong version,
    // while damage to the header is reported by read without it.
    LibraryHeader open_library(binfile::file_reader& reader, const std::wstring& path, GameVersion expected,
                               const SourceLocation& where)
    {
        try {
            reader.open(native_file_name(path));
            const LibraryHeader header = read(reader, path);
            // Compared only after the whole header has been read, so a damaged header is reported
            // as such even when its version is wrong too.
            if (header.version != expected) {
                report_fatal_error(fmt::format("version mismatch: the address library {} is for game version {}, not {}",
                                               message_path(path), dotted(header.version), dotted(expected)),
                                   where);
            }
            return header;
        } catch (const std::system_error&) {
            report_fatal_error(fmt::format(
                "Failed to locate an appropriate address library with the path: {}\n"
                "This means you are missing the address library for this specific version of the game. "
                "Please continue to the mod page for address library to download an appropriate version. "
                "If one is not available, then it is likely that address library has not yet added "
                "support for this version of the game.",
                message_path(path)),
                where);
        }
    }

    LibraryBytes read_library_bytes(const std::wstring& path, GameVersion expected, const SourceLocation& where)
    {
        binfile::file_reader reader(std::endian::little);
        // The entries start out empty because the reader reaches them only once open_library has
        // returned; the next statement fills them in.
        LibraryBytes library{ open_library(reader, path, expected, where), {} };
        library.entries = reader.read_rest();
        return library;
    }

    std::vector<IdOffsetPair> read_library(const std::wstring& path, GameVersion expected, const SourceLocation& where)
    {
        const LibraryBytes library = read_library_bytes(path, expected, where);
        std::vector<IdOffsetPair> table = decode_entries(library.entries, library.header, path);
        // Decoding keeps the file's order, so IDs stored as 5, 3 come out as 3, 5 only after this
        // step.
        sort_table(table);
        return table;
    }
}
