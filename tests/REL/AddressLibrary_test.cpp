#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include "REL/AddressLibrary.h"
#include "support/CaseNames.h"
#include "support/GameStandIn.h"
#include "support/TestSupport.h"

namespace REL
{
    // GoogleTest finds PrintTo through the namespace of the argument's type, so this overload has
    // to stand in REL. The stream is set back to decimal because the flag would otherwise stick to
    // whatever is printed next.
    void PrintTo(const IdOffsetPair& pair, std::ostream* out)
    {
        *out << "(" << pair.id << ", 0x" << std::hex << pair.offset << std::dec << ")";
    }
}

namespace
{
    using REL::IdOffsetPair;
    using test::append_number;
    using test::encode_library_header;

    constexpr REL::GameVersion Game{ 1, 6, 353, 0 };
    // The version appears in this name and in the path below, so both must change together with
    // Game.
    const wchar_t* const MappingName = L"BrindlewickOffsets-v2-1-6-353-0";
    const std::string LibraryPath = "Data/SKSE/Plugins/versionlib-1-6-353-0.bin";

    // Four entries in 21 bytes, listed as 100, 101, 105, 102 so that the loader has something to
    // sort. Each starts with a type byte whose low half tells how the ID is stored and whose high
    // half tells how the offset is.
    std::string worked_example_entries()
    {
        std::string bytes;
        // 0x70 stores both values in full: the ID in eight bytes, the offset in four.
        bytes += '\x70';
        append_number(bytes, std::uint64_t{ 100 });
        append_number(bytes, std::uint32_t{ 0x1000 });
        // 0x21 takes the previous ID plus one, 101, and adds the next byte to the previous offset:
        // 0x1000 + 0x20 = 0x1020.
        bytes += "\x21\x20";
        // 0x92 adds the next byte to the ID, 101 + 4 = 105. Its offset is counted in units of the
        // pointer size: 0x1020 / 8 = 0x204, plus one is 0x205, times 8 is 0x1028.
        bytes += "\x92\x04";
        // 0x63 subtracts the next byte from the ID, 105 - 3 = 102, and gives the offset in full in
        // two bytes.
        bytes += "\x63\x03";
        append_number(bytes, std::uint16_t{ 0x800 });
        return bytes;
    }

    // The header announces a pointer size of 8, which the scaled third entry needs, and a count of
    // 4, which must match the entries that follow.
    std::string worked_example_file(std::string_view moduleName = "SkyrimSE.exe")
    {
        return encode_library_header(Game, 8, 4, moduleName) + worked_example_entries();
    }

    // The example in ID order: 102 was last in the file and moves ahead of 105, keeping its own
    // offset.
    const std::vector<IdOffsetPair> SortedExample{ { 100, 0x1000 }, { 101, 0x1020 }, { 102, 0x800 }, { 105, 0x1028 } };

    // A span has no equality operator; the copy lets EXPECT_EQ compare and print the elements.
    std::vector<IdOffsetPair> to_vector(std::span<const IdOffsetPair> table)
    {
        return { table.begin(), table.end() };
    }

    // This program as the game, with `bytes` as its address library.
    class LibraryFile : public ::testing::Test
    {
    protected:
        // Has to run before the test asks for the library, since loading is what reads the file.
        void install(const std::string& bytes) const { test::write_file(test::library_file(), bytes); }

        test::GameStandIn game{ {} };
    };

    TEST(LibraryNames, CarryTheGameVersionText)
    {
        EXPECT_EQ(REL::details::library_path(Game), L"Data/SKSE/Plugins/versionlib-1-6-353-0.bin");
        EXPECT_EQ(REL::details::mapping_name(Game), MappingName);
    }

