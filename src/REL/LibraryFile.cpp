#include "REL/LibraryFile.h"

#include <algorithm>

#include <fmt/format.h>

#include "Common.h"

namespace REL::details
{
    std::string message_path(const std::wstring& path)
    {
        return utf16_to_utf8(path).value_or("<unknown filename>");
    }

    // The header, up to the first entry. A file that ends inside it is
    // reported here, since the reader only knows it ran out of bytes.
    LibraryHeader read(binfile::file_reader& reader, const std::wstring& path)
    {
        try {
            const auto format = reader.read<std::int32_t>();
            if (format != LibraryFormat) {
                report_fatal_error(fmt::format(
                    "Unsupported address library format: {}\n"
                    "This means this script extender plugin is incompatible with the address library "
                    "available for this version of the game, and thus does not support it.",
                    format));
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
            if (header.address_count < 0) {
                report_fatal_error(fmt::format("The address library {} gives a negative address count: {}",
                                               message_path(path), header.address_count));
            }
            return header;
        } catch (const binfile::buffer_exhausted&) {
            report_fatal_error(fmt::format("The address library {} ends before its header is complete.",
                                           message_path(path)));
        }
    }

    // Every entry takes at least its type byte, so a file holds no more
    // entries than it has bytes left: a count beyond that (a damaged
    // one, say 0x7FFFFFFF in a file of a few bytes) is found out here,
    // before anything the size of the count is allocated or mapped, and
    // the file ends in the same report as any other that stops early.
    std::vector<IdOffsetPair> unpack_file(binfile::file_reader& reader, const LibraryHeader& header,
                                          const std::wstring& path)
    {
        const auto bytes = reader.read_rest();
        const auto count = static_cast<std::size_t>(header.address_count);
        std::vector<IdOffsetPair> table(std::min(count, bytes.size()));
        const auto result = details::unpack_entries(bytes, header.pointer_size, table);
        if (result.status == details::UnpackStatus::unhandled_type) {
            report_fatal_error("unhandled type");
        }
        if (result.status == details::UnpackStatus::zero_pointer_scale) {
            report_fatal_error(fmt::format(
                "The address library {} scales the offset of entry {} by a pointer size of 0.",
                message_path(path), result.entries + 1));
        }
        if (result.status == details::UnpackStatus::truncated || table.size() != count) {
            report_fatal_error(fmt::format(
                "The address library {} ends before its last entry: {} of its {} entries are complete.",
                message_path(path), result.entries, count));
        }
        return table;
    }
}
