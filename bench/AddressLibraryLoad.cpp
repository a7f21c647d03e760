// The address library load against its floor: a new pagefile-backed named
// section of the table's size, given the final sorted table by one memcpy.
// Nothing that puts the table into shared memory can do less than that, and
// the section's first-touch page faults, which under Wine cost several
// times those of private memory, are most of it; so the load is shown as a
// ratio to the floor, measured beside it in the same run. For a table of 4
// MiB and more the load takes those faults on two threads (a second one
// touches pages, src/REL/PageToucher.cpp), so there it is also shown
// against a second floor that splits its copy in halves over two threads.
//
// The figures are printed with printf: fmt formats no floating-point
// numbers in this build.
//
// Each case is 100k, 1M or 4M entries, listed in ascending order (as real
// libraries are) or nearly so (one entry in about 1,000 a few places off),
// loaded into a new mapping or into one that already holds the same table
// (a second module or process loading the same library). Repetitions of the
// floor and of each load are interleaved and each ratio is the median of
// the per-repetition ratios, so that a burst of load on the machine moves
// both sides of a ratio alike. Targets: at 1M, 1.3 ascending and 1.5 nearly
// ordered into a new mapping; 0.7 into an existing one at every size; and a
// time per entry at 4M no higher than at 1M; all against the one-thread
// floor. Then the sort alone, on tables of several orders.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <windows.h>

#include "Bench.h"
#include "REL/AddressLibrary.h"
#include "REL/PageToucher.h"