    // Checks the result twice: through the loader's own span, then through a mapping opened by
    // name alone.
    TEST_F(LibraryFile, DecodesSortsAndSharesTheTableUnderTheVersionsName)
    {
        install(worked_example_file());
        EXPECT_EQ(to_vector(REL::AddressLibrary::get().table()), SortedExample);

        // Another module of the process finds the same table by name.
        HANDLE mapping = ::OpenFileMappingW(FILE_MAP_READ, FALSE, MappingName);
        ASSERT_NE(mapping, nullptr);
        // Four pairs of 16 bytes each make the 64 bytes mapped here.
        const auto* view = static_cast<const IdOffsetPair*>(::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 64));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(std::vector<IdOffsetPair>(view, view + 4), SortedExample);
        ::UnmapViewOfFile(view);
        ::CloseHandle(mapping);
    }

    // The block exists under the table's name before the load and is twice the 64 bytes needed, so
    // the test can see both what the loader replaces and what it leaves alone.
    TEST_F(LibraryFile, RewritesASharedTableThatAlreadyExists)
    {
        install(worked_example_file());
        HANDLE mapping = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 128, MappingName);
        ASSERT_NE(mapping, nullptr);
        auto* view = static_cast<unsigned char*>(::MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 128));
        ASSERT_NE(view, nullptr);
        // A fill that matches no entry: neither a slot the loader skipped nor a byte written past
        // its end could go unnoticed.
        std::memset(view, 0xCC, 128);

        const auto table = REL::AddressLibrary::get().table();
        EXPECT_EQ(to_vector(table), SortedExample);
        // Read through the view made before the load, which shows that the loader filled the
        // existing block and not a private copy.
        EXPECT_EQ(std::vector<IdOffsetPair>(reinterpret_cast<IdOffsetPair*>(view), reinterpret_cast<IdOffsetPair*>(view) + 4), SortedExample);
        // Only the table's own 64 bytes are written.
        EXPECT_EQ(view[64], 0xCC);
        EXPECT_EQ(view[127], 0xCC);
        ::UnmapViewOfFile(view);
        ::CloseHandle(mapping);
    }

    // Offsets rise by 8 while the IDs wrap around: entry 14286 has ID 100002 and entry 14287 has
    // ID 6. Up to that point the IDs ascend, so only a larger count gives a file that is out of
    // order. The count must stay at or below 100003 for the IDs to remain distinct.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> scattered_entries(std::uint64_t count)
    {
        // 7 has an inverse modulo the prime 100003: every ID is distinct.
        std::vector<std::pair<std::uint64_t, std::uint64_t>> entries;
        for (std::uint64_t i = 0; i < count; ++i) {
            entries.emplace_back(i * 7 % 100003, i * 8);
        }
        return entries;
    }

    TEST_F(LibraryFile, RefusesASharedTableThatAlreadyExistsTooSmall)
    {
        // 300 entries need 4800 bytes, more than the one page the block has.
        install(test::encode_address_library(Game, scattered_entries(300)));
        // The handle stays open across the load, because a named mapping disappears once nothing
        // holds it.
        HANDLE mapping = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, MappingName);
        ASSERT_NE(mapping, nullptr);
        EXPECT_FATAL_REPORT((void)REL::AddressLibrary::get(), "failed to create shared mapping");
        ::CloseHandle(mapping);
    }

    class ModuleName : public LibraryFile, public ::testing::WithParamInterface<std::size_t>
    {};

    TEST_P(ModuleName, IsSkippedWhateverItHolds)
    {
        // Bytes that would decode as entries, or fail as a type byte, if read.
        install(worked_example_file(std::string(GetParam(), '\x08')));
        EXPECT_EQ(to_vector(REL::AddressLibrary::get().table()), SortedExample);
    }

    // Covers no name at all, the length of the usual name, and a length that does not fit in one
    // byte.
    INSTANTIATE_TEST_SUITE_P(Lengths, ModuleName, ::testing::Values(0u, 1u, 12u, 300u), test::CaseName{});

    // With 100000 entries the IDs wrap several times, so the file holds long ascending runs that
    // must be merged into one order.
    TEST_F(LibraryFile, TakesEveryEntryOfALargeFile)
    {
        const auto entries = scattered_entries(100000);
        install(test::encode_address_library(Game, entries));
        std::vector<IdOffsetPair> expected;
        for (const auto& [id, offset] : entries) {
            expected.push_back({ id, offset });
        }
        // Comparing the IDs alone is enough here, as no two of them are equal.
        std::sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.id < b.id; });
        EXPECT_EQ(to_vector(REL::AddressLibrary::get().table()), expected);
    }

    // Each header field can be set wrong by itself while the rest stays valid, so a case fails for
    // the one reason it names.
    std::string with_header(REL::GameVersion version, std::int32_t pointerSize, std::int32_t count,
                            const std::string& entries, std::int32_t format = 2)
    {
        return encode_library_header(version, pointerSize, count, "SkyrimSE.exe", format) + entries;
    }

    // The length is overwritten afterwards because the encoder derives it from the name it is
    // given. It sits at byte 20, after four bytes of format and sixteen of version.
    std::string header_with_name_length(std::int32_t length)
    {
        std::string bytes = encode_library_header(Game, 8, 4, "");
        bytes.replace(20, 4, std::string(reinterpret_cast<const char*>(&length), 4));
        return bytes + worked_example_entries();
    }

    // One damaged file and the report it must cause. Some rows give only the beginning of the
    // message, where another row already spells out the rest.
    struct BadFile
    {
        const char* name;
        std::string bytes;
        std::string message;
    };

    void PrintTo(const BadFile& c, std::ostream* out)
    {
        *out << c.name;
    }

    class UnusableLibrary : public LibraryFile, public ::testing::WithParamInterface<BadFile>
    {};

    TEST_P(UnusableLibrary, EndsInTheFatalReport)
    {
        install(GetParam().bytes);
        EXPECT_FATAL_REPORT((void)REL::AddressLibrary::get(), GetParam().message);
    }


    INSTANTIATE_TEST_SUITE_P(Files, UnusableLibrary, ::testing::Values(
        BadFile{ "format 1", with_header(Game, 8, 4, worked_example_entries(), 1),
                 "Unsupported address library format: 1 (" + LibraryPath + ")\nThis means this script extender plugin is incompatible "
                 "with the address library available for this version of the game, and thus does not support it." },
        BadFile{ "format -5", with_header(Game, 8, 4, worked_example_entries(), -5),
                 "Unsupported address library format: -5 (" + LibraryPath + ")\n" },
        BadFile{ "other major", with_header({ 2, 6, 353, 0 }, 8, 4, worked_example_entries()),
                 "version mismatch: the address library " + LibraryPath + " is for game version 2.6.353.0, not 1.6.353.0" },
        BadFile{ "other minor", with_header({ 1, 5, 353, 0 }, 8, 4, worked_example_entries()), "version mismatch" },
        BadFile{ "other patch", with_header({ 1, 6, 354, 0 }, 8, 4, worked_example_entries()), "version mismatch" },
        BadFile{ "other build", with_header({ 1, 6, 353, 1 }, 8, 4, worked_example_entries()),
                 "version mismatch: the address library " + LibraryPath + " is for game version 1.6.353.1, not 1.6.353.0" },
        BadFile{ "type byte 0x08", with_header(Game, 8, 2, worked_example_entries().substr(0, 13) + '\x08'),
                 "unhandled type: entry 2 of the address library " + LibraryPath },
        BadFile{ "empty file", "",
                 "The address library " + LibraryPath + " ends before its header is complete." },
        BadFile{ "cut in the version", worked_example_file().substr(0, 10),
                 "The address library " + LibraryPath + " ends before its header is complete." },
        BadFile{ "cut in the module name", worked_example_file().substr(0, 30),
                 "The address library " + LibraryPath + " ends before its header is complete." },
        BadFile{ "cut before the count", worked_example_file().substr(0, 40),
                 "The address library " + LibraryPath + " ends before its header is complete." },
        BadFile{ "entries missing", with_header(Game, 8, 6, worked_example_entries()),
                 "The address library " + LibraryPath + " ends before its last entry: 4 of its 6 entries are complete." },
        BadFile{ "cut in an entry", with_header(Game, 8, 4, worked_example_entries().substr(0, 19)),
                 "The address library " + LibraryPath + " ends before its last entry: 3 of its 4 entries are complete." },
        // 71 bytes that ask for 32 GiB of table: found out before any is asked for.
        BadFile{ "damaged count", with_header(Game, 8, 0x7FFFFFFF, worked_example_entries() + "\x21\x20\x21\x20\x21\x20"),
                 "The address library " + LibraryPath + " ends before its last entry: 7 of its 2147483647 entries are complete." },
        BadFile{ "count one above the bytes", with_header(Game, 8, 6, std::string(5, '\x11')),
                 "The address library " + LibraryPath + " ends before its last entry: 5 of its 6 entries are complete." },
        BadFile{ "scaled with pointer size 0", with_header(Game, 0, 4, worked_example_entries()),
                 "The address library " + LibraryPath + " scales the offset of entry 3 by a pointer size of 0." },
        BadFile{ "negative module-name length", header_with_name_length(-8),
                 "The address library " + LibraryPath + " gives a negative module-name length: -8" },
        BadFile{ "negative address count", with_header(Game, 8, -1, worked_example_entries()),
                 "The address library " + LibraryPath + " gives a negative address count: -1" },
        // Windows makes no shared section of 0 bytes: the file must be named, not the mapping.
        BadFile{ "no entries", with_header(Game, 8, 0, ""),
                 "The address library " + LibraryPath + " holds no addresses: its header counts 0 entries. Install "
                 "the address library for this game version again." }),
        test::CaseName{});

    const std::string MissingLibrary =
        "Failed to locate an appropriate address library with the path: " + LibraryPath +
        "\nThis means you are missing the address library for this specific version of the game. Please continue "
        "to the mod page for address library to download an appropriate version. If one is not available, then it "
        "is likely that address library has not yet added support for this version of the game.";

    // Removing a file that is not there is no error, so this works whatever the fixture has set
    // up.
    TEST_F(LibraryFile, EndsInTheMissingLibraryReportWithoutAFile)
    {
        std::filesystem::remove(test::library_file());
        EXPECT_FATAL_REPORT((void)REL::AddressLibrary::get(), MissingLibrary);
    }

    // The path exists here but cannot be read as a file, so a loader that only tested for
    // existence would go wrong. The file goes first because a folder cannot be created over it.
    TEST_F(LibraryFile, EndsInTheMissingLibraryReportForAFolderOfThatName)
    {
        std::filesystem::remove(test::library_file());
        std::filesystem::create_directory(test::library_file());
        EXPECT_FATAL_REPORT((void)REL::AddressLibrary::get(), MissingLibrary);
    }

    TEST_F(LibraryFile, LoadsAnyLibraryIntoAnyNamedTable)
    {
        // The loader itself, as the benchmark drives it: no game version
        // from the module, no fixed name.
        install(with_header({ 1, 5, 97, 0 }, 8, 4, worked_example_entries()));
        // The process ID keeps two runs of the tests at the same time from sharing one table.
        const std::wstring name = L"BrindlewickLoaderTest-" + std::to_wstring(::GetCurrentProcessId());
        const auto loaded = REL::details::load_table(test::library_file().wstring(), { 1, 5, 97, 0 }, name);
        EXPECT_EQ(std::vector<IdOffsetPair>(loaded.table.begin(), loaded.table.end()), SortedExample);
        // Opened while "loaded" is still in scope, as the name lasts only as long as something
        // holds the mapping.
        HANDLE mapping = ::OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str());
        EXPECT_NE(mapping, nullptr);
        ::CloseHandle(mapping);
    }

    // Another process of the session loads the same library while this one
    // looks IDs up in the shared table: a second game starting, or a tool.
    // Its load must never make a lookup here miss or see another offset.
    TEST_F(LibraryFile, ASecondLoadNeverDisturbsTheLookupsOfTheFirst)
    {
        // Out of order in the file, so a rewrite in place would show.
        const auto entries = scattered_entries(20000);
        install(test::encode_address_library(Game, entries));
        const std::wstring path = test::library_file().wstring();
        const std::wstring name = L"BrindlewickConcurrentLoads-" + std::to_wstring(::GetCurrentProcessId());
        // Loaded before the thread starts, so every load in the thread meets a table that is
        // complete and in use.
        const auto first = REL::details::load_table(path, Game, name);

        // Both variables are shared by the two threads without a lock, hence atomic.
        std::atomic<bool> loading{ true };
        std::atomic<int> loads{ 0 };
        std::thread second{ [&] {
            for (int i = 0; i < 40; ++i) {
                (void)REL::details::load_table(path, Game, name);
                ++loads;
            }
            // Set after the last load, so that the lookups continue through all forty.
            loading = false;
        } };

        std::size_t lookups = 0;
        std::size_t misses = 0;
        const std::span<const IdOffsetPair> table = first.table;
        while (loading) {
            // The step of 97 spreads 207 lookups over the 20000 entries in each pass, which keeps
            // passes short and lets many fall within a load.
            for (std::size_t i = 0; i < entries.size(); i += 97) {
                const auto& [id, offset] = entries[i];
                // A binary search relies on the order of the whole table, so a slot that is out of
                // place for a moment can spoil the lookup of another ID.
                const auto found = std::lower_bound(table.begin(), table.end(), id,
                                                    [](const IdOffsetPair& e, std::uint64_t wanted) { return e.id < wanted; });
                ++lookups;
                // The end is tested first, since there is no element to read there. An ID found
                // with another offset counts as a miss too.
                if (found == table.end() || found->id != id || found->offset != offset) {
                    ++misses;
                }
            }
        }
        // The thread uses locals of this test by reference and must have ended before they go.
        second.join();
        EXPECT_EQ(loads, 40);
        // Guards against an empty success: had the thread finished before the first pass, there
        // would be no misses because there were no lookups.
        EXPECT_GT(lookups, 0u);
        EXPECT_EQ(misses, 0u) << "of " << lookups << " lookups";
    }
}

