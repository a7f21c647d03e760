// The address library load against a baseline that only reads the file and
// writes a table of the same size once; the same load of a library whose
// entries come in no order at all; and the sort alone on tables of several
// orders.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Bench.h"
#include "REL/AddressLibrary.h"

namespace
{
    constexpr std::size_t EntryCount = 1'000'000;
    constexpr std::int32_t PointerSize = 8;
    constexpr REL::GameVersion Version{ 1, 6, 353, 0 };
    constexpr int Runs = 15;
    const char* const FileName = "synthetic-versionlib.bin";
    const char* const UnsortedFileName = "synthetic-versionlib-unsorted.bin";

    template <class T>
    void put(std::string& bytes, T value)
    {
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            bytes.push_back(static_cast<char>(static_cast<std::uint64_t>(value) >> (8 * i) & 0xFF));
        }
    }

    // The shortest encoding of `value` after `previous`, as a code (0 to 7)
    // and its operand appended to `operand`.
    unsigned encode(std::uint64_t previous, std::uint64_t value, std::string& operand)
    {
        const std::uint64_t up = value - previous;
        const std::uint64_t down = previous - value;
        if (up == 1) {
            return 1;
        }
        if (up <= 0xFF) {
            put(operand, static_cast<std::uint8_t>(up));
            return 2;
        }
        if (down <= 0xFF) {
            put(operand, static_cast<std::uint8_t>(down));
            return 3;
        }
        if (up <= 0xFFFF) {
            put(operand, static_cast<std::uint16_t>(up));
            return 4;
        }
        if (down <= 0xFFFF) {
            put(operand, static_cast<std::uint16_t>(down));
            return 5;
        }
        if (value <= 0xFFFFFFFF) {
            put(operand, static_cast<std::uint32_t>(value));
            return 7;
        }
        put(operand, value);
        return 0;
    }

    // IDs rising by small steps, offsets by small steps that are mostly
    // whole pointers, and now and then an entry a few places out of order.
    std::vector<REL::IdOffsetPair> synthetic_entries()
    {
        std::mt19937_64 random{ 353 };
        std::vector<REL::IdOffsetPair> entries(EntryCount);
        std::uint64_t id = 10;
        std::uint64_t offset = 0x1000;
        for (auto& entry : entries) {
            id += 1 + (random() % 4 == 0 ? random() % 3 : 0);
            offset += random() % 4 != 0 ? PointerSize * (1 + random() % 16) : 1 + random() % 200;
            entry = { id, offset };
        }
        for (std::size_t i = 0; i + 8 < entries.size(); i += 500 + random() % 1000) {
            std::swap(entries[i], entries[i + 1 + random() % 7]);
        }
        return entries;
    }

    std::string encode_library(const std::vector<REL::IdOffsetPair>& entries)
    {
        std::string bytes;
        put(bytes, std::int32_t{ 2 });
        for (const std::uint32_t part : { Version.major, Version.minor, Version.patch, Version.build }) {
            put(bytes, part);
        }
        const std::string moduleName = "SkyrimSE.exe";
        put(bytes, static_cast<std::int32_t>(moduleName.size()));
        bytes += moduleName;
        put(bytes, PointerSize);
        put(bytes, static_cast<std::int32_t>(entries.size()));

        std::uint64_t id = 0;
        std::uint64_t offset = 0;
        for (const auto& entry : entries) {
            std::string idOperand;
            std::string offsetOperand;
            const unsigned idCode = encode(id, entry.id, idOperand);
            const bool scaled = offset % PointerSize == 0 && entry.offset % PointerSize == 0;
            const unsigned offsetCode = scaled ? encode(offset / PointerSize, entry.offset / PointerSize, offsetOperand)
                                               : encode(offset, entry.offset, offsetOperand);
            bytes.push_back(static_cast<char>((scaled ? 0x80 : 0) | offsetCode << 4 | idCode));
            bytes += idOperand;
            bytes += offsetOperand;
            id = entry.id;
            offset = entry.offset;
        }
        return bytes;
    }

    void write_file(const char* name, const std::vector<REL::IdOffsetPair>& entries)
    {
        const std::string bytes = encode_library(entries);
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    void write_libraries()
    {
        auto entries = synthetic_entries();
        write_file(FileName, entries);
        std::shuffle(entries.begin(), entries.end(), std::mt19937_64{ 7 });
        write_file(UnsortedFileName, entries);
    }

    // What a run made, released untimed after it: the plugin keeps its
    // table for the life of the process, so releasing is no part of a load.
    std::optional<REL::details::LoadedTable> loaded;
    std::vector<char> fileBytes;
    std::unique_ptr<REL::IdOffsetPair[]> plainTable;

    void release()
    {
        loaded.reset();
        fileBytes = {};
        plainTable.reset();
    }

    void load(const char* name)
    {
        loaded = REL::details::load_table(std::filesystem::path{ name }.wstring(), Version, L"BrindlewickBenchOffsets");
        bench::keep(loaded->table.data());
    }

    void load_library()
    {
        load(FileName);
    }

    void load_unsorted_library()
    {
        load(UnsortedFileName);
    }

    void read_and_write_once()
    {
        std::FILE* file = std::fopen(FileName, "rb");
        fileBytes.resize(std::filesystem::file_size(FileName));
        const std::size_t read = std::fread(fileBytes.data(), 1, fileBytes.size(), file);
        std::fclose(file);
        bench::keep(fileBytes.data());

        plainTable = std::make_unique_for_overwrite<REL::IdOffsetPair[]>(EntryCount);
        for (std::size_t i = 0; i < EntryCount; ++i) {
            plainTable[i] = { i, read };
        }
        bench::keep(plainTable.get());
    }

    void measure()
    {
        write_libraries();
        // Once each first, so all find their file in the system's cache.
        load_library();
        load_unsorted_library();
        read_and_write_once();
        release();
        const double load = bench::median_milliseconds(Runs, load_library, release);
        const double unsorted = bench::median_milliseconds(Runs, load_unsorted_library, release);
        const double baseline = bench::median_milliseconds(Runs, read_and_write_once, release);
        fmt::print("address library, {} entries, {} bytes, median of {} runs\n", EntryCount,
                   std::filesystem::file_size(FileName), Runs);
        fmt::print("  load (decode, shared mapping, sort):  {:8.2f} ms\n", load);
        fmt::print("  baseline (read file, write table):    {:8.2f} ms\n", baseline);
        fmt::print("  ratio load / baseline:                {:8.2f} (target <= 3.00)\n", load / baseline);
        fmt::print("  load, entries in no order:            {:8.2f} ms\n", unsorted);
    }

    const bool registered = bench::add_subject("address library load", measure);

    // The sort of a decoded table of EntryCount entries, in four orders.
    void measure_sort()
    {
        std::vector<REL::IdOffsetPair> ascending(EntryCount);
        for (std::size_t i = 0; i < ascending.size(); ++i) {
            ascending[i] = { 3 * i, i };
        }
        std::mt19937_64 random{ 353 };
        auto nearby = ascending;
        for (std::size_t i = 0; i + 8 < nearby.size(); i += 500 + random() % 1000) {
            std::swap(nearby[i], nearby[i + 1 + random() % 7]);
        }
        auto far = ascending;
        for (int i = 0; i < 50; ++i) {
            std::swap(far[random() % far.size()], far[random() % far.size()]);
        }
        auto shuffled = ascending;
        std::shuffle(shuffled.begin(), shuffled.end(), random);

        fmt::print("sorting a decoded table of {} entries, median of {} runs\n", EntryCount, Runs);
        const std::pair<const char*, const std::vector<REL::IdOffsetPair>*> orders[] = {
            { "in order", &ascending },
            { "one entry in ~1000 a few places off", &nearby },
            { "50 swaps anywhere", &far },
            { "no order", &shuffled },
        };
        std::vector<REL::IdOffsetPair> table;
        for (const auto& [name, order] : orders) {
            table = *order;
            const double ms = bench::median_milliseconds(
                Runs, [&] { REL::details::sort_table(table); }, [&] { table = *order; });
            fmt::print("  {:36} {:8.2f} ms\n", std::string{ name } + ":", ms);
        }
    }

    const bool sortRegistered = bench::add_subject("address library sort", measure_sort);
}