namespace
{
    constexpr std::int32_t PointerSize = 8;
    constexpr REL::GameVersion Version{ 1, 6, 353, 0 };
    constexpr int Runs = 11;
    constexpr std::size_t Sizes[] = { 100'000, 1'000'000, 4'000'000 };
    const wchar_t* const FloorName = L"BrindlewickBenchFloor";
    const wchar_t* const LoadName = L"BrindlewickBenchOffsets";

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
    // whole pointers: the shape of a real library.
    std::vector<REL::IdOffsetPair> ascending_entries(std::size_t count)
    {
        std::mt19937_64 random{ 353 };
        std::vector<REL::IdOffsetPair> entries(count);
        std::uint64_t id = 10;
        std::uint64_t offset = 0x1000;
        for (auto& entry : entries) {
            id += 1 + (random() % 4 == 0 ? random() % 3 : 0);
            offset += random() % 4 != 0 ? PointerSize * (1 + random() % 16) : 1 + random() % 200;
            entry = { id, offset };
        }
        return entries;
    }

    // Now and then an entry a few places out of order.
    std::vector<REL::IdOffsetPair> nearly_ordered(std::vector<REL::IdOffsetPair> entries)
    {
        std::mt19937_64 random{ 97 };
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

    void write_file(const std::string& name, const std::vector<REL::IdOffsetPair>& entries)
    {
        const std::string bytes = encode_library(entries);
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    double milliseconds_since(std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }

    // Whether the load touches a table of `count` entries from a second thread.
    bool touched_by_two(std::size_t count)
    {
        return count * sizeof(REL::IdOffsetPair) >= REL::PageToucher::SmallestTouched;
    }

    // The copy of `size` bytes in two halves, the second on a thread of its
    // own, which starts and ends within the figure as the load's does.
    void copy_on_two_threads(void* to, const void* from, std::size_t size)
    {
        const std::size_t half = size / 2 / 4096 * 4096;
        std::thread second([=] {
            std::memcpy(static_cast<char*>(to) + half, static_cast<const char*>(from) + half, size - half);
        });
        std::memcpy(to, from, half);
        second.join();
    }

    // The floor once, on one thread or two: what it maps is released
    // untimed, as the plugin keeps its table for the life of the process.
    double floor_once(const std::vector<REL::IdOffsetPair>& sorted, bool twoThreads = false)
    {
        const std::size_t size = sorted.size() * sizeof(REL::IdOffsetPair);
        const auto start = std::chrono::steady_clock::now();
        HANDLE section = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                              static_cast<DWORD>(static_cast<std::uint64_t>(size) >> 32),
                                              static_cast<DWORD>(size), FloorName);
        void* view = section != nullptr ? ::MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, size) : nullptr;
        if (view != nullptr && twoThreads) {
            copy_on_two_threads(view, sorted.data(), size);
        } else if (view != nullptr) {
            std::memcpy(view, sorted.data(), size);
        }
        bench::keep(view);
        const double ms = milliseconds_since(start);
        if (view != nullptr) {
            ::UnmapViewOfFile(view);
        }
        if (section != nullptr) {
            ::CloseHandle(section);
        }
        return ms;
    }

    double load_once(const std::string& file)
    {
        const auto start = std::chrono::steady_clock::now();
        std::optional loaded = REL::details::load_table(std::filesystem::path{ file }.wstring(), Version, LoadName);
        bench::keep(loaded->table.data());
        const double ms = milliseconds_since(start);
        loaded.reset();
        return ms;
    }

    // A second load while a first one holds the mapping with the same table.
    double load_into_existing_once(const std::string& file)
    {
        const auto first = REL::details::load_table(std::filesystem::path{ file }.wstring(), Version, LoadName);
        return load_once(file);
    }

    double median(std::vector<double> values)
    {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }

    // One load against both floors; below the size at which the load uses
    // a second thread, the two floors are the one.
    struct Figures
    {
        std::vector<double> floor, floorTwo, load, ratio, ratioTwo;

        void add(double floorMs, double floorTwoMs, double loadMs)
        {
            floor.push_back(floorMs);
            floorTwo.push_back(floorTwoMs);
            load.push_back(loadMs);
            ratio.push_back(loadMs / floorMs);
            ratioTwo.push_back(loadMs / floorTwoMs);
        }
    };

    // The floors of one run for `sorted`, then `load`, timed in that order.
    template <class Load>
    void add_run(Figures& figures, const std::vector<REL::IdOffsetPair>& sorted, Load&& load)
    {
        const double one = floor_once(sorted);
        const double two = touched_by_two(sorted.size()) ? floor_once(sorted, true) : one;
        figures.add(one, two, load());
    }

    // The load's time per entry, in nanoseconds. The target is against the
    // one-thread floor.
    double print_row(std::size_t entries, const char* order, const char* mapping, const Figures& figures,
                     double target = 0)
    {
        const double loadMs = median(figures.load);
        const double ratio = median(figures.ratio);
        const double perEntry = loadMs * 1e6 / static_cast<double>(entries);
        std::printf("  %9zu %-15s %-9s %8.2f ms %5.1f ns/entry %8.2f ms %8.2f ms %6.2f %6.2f", entries, order, mapping,
                    loadMs, perEntry, median(figures.floor), median(figures.floorTwo), ratio, median(figures.ratioTwo));
        if (target > 0) {
            std::printf(" (<= %.1f)%s", target, ratio <= target ? "" : "  MISSED");
        }
        std::printf("\n");
        return perEntry;
    }

    // Why the largest rows fall far below the one-thread floor.
    void print_section_note()
    {
        std::printf("  (%zuM: under Wine a page-file-backed section is a file in the Wine server's folder, which lies\n"
                    "  in the build tree, on disk here. Filling a table this large there costs the floor more per\n"
                    "  entry than at 1M, all on its one thread, so these rows fall far below it; the two-thread\n"
                    "  floor is the closer mark. The README gives these rows measured with that folder in memory.)\n",
                    Sizes[std::size(Sizes) - 1] / 1'000'000);
    }

    struct PerEntry
    {
        double ascending, nearly;  // new mapping, ns per entry
    };

    // The targets are the 1M rows' for a new mapping, and every row's for
    // an existing one.
    PerEntry measure_size(std::size_t count)
    {
        const auto sorted = ascending_entries(count);
        const std::string ascendingFile = fmt::format("bench-versionlib-{}-ascending.bin", count);
        const std::string nearlyFile = fmt::format("bench-versionlib-{}-nearly.bin", count);
        write_file(ascendingFile, sorted);
        write_file(nearlyFile, nearly_ordered(sorted));
        // Once each first, so that every file is in the system's cache.
        (void)load_once(ascendingFile);
        (void)load_once(nearlyFile);
        (void)floor_once(sorted);

        Figures ascendingNew, ascendingExisting, nearlyNew, nearlyExisting;
        for (int run = 0; run < Runs; ++run) {
            add_run(ascendingNew, sorted, [&] { return load_once(ascendingFile); });
            add_run(nearlyNew, sorted, [&] { return load_once(nearlyFile); });
            add_run(ascendingExisting, sorted, [&] { return load_into_existing_once(ascendingFile); });
            add_run(nearlyExisting, sorted, [&] { return load_into_existing_once(nearlyFile); });
        }
        const bool targeted = count == 1'000'000;
        const PerEntry perEntry{ print_row(count, "ascending", "new", ascendingNew, targeted ? 1.3 : 0),
                                 print_row(count, "nearly ordered", "new", nearlyNew, targeted ? 1.5 : 0) };
        print_row(count, "ascending", "existing", ascendingExisting, 0.7);
        print_row(count, "nearly ordered", "existing", nearlyExisting, 0.7);
        if (count == Sizes[std::size(Sizes) - 1]) {
            print_section_note();
        }
        std::error_code ec;
        std::filesystem::remove(ascendingFile, ec);
        std::filesystem::remove(nearlyFile, ec);
        return perEntry;
    }

    // A library in no order at all: no target, but it must stay usable.
    void measure_shuffled()
    {
        constexpr std::size_t Count = 1'000'000;
        const auto sorted = ascending_entries(Count);
        auto shuffled = sorted;
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937_64{ 7 });
        const std::string file = "bench-versionlib-shuffled.bin";
        write_file(file, shuffled);
        (void)load_once(file);
        Figures figures;
        for (int run = 0; run < Runs; ++run) {
            add_run(figures, sorted, [&] { return load_once(file); });
        }
        std::printf("  %9zu %-15s %-9s %8.2f ms, %.2f x the floor, %.2f x the two-thread floor (no target)\n", Count,
                    "no order", "new", median(figures.load), median(figures.ratio), median(figures.ratioTwo));
        std::error_code ec;
        std::filesystem::remove(file, ec);
    }