namespace
{
    using REL::IdOffsetPair;

    constexpr REL::GameVersion Version{ 1, 6, 353, 0 };
    // 1000 pairs of 16 bytes are 16000 bytes: three full pages of 4096 and 3712 bytes of a fourth.
    // The page tests below depend on the last one being only partly filled.
    constexpr std::size_t Entries = 1000;  // four pages of table

    // The orders a file can list its entries in, each needing another way
    // of sorting on the load.
    struct FileOrder
    {
        const char* name;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> entries;
    };

    void PrintTo(const FileOrder& order, std::ostream* out)
    {
        *out << order.name;
    }

    // IDs run from 10 to 3007 in steps of 3. Offsets rise along with them, so the other orders can
    // be made by moving or changing single entries.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ascending_pairs()
    {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> entries;
        for (std::uint64_t i = 0; i < Entries; ++i) {
            entries.emplace_back(10 + 3 * i, 0x1000 + 8 * i);
        }
        return entries;
    }

    // An ID again `distance` places after its first copy, at the sorting
    // window's edge: there the window has just passed the first copy on, or
    // holds it still. The second copy holds the lower offset, so only a
    // sorted table puts it first, and a lookup of the ID finds it.
    FileOrder repeated_at_the_window(std::size_t distance)
    {
        auto entries = ascending_pairs();
        entries[100 + distance] = { entries[100].first, 0x10 };
        return { distance < REL::details::SortWindowSize ? "repeated just in the window" : "repeated just past the window",
                 entries };
    }

