// An address library file, whole: the header, then the packed entries,
// decoded into the table and sorted, as the plugin reads it at start-up.
// Every input must end either in a sorted table that holds exactly the
// entries a plain reading of the format gives, or in the fatal report with
// one of the reader's messages.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

#include "FuzzSupport.h"
#include "REL/BinaryFile.h"
#include "REL/LibraryFile.h"
#include "REL/LibraryFormat.h"
#include "native/FatalReport.h"

namespace
{
    using REL::IdOffsetPair;

    std::filesystem::path library_file;

    // The format read the plain way, one entry after the other, for
    // comparison with the plugin's decoder.
    struct Reference
    {
        enum class Status { complete, unhandled_type, truncated, zero_pointer_scale } status{ Status::complete };
        std::vector<IdOffsetPair> entries;
    };

    std::optional<std::uint64_t> operand(const std::uint8_t*& at, const std::uint8_t* end, std::size_t width)
    {
        if (static_cast<std::size_t>(end - at) < width) {
            return std::nullopt;
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            value |= std::uint64_t{ at[i] } << (8 * i);
        }
        at += width;
        return value;
    }

    constexpr std::size_t Widths[8] = { 8, 0, 1, 1, 2, 2, 2, 4 };

    std::uint64_t apply(unsigned encoding, std::uint64_t previous, std::uint64_t value)
    {
        switch (encoding) {
        case 0: return value;
        case 1: return previous + 1;
        case 2: return previous + value;
        case 3: return previous - value;
        case 4: return previous + value;
        case 5: return previous - value;
        case 6: return value;
        default: return value;
        }
    }