    void measure()
    {
        fmt::print("address library load against the floor (a new section given the sorted table by one memcpy),\n"
                   "and against the floor on two threads (the copy in halves, one on a second thread, as the load\n"
                   "uses one from {} MiB on; below that the two are one), median of {} interleaved runs; each\n"
                   "ratio is the median of each run's load / floor; the targets are against the first floor\n",
                   REL::PageToucher::SmallestTouched >> 20, Runs);
        fmt::print("  {:>9} {:15} {:9} {:>26} {:>11} {:>11} {:>13}\n", "entries", "file order", "mapping", "load",
                   "floor", "floor", "load / floor");
        fmt::print("  {:>9} {:15} {:9} {:>26} {:>11} {:>11} {:>6} {:>6}\n", "", "", "", "", "1 thread", "2 threads",
                   "1", "2");
        PerEntry perEntry[std::size(Sizes)]{};
        for (std::size_t i = 0; i < std::size(Sizes); ++i) {
            perEntry[i] = measure_size(Sizes[i]);
        }
        measure_shuffled();
        // Linear in the count: an entry costs no more in a larger library.
        // (Below 1M the fixed costs of opening the file and the section weigh
        // more, so an entry of 100k costs more.)
        const auto& [small, middle, large] = perEntry;
        std::printf("  time per entry against 1M's, new mapping: 100k %.2f and %.2f, 4M %.2f and %.2f "
                    "(ascending and nearly ordered; linear: 4M <= 1.0)%s\n",
                    small.ascending / middle.ascending, small.nearly / middle.nearly, large.ascending / middle.ascending,
                    large.nearly / middle.nearly,
                    large.ascending <= middle.ascending && large.nearly <= middle.nearly ? "" : "  MISSED");
    }

    const bool registered = bench::add_subject("address library load", measure);

    // The sort of a decoded table of 1M entries, in four orders.
    void measure_sort()
    {
        constexpr std::size_t Count = 1'000'000;
        std::vector<REL::IdOffsetPair> ascending(Count);
        for (std::size_t i = 0; i < ascending.size(); ++i) {
            ascending[i] = { 3 * i, i };
        }
        std::mt19937_64 random{ 353 };
        auto nearby = ascending;
        for (std::size_t i = 0; i + 8 < nearby.size(); i += 500 + random() % 1000) {
            std::swap(nearby[i], nearby[i + 1 + random() % 7]);
        }
        auto scattered = ascending;
        for (int i = 0; i < 50; ++i) {
            std::swap(scattered[random() % scattered.size()], scattered[random() % scattered.size()]);
        }
        auto shuffled = ascending;
        std::shuffle(shuffled.begin(), shuffled.end(), random);

        fmt::print("sorting a decoded table of {} entries, median of {} runs\n", Count, Runs);
        const std::pair<const char*, const std::vector<REL::IdOffsetPair>*> orders[] = {
            { "in order", &ascending },
            { "one entry in ~1000 a few places off", &nearby },
            { "50 swaps anywhere", &scattered },
            { "no order", &shuffled },
        };
        std::vector<REL::IdOffsetPair> table;
        for (const auto& [name, order] : orders) {
            table = *order;
            const double ms = bench::median_milliseconds(
                Runs, [&] { REL::details::sort_table(table); }, [&] { table = *order; });
            std::printf("  %-36s %8.2f ms\n", (std::string{ name } + ":").c_str(), ms);
        }
    }

    const bool sortRegistered = bench::add_subject("address library sort", measure_sort);
}