    std::vector<FileOrder> file_orders()
    {
        auto nearby = ascending_pairs();
        for (std::size_t i = 0; i + 8 < nearby.size(); i += 97) {
            std::swap(nearby[i], nearby[i + 5]);
        }
        // The first entry 700 places late: further than any window reaches.
        auto distant = ascending_pairs();
        std::rotate(distant.begin(), distant.begin() + 1, distant.begin() + 701);
        auto repeated = ascending_pairs();
        repeated[500].first = repeated[499].first;
        return { { "ascending", ascending_pairs() }, { "nearby", nearby }, { "far", distant }, { "repeated", repeated },
                 repeated_at_the_window(REL::details::SortWindowSize - 1),
                 repeated_at_the_window(REL::details::SortWindowSize) };
    }

    // Equal IDs are ordered by offset. Without that rule std::sort could leave the two entries of
    // the "repeated" order either way round, and the comparison with the loader's table would
    // depend on chance.
    std::vector<IdOffsetPair> sorted_table(const FileOrder& order)
    {
        std::vector<IdOffsetPair> table;
        for (const auto& [id, offset] : order.entries) {
            table.push_back({ id, offset });
        }
        std::sort(table.begin(), table.end(),
                  [](auto& a, auto& b) { return a.id != b.id ? a.id < b.id : a.offset < b.offset; });
        return table;
    }