    Reference read_plainly(const std::uint8_t* at, const std::uint8_t* end, std::int32_t pointerSize, std::size_t count)
    {
        Reference reference;
        const auto scale = static_cast<std::uint64_t>(std::int64_t{ pointerSize });
        std::uint64_t id = 0;
        std::uint64_t offset = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (at == end) {
                reference.status = Reference::Status::truncated;
                return reference;
            }
            const std::uint8_t type = *at++;
            if (type & 0x08) {
                reference.status = Reference::Status::unhandled_type;
                return reference;
            }
            const unsigned idEncoding = type & 7u;
            const unsigned offsetEncoding = (type >> 4) & 7u;
            const bool scaled = (type & 0x80) != 0;
            const auto idOperand = operand(at, end, Widths[idEncoding]);
            const auto offsetOperand = idOperand ? operand(at, end, Widths[offsetEncoding]) : std::nullopt;
            if (!offsetOperand) {
                reference.status = Reference::Status::truncated;
                return reference;
            }
            if (scaled && scale == 0) {
                reference.status = Reference::Status::zero_pointer_scale;
                return reference;
            }
            id = apply(idEncoding, id, *idOperand);
            const std::uint64_t base = scaled ? offset / scale : offset;
            offset = apply(offsetEncoding, base, *offsetOperand);
            if (scaled) {
                offset *= scale;
            }
            reference.entries.push_back({ id, offset });
        }
        return reference;
    }

    // Where the entries begin, from the header's module-name length.
    std::optional<std::size_t> entries_start(const std::uint8_t* data, std::size_t size)
    {
        if (size < 24) {
            return std::nullopt;
        }
        std::int32_t nameLength = 0;
        std::memcpy(&nameLength, data + 20, sizeof nameLength);
        if (nameLength < 0) {
            return std::nullopt;
        }
        const std::size_t start = 32 + static_cast<std::size_t>(nameLength);
        return start <= size ? std::optional{ start } : std::nullopt;
    }

    bool starts_with(const std::string& text, std::string_view prefix)
    {
        return text.compare(0, prefix.size(), prefix) == 0;
    }

    bool is_unhandled_type(const std::string& message)
    {
        return starts_with(message, "unhandled type");
    }

    // The entry an "unhandled type" report names, or 0.
    unsigned long unhandled_entry(const std::string& message)
    {
        const std::string head = "unhandled type: entry ";
        return starts_with(message, head) ? std::strtoul(message.c_str() + head.size(), nullptr, 10) : 0;
    }

    void expect_known_report(const details::fatal_report& report, const std::wstring& path)
    {
        const std::string file = REL::details::message_path(path);
        const std::string& m = report.message;
        const bool known = m == "unhandled type: entry " + std::to_string(unhandled_entry(m)) + " of the address library " + file ||
                           starts_with(m, "Unsupported address library format: ") ||
                           starts_with(m, "The address library " + file + " ");
        fuzz::expect(known, "a fatal report of the reader's own", m);
    }

    void expect_sorted_copy(std::vector<IdOffsetPair> decoded, const std::vector<IdOffsetPair>& sorted)
    {
        fuzz::expect(std::is_sorted(sorted.begin(), sorted.end(),
                                     [](const IdOffsetPair& a, const IdOffsetPair& b) { return a.id < b.id; }),
                     "the table sorted by ID");
        auto whole = [](const IdOffsetPair& a, const IdOffsetPair& b) {
            return a.id != b.id ? a.id < b.id : a.offset < b.offset;
        };
        std::vector<IdOffsetPair> a = std::move(decoded);
        std::vector<IdOffsetPair> b = sorted;
        std::sort(a.begin(), a.end(), whole);
        std::sort(b.begin(), b.end(), whole);
        fuzz::expect(a == b, "the sorted table holds the decoded entries, each once");
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::silence_log();
    // The reader takes a file, so each input is written to one: in the
    // working folder (the run's own, in the build tree), and removed when
    // the run ends, which libFuzzer does through exit(). Named relative to
    // it: the reader takes a wide name, and the folder's own name need not
    // convert in the locale the run has (none, in a bare environment).
    library_file = "brindlewick-fuzz-" + std::to_string(::getpid()) + "-versionlib.bin";
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove(library_file, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        std::ofstream out{ library_file, std::ios::binary | std::ios::trunc };
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::wstring path = library_file.wstring();
    binfile::file_reader reader{ std::endian::little };
    reader.open(library_file);

    REL::LibraryHeader header;
    try {
        header = REL::details::read(reader, path);
    } catch (const details::fatal_report& report) {
        expect_known_report(report, path);
        return 0;
    }
    fuzz::expect(header.address_count > 0, "a header that counts one entry or more");
    const auto start = entries_start(data, size);
    fuzz::expect(start.has_value(), "a header that ends inside the file");

    // Every entry takes a byte at least: a count beyond the bytes left plus
    // one can only end in the truncation that the one past them ends in.
    const std::size_t left = size - *start;
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(header.address_count), left + 1);
    const Reference expected = read_plainly(data + *start, data + size, header.pointer_size, count);

    std::vector<IdOffsetPair> table;
    try {
        table = REL::details::unpack_file(reader, header, path);
    } catch (const details::fatal_report& report) {
        expect_known_report(report, path);
        fuzz::expect(expected.status != Reference::Status::complete, "a report only for a damaged file", report.message);
        const bool same = is_unhandled_type(report.message) == (expected.status == Reference::Status::unhandled_type);
        fuzz::expect(!same || !is_unhandled_type(report.message) || unhandled_entry(report.message) == expected.entries.size() + 1,
                     "the report names the entry", report.message);
        fuzz::expect(same, "the report the damage calls for", report.message);
        return 0;
    }
    fuzz::expect(expected.status == Reference::Status::complete, "a damaged file reported");
    fuzz::expect(table == expected.entries, "every entry decoded as the format says");

    std::vector<IdOffsetPair> sorted = table;
    REL::details::sort_table(sorted);
    expect_sorted_copy(table, sorted);

    // The load's own way into a shared table: the order found first, then
    // the entries decoded straight into place, sorted on the way.
    using REL::details::EntryOrder;
    const std::span<const std::byte> bytes{ reinterpret_cast<const std::byte*>(data + *start), left };
    const auto check = REL::details::check_entries(bytes, header.pointer_size, table.size());
    fuzz::expect(check.result.status == REL::details::UnpackStatus::complete && check.result.entries == table.size(),
                 "the order check finds every entry that decoding finds");
    std::vector<IdOffsetPair> direct(table.size());
    const bool stored = REL::details::unpack_sorted(bytes, header.pointer_size, check, direct, false);
    fuzz::expect(stored == (check.order != EntryOrder::other), "decoded straight into place when the order allows");
    fuzz::expect(!stored || direct == sorted, "decoded straight into place, the sorted table");
    fuzz::expect(REL::details::holds_sorted_entries(bytes, header.pointer_size, sorted) == stored,
                 "the sorted table found to hold the entries when their order allows");
    return 0;
}