    // Each call overwrites the same file in the working directory, so a path returned earlier then
    // leads to the newest order.
    std::wstring write_library(const FileOrder& order)
    {
        const std::filesystem::path file = std::filesystem::absolute("order-test-versionlib.bin");
        test::write_file(file, test::encode_address_library(Version, order.entries));
        return file.wstring();
    }

    class NewTable : public ::testing::TestWithParam<FileOrder>
    {
    protected:
        test::GameStandIn game{ {} };
    };

    // The first loader of the session, decoding straight into the table it
    // creates wherever the file's order allows.
    TEST_P(NewTable, HoldsTheSortedEntries)
    {
        const auto sorted = sorted_table(GetParam());
        const std::wstring name = L"BrindlewickNewTable-" + std::to_wstring(::GetCurrentProcessId());
        const auto loaded = REL::details::load_table(write_library(GetParam()), Version, name);
        EXPECT_EQ(std::vector<IdOffsetPair>(loaded.table.begin(), loaded.table.end()), sorted);
    }

    INSTANTIATE_TEST_SUITE_P(Orders, NewTable, ::testing::ValuesIn(file_orders()), test::CaseName{});

    // What another loader may have left in the shared table when this one
    // opens it: it may be loading right now, or have stopped half way.
    struct LeftBehind
    {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing; what they
        // need comes in as arguments.
        void (*make)(std::span<IdOffsetPair> table, const std::vector<IdOffsetPair>& sorted,
                     const FileOrder& order);
    };

    void PrintTo(const LeftBehind& state, std::ostream* out)
    {
        *out << state.name;
    }

    // A new mapping starts out zeroed, so the first state has nothing to do. The last one changes
    // slot 777, at byte 12432 and so in the fourth page, where a check that stopped after the
    // earlier pages would miss it.
    const LeftBehind States[] = {
        { "zeros", [](auto, auto&, auto&) {} },
        { "first half written",
          [](auto table, auto& sorted, auto&) { std::copy_n(sorted.begin(), sorted.size() / 2, table.begin()); } },
        { "entries in file order, not sorted yet",
          [](auto table, auto&, auto& order) {
              for (std::size_t i = 0; i < order.entries.size(); ++i) {
                  table[i] = { order.entries[i].first, order.entries[i].second };
              }
          } },
        { "one slot wrong",
          [](auto table, auto& sorted, auto&) {
              std::copy(sorted.begin(), sorted.end(), table.begin());
              table[777].offset ^= 0x10;
          } },
    };

    class SecondLoader : public ::testing::TestWithParam<std::tuple<FileOrder, LeftBehind>>
    {
    protected:
        test::GameStandIn game{ {} };
    };

    // A second process that opens a table someone else is still writing, or
    // left half written, trusts what it finds only once it has made the
    // whole table right itself.
    TEST_P(SecondLoader, FindsTheWholeSortedTableWhateverTheFirstLeftInIt)
    {
        const auto& [order, state] = GetParam();
        const auto sorted = sorted_table(order);
        const std::wstring name = L"BrindlewickSecondLoader-" + std::to_wstring(::GetCurrentProcessId());
        // Exactly the size of the table, so the loader has no spare room in the block.
        const std::size_t size = sorted.size() * sizeof(IdOffsetPair);
        HANDLE mapping = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                              static_cast<DWORD>(size), name.c_str());
        ASSERT_NE(mapping, nullptr);
        auto* view = static_cast<IdOffsetPair*>(::MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, size));
        ASSERT_NE(view, nullptr);
        state.make({ view, sorted.size() }, sorted, order);

        const auto loaded = REL::details::load_table(write_library(order), Version, name);
        EXPECT_EQ(std::vector<IdOffsetPair>(loaded.table.begin(), loaded.table.end()), sorted);
        // The first process must see the repaired table as well, through the view it already had.
        EXPECT_EQ(std::vector<IdOffsetPair>(view, view + sorted.size()), sorted);
        ::UnmapViewOfFile(view);
        ::CloseHandle(mapping);
    }

    // Four orders with four states make sixteen cases. GoogleTest accepts only letters, digits and
    // underscores in a case name, while the state names hold spaces and a comma, so the joined
    // text goes through case_name_from.
    INSTANTIATE_TEST_SUITE_P(States, SecondLoader,
                             ::testing::Combine(::testing::ValuesIn(file_orders()), ::testing::ValuesIn(States)),
                             [](const auto& each) {
                                 return test::case_name_from(std::string(std::get<0>(each.param).name) + " " +
                                                             std::get<1>(each.param).name);
                             });

    // Pages that fault on any write: a loader that writes a page of the
    // shared table that is right already (even with the same bytes, or to
    // sort it in place) crashes the test instead of passing unseen.
    class ReadOnlyPages
    {
    public:
        // The table is copied in while the pages are still writable; locking is a separate step,
        // so a test can damage the contents in between. VirtualAlloc returns memory that starts on
        // a page boundary, which the arithmetic below relies on.
        explicit ReadOnlyPages(const std::vector<IdOffsetPair>& table) : _bytes(table.size() * sizeof(IdOffsetPair))
        {
            _memory = ::VirtualAlloc(nullptr, _bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
            std::memcpy(_memory, table.data(), _bytes);
        }
        // MEM_RELEASE frees the whole reservation and requires a size of 0.
        ~ReadOnlyPages() { ::VirtualFree(_memory, 0, MEM_RELEASE); }

        // All but the last `writable` bytes, rounded down to whole pages.
        void protect_all_but(std::size_t writable)
        {
            // VirtualProtect fails without a place for the old protection, even if nobody reads
            // it.
            DWORD old = 0;
            // Protection covers whole pages, so a partly included page would be locked entirely.
            // With 16000 bytes and 3712 writable, 12288 bytes are locked: three pages.
            const std::size_t locked = (_bytes - writable) / 4096 * 4096;
            ASSERT_TRUE(::VirtualProtect(_memory, locked, PAGE_READONLY, &old));
        }

        std::span<IdOffsetPair> table() { return { static_cast<IdOffsetPair*>(_memory), _bytes / sizeof(IdOffsetPair) }; }

    private:
        std::size_t _bytes;
        void* _memory{ nullptr };
    };

    class RightTable : public ::testing::TestWithParam<FileOrder>
    {
    protected:
        test::GameStandIn game{ {} };
    };

    // The memory holds the right table beforehand, so the comparison at the end would pass even
    // after a needless rewrite. It is the locked pages that turn such a write into a crash.
    TEST_P(RightTable, IsNeverWritten)
    {
        const auto sorted = sorted_table(GetParam());
        const std::wstring path = write_library(GetParam());
        ReadOnlyPages pages(sorted);
        pages.protect_all_but(0);
        REL::details::fill_table(pages.table(), REL::details::read_library_bytes(path, Version), false, path);
        EXPECT_EQ(std::vector<IdOffsetPair>(pages.table().begin(), pages.table().end()), sorted);
    }

    TEST_P(RightTable, HasOnlyItsWrongPagesWritten)
    {
        // The last page as a loader that stopped before it left it: zeros.
        const auto sorted = sorted_table(GetParam());
        const std::wstring path = write_library(GetParam());
        ReadOnlyPages pages(sorted);
        // 16000 % 4096 = 3712 bytes, or 232 entries. A table of whole pages, such as 1024 entries,
        // would give 0 here and leave nothing to repair.
        const std::size_t lastPage = sorted.size() * sizeof(IdOffsetPair) % 4096;
        // Zeroes the entries from 768 on, which is exactly where the fourth page begins.
        std::memset(pages.table().data() + sorted.size() - lastPage / sizeof(IdOffsetPair), 0, lastPage);
        // The three right pages are locked and the zeroed one stays writable, so the repair
        // succeeds only if it keeps to that page.
        pages.protect_all_but(lastPage);
        REL::details::fill_table(pages.table(), REL::details::read_library_bytes(path, Version), false, path);
        EXPECT_EQ(std::vector<IdOffsetPair>(pages.table().begin(), pages.table().end()), sorted);
    }

    // Each file order runs through both tests, as the loader must compare before writing whichever
    // way it sorts.
    INSTANTIATE_TEST_SUITE_P(Orders, RightTable, ::testing::ValuesIn(file_orders()), test::CaseName{});
}
