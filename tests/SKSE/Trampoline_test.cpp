/*
 * Checks where a trampoline's block is placed, how room in it is handed out, and which bytes end
 * up in the stubs and at the branch sources. The cases go from the plain arithmetic of
 * reach_window, through blocks the trampoline creates or adopts, to branches that are compared
 * byte by byte or run, and end with the default trampoline and the host's pool. NearMemory,
 * Reservation and FilledAddressSpace lay out memory so that distances are known, and stub_bytes
 * and branch_bytes spell out the expected code. A trampoline needs its block before room is asked
 * of it.
 */
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <xbyak/xbyak.h>

#include "REL/Module.h"
#include "SKSE/API.h"
#include "SKSE/LogSetup.h"
#include "SKSE/Trampoline.h"
#include "WinAPI.h"
#include "support/CaseNames.h"
#include "support/CodeWriteWatch.h"
#include "support/FailingMemoryQuery.h"
#include "support/GameStandIn.h"
#include "support/HostStandIn.h"
#include "support/TestSupport.h"

namespace
{
    using ::testing::ElementsAre;
    using ::testing::HasSubstr;

    // 2 GiB, how far a signed 32-bit displacement leads backward; forward the limit is one byte
    // less, 0x7FFFFFFF.
    constexpr std::uintptr_t Reach = 0x80000000;
    // Windows places allocations on 64 KiB boundaries, so blocks, gaps and windows are all counted
    // in this unit.
    constexpr std::size_t Granule = 0x10000;

    std::uintptr_t address_of(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

    // 64 KiB of our own, executable and writable: a block at its start and
    // "game code" further in are within reach of each other.
    class NearMemory
    {
    public:
        // With a null address Windows picks the place. One granule is enough: the tests put a
        // block at or near offset 0 and their sources at offsets up to 0x3000, well within 2 GiB
        // of each other.
        NearMemory() :
            _base(static_cast<std::uint8_t*>(WinAPI::VirtualAlloc(nullptr, Granule, WinAPI::MemCommit | WinAPI::MemReserve,
                                                                  WinAPI::PageExecuteReadWrite)))
        {}
        // MemRelease wants the base address and a size of 0, and gives back the whole reservation.
        ~NearMemory() { WinAPI::VirtualFree(_base, 0, WinAPI::MemRelease); }
        // A copy would free the same memory a second time.
        NearMemory(const NearMemory&) = delete;
        NearMemory& operator=(const NearMemory&) = delete;

        [[nodiscard]] std::uint8_t* at(std::size_t offset) const { return _base + offset; }
        [[nodiscard]] std::uintptr_t address(std::size_t offset) const { return address_of(_base + offset); }

    private:
        std::uint8_t* _base;
    };

    // Tells whether Windows holds the page as free, reserved or committed. If the query fails, the
    // failure is recorded and the zeroed info gives 0, which is none of the three.
    WinAPI::DWORD state_of(const void* address)
    {
        WinAPI::MemoryBasicInformation info{};
        EXPECT_NE(WinAPI::VirtualQuery(address, &info, sizeof info), 0u);
        return info.State;
    }

    // Copies the bytes out, so that a result taken before a change can be compared afterwards. The
    // whole range must be readable.
    std::vector<std::uint8_t> bytes_at(std::uintptr_t address, std::size_t count)
    {
        const auto* p = reinterpret_cast<const std::uint8_t*>(address);
        return { p, p + count };
    }

    std::vector<std::uint8_t> little_endian(std::uint64_t value, std::size_t count)
    {
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; i < count; ++i) {
            // Lowest byte first: 0x1234 with a count of 2 gives 34 12. The count may not pass 8,
            // since shifting a 64-bit value by 64 is undefined.
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
        return bytes;
    }

    // FF 25 00 00 00 00 and the destination.
    std::vector<std::uint8_t> stub_bytes(std::uintptr_t destination)
    {
        // The jump reads its destination from memory, at a displacement counted from the next
        // instruction. With a displacement of 0 that is the eight bytes right behind these six,
        // which makes a stub 14 bytes long.
        std::vector<std::uint8_t> bytes{ 0xFF, 0x25, 0, 0, 0, 0 };
        const auto address = little_endian(destination, 8);
        bytes.insert(bytes.end(), address.begin(), address.end());
        return bytes;
    }

    // The displacement counts from the end of the 5-byte instruction. A negative one goes through
    // uint32_t to its two's complement: -0x2005 becomes 0xFFFFDFFB and is stored as FB DF FF FF.
    std::vector<std::uint8_t> branch_bytes(std::uint8_t opcode, std::int32_t displacement)
    {
        std::vector<std::uint8_t> bytes{ opcode };
        const auto value = little_endian(static_cast<std::uint32_t>(displacement), 4);
        bytes.insert(bytes.end(), value.begin(), value.end());
        return bytes;
    }

    // The messages of the log's debug lines, with the usage lines shown.
    class UsageLog
    {
    public:
        // Has to be built before the trampoline gets its block, because the first usage line is
        // written then. The debug level is needed too: at the log's usual level these lines stay
        // out.
        UsageLog() : _file(test::case_file("trampoline.log"))
        {
            test::log_to_file(_file);
            SKSE::log::details::set_level(SKSE::log::level::debug);
        }

        [[nodiscard]] std::vector<std::string> debug_messages() const
        {
            // Lines still in the logger's buffer would otherwise be missing from the file read
            // next.
            SKSE::log::details::flush();
            std::vector<std::string> messages;
            for (const auto& line : test::read_lines(_file)) {
                if (const auto at = line.find("[debug] "); at != std::string::npos) {
                    // The marker with its trailing space is 8 characters long, so the message
                    // starts 8 past it and whatever the line holds before that is dropped.
                    messages.push_back(line.substr(at + 8));
                }
            }
            return messages;
        }

        // The file as it stands, for tests that look for an error line or for the source position
        // in front of a message.
        [[nodiscard]] std::string text() const
        {
            SKSE::log::details::flush();
            return test::read_file(_file);
        }

    private:
        std::filesystem::path _file;
    };

    // Somewhere real to branch to; its 42 shows that the branch arrived.
    [[gnu::noinline]] int answer() { return 42; }

    // ---- the window a new block is searched in ----

    struct WindowCase
    {
        std::uintptr_t begin;  // of the code that must reach the block
        std::uintptr_t end;
        // The expected window. A block has to lie wholly between lower and upper, not just begin
        // there.
        std::uintptr_t lower;
        std::uintptr_t upper;
    };

    void PrintTo(const WindowCase& c, std::ostream* out)
    {
        *out << "code 0x" << std::hex << c.begin << " to 0x" << c.end << std::dec;
    }

    class ReachWindow : public ::testing::TestWithParam<WindowCase>
    {};

    TEST_P(ReachWindow, LiesWithin2GiBOfEveryByteOfTheCodeOnGranuleBoundaries)
    {
        // lower is end less 2 GiB rounded up, upper is begin plus 2 GiB rounded down. For
        // 0x141234567 that is 0xC1234567, up to 0xC1240000, and 0x1C1234567, down to 0x1C1230000.
        // Near the ends of the address range the results stop at 0 and at the highest address.
        // Code 4 GiB long makes lower and upper equal: an empty window.
        const auto window = SKSE::details::reach_window({ GetParam().begin, GetParam().end }, Granule);
        EXPECT_EQ(window.lower, GetParam().lower);
        EXPECT_EQ(window.upper, GetParam().upper);
    }

    // A single anchor, then code of some length: the window runs from 2 GiB
    // below its end to 2 GiB above its start.
    INSTANTIATE_TEST_SUITE_P(
        Table, ReachWindow,
        ::testing::Values(WindowCase{ 0, 0, 0, 0x80000000 },
                          WindowCase{ 0x7FFFFFFF, 0x7FFFFFFF, 0, 0xFFFF0000 },
                          WindowCase{ 0x80000000, 0x80000000, 0, 0x100000000 },
                          WindowCase{ 0x80000001, 0x80000001, 0x10000, 0x100000000 },
                          WindowCase{ 0x141234567, 0x141234567, 0xC1240000, 0x1C1230000 },
                          WindowCase{ 0xFFFFFFFF7FFFFFFE, 0xFFFFFFFF7FFFFFFE, 0xFFFFFFFF00000000, 0xFFFFFFFFFFFF0000 },
                          WindowCase{ 0xFFFFFFFF7FFFFFFF, 0xFFFFFFFF7FFFFFFF, 0xFFFFFFFF00000000, ~std::uintptr_t{ 0 } },
                          WindowCase{ ~std::uintptr_t{ 0 }, ~std::uintptr_t{ 0 }, 0xFFFFFFFF80000000, ~std::uintptr_t{ 0 } },
                          WindowCase{ 0x140001000, 0x142345678, 0xC2350000, 0x1C0000000 },
                          WindowCase{ 0x7FFF0000, 0x80010000, 0x10000, 0xFFFF0000 },
                          WindowCase{ 0x100000000, 0x200000000, 0x180000000, 0x180000000 }),
        test::CaseName{});

    // ---- blocks of its own ----

    struct Anchor
    {
        const char* name;
        std::uintptr_t address;  // 0: all of the game's code
    };
    void PrintTo(const Anchor& anchor, std::ostream* out) { *out << anchor.name; }

    class CreatedBlock : public ::testing::TestWithParam<Anchor>
    {};

    TEST_P(CreatedBlock, LiesWithinReachOfItsAnchorAndReadsBreakpoints)
    {
        // Set before the module is asked for and kept to the end of the test, so the test
        // program's own name stands in the variable both here and while create runs.
        const test::ScopedEnvironment runtime{ L"SKSE_RUNTIME", test::executable_name() };
        const auto code = REL::GameModule::get().segment(REL::SegmentKind::text_exec);
        // Without an anchor, every byte of the game's code must reach the block.
        const std::uintptr_t first = GetParam().address != 0 ? GetParam().address : code.address;
        // The last byte itself, not one past it, since that byte has to be within reach too.
        const std::uintptr_t last = GetParam().address != 0 ? GetParam().address : code.address + code.size - 1;

        SKSE::Trampoline trampoline{ "Test" };
        trampoline.create(4096, GetParam().address);

        const auto block = address_of(trampoline.block());
        ASSERT_NE(block, 0u);
        EXPECT_EQ(block % Granule, 0u);
        // Written as a sum because taking Reach from the low anchor 0x20000000 would wrap below 0.
        EXPECT_GE(block + Reach, last);
        // The far end of the block counts here, so that its last stub can be reached as well as
        // its first.
        EXPECT_LE(block + 4096, first + Reach);
        EXPECT_EQ(trampoline.capacity(), 4096u);
        EXPECT_EQ(trampoline.used(), 0u);
        // Unused room holds int3, so code that strays into it stops at once.
        EXPECT_EQ(bytes_at(block, 4096), std::vector<std::uint8_t>(4096, 0xCC));
    }

    // The game's code, the program's own base, and an anchor low
    // enough that the search starts at address 0.
    INSTANTIATE_TEST_SUITE_P(Anchors, CreatedBlock,
                             ::testing::Values(Anchor{ "the game's code", 0 },
                                               Anchor{ "program base", test::GameStandIn::base() },
                                               Anchor{ "low enough to search from 0", 0x20000000 }),
                             test::CaseName{});

    TEST(CreatedBlockRelease, FreesTheBlockAndForgetsItsStubs)
    {
        const NearMemory code;
        SKSE::Trampoline trampoline{ "Test" };
        trampoline.create(64, code.address(0));
        // Kept aside because block() returns null after the release.
        void* block = trampoline.block();
        // One stub is made first, so that used() and stub_count() have something to fall back
        // from.
        EXPECT_TRUE(trampoline.write_5branch(code.address(0x100), 0x1234, 0xE9).written);

        trampoline.release_block();

        // MemFree shows that the address range itself was given back; a mere decommit would leave
        // it reserved.
        EXPECT_EQ(state_of(block), WinAPI::MemFree);
        EXPECT_EQ(trampoline.block(), nullptr);
        EXPECT_EQ(trampoline.capacity(), 0u);
        EXPECT_EQ(trampoline.used(), 0u);
        EXPECT_EQ(trampoline.stub_count(), 0u);
    }

    TEST(CreatedBlockFailure, ZeroSizeIsReported)
    {
        SKSE::Trampoline trampoline{ "Test" };
        // The anchor is an ordinary address, so it is the size alone that is refused.
        EXPECT_FATAL_REPORT(trampoline.create(0, 0x140000000), "cannot create a trampoline with a zero size");
    }

    TEST(CreatedBlockFailure, AnAddressRangeThatCannotBeQueriedEndsInTheReport)
    {
        // Above the top of user space every query fails.
        SKSE::Trampoline trampoline{ "Test" };
        // The window of this anchor runs from 0xFFFFFFFF00000000 upward, as the ReachWindow table
        // has it, so no part of it is memory that a program could get.
        EXPECT_FATAL_REPORT(trampoline.create(64, 0xFFFFFFFF7FFFFFFF), "failed to create trampoline");
        // The failure comes from Windows itself, so its code is left open as eight hex digits. The
        // pattern ends in the line break and thus asks for a complete line.
        const std::regex line{ R"(src/SKSE/Trampoline\.cpp\(\d+\): \[error\] VirtualQuery failed with code: 0x[0-9A-F]{8}\r\n)" };
        EXPECT_TRUE(std::regex_search(test::fatal_log_file_contents(), line)) << test::fatal_log_file_contents();
    }

    TEST(CreatedBlockQueryFailure, TakesTheRoomFoundBeforeItAndLogsTheFailure)
    {
        const NearMemory code;
        const UsageLog log;
        SKSE::Trampoline trampoline{ "Test" };
        test::FailingMemoryQuery::Region room{};
        std::size_t failures = 0;
        {
            // Every query fails once a free region of four granules has been described.
            const test::FailingMemoryQuery query{ 4 * Granule };
            trampoline.create(64, code.address(0));
            // Copied out while the failing query still exists; it is gone at the end of this
            // scope.
            room = query.free_region();
            failures = query.failures();
        }
        const auto block = address_of(trampoline.block());
        ASSERT_NE(block, 0u);
        EXPECT_GE(failures, 1u) << "the walk ended before a query could fail";
        // The block must come from the one room described before the queries began to fail, and be
        // within reach as well: a failed query ends the search but does not throw away what it had
        // found.
        EXPECT_GE(block, room.begin);
        EXPECT_LE(block + 64, room.end);
        EXPECT_GE(block + Reach, code.address(0));
        EXPECT_LE(block + 64, code.address(0) + Reach);
        // This failure is simulated, so its code is known and can be pinned.
        const std::regex line{ R"(src/SKSE/Trampoline\.cpp\(\d+\): \[error\] VirtualQuery failed with code: 0x00000057\r\n)" };
        EXPECT_TRUE(std::regex_search(log.text(), line)) << log.text();
    }

    // Address space reserved in one piece, with only the granules asked
    // for committed (executable and writable).
    class Reservation
    {
    public:
        // Reserving in one piece fixes the distance between the granules without using memory for
        // what lies between. An offset in the list gets one full granule committed; touching the
        // rest would fault.
        Reservation(std::size_t size, std::initializer_list<std::uintptr_t> committed) :
            _base(address_of(WinAPI::VirtualAlloc(nullptr, size, WinAPI::MemReserve, WinAPI::PageReadWrite)))
        {
            EXPECT_NE(_base, 0u);
            for (const std::uintptr_t offset : committed) {
                EXPECT_NE(WinAPI::VirtualAlloc(reinterpret_cast<void*>(_base + offset), Granule, WinAPI::MemCommit,
                                               WinAPI::PageExecuteReadWrite),
                          nullptr);
            }
        }
        ~Reservation() { WinAPI::VirtualFree(reinterpret_cast<void*>(_base), 0, WinAPI::MemRelease); }
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;

        [[nodiscard]] std::uintptr_t address(std::uintptr_t offset) const noexcept { return _base + offset; }

    private:
        std::uintptr_t _base;
    };

    // Every free granule of [begin, end) reserved, but for the gaps: a
    // search there finds room in the gaps only. Given back when it goes.
    class FilledAddressSpace
    {
    public:
        // Half open: begin belongs to the gap, end does not. Both should lie on granule
        // boundaries, because they become the edges of the reservations beside the gap.
        struct Gap
        {
            std::uintptr_t begin;
            std::uintptr_t end;
        };

        FilledAddressSpace(std::uintptr_t begin, std::uintptr_t end, const std::vector<Gap>& gaps)
        {
            // The gaps are checked before anything is taken. One that is already in use would
            // leave no room where the test expects it.
            for (const Gap& gap : gaps) {
                EXPECT_TRUE(is_free(gap)) << std::hex << gap.begin;
            }
            // Never from address 0, which VirtualAlloc would read as "anywhere".
            for (std::uintptr_t cursor = std::max(begin, std::uintptr_t{ Granule }); cursor < end;) {
                WinAPI::MemoryBasicInformation region{};
                // A query fails once the cursor has passed the addresses a program can use, and
                // the walk is over.
                if (WinAPI::VirtualQuery(reinterpret_cast<const void*>(cursor), &region, sizeof region) == 0) {
                    break;
                }
                const auto base = address_of(region.BaseAddress);
                const std::uintptr_t regionEnd = base + region.RegionSize;
                if (region.State == WinAPI::MemFree) {
                    // A granule that is free in part cannot be reserved whole, so the start is
                    // rounded up and the end down: a free region from 0x12000 to 0x45000 gives
                    // 0x20000 to 0x40000. A region smaller than a granule can come out empty or
                    // reversed, which reserve turns away.
                    reserve_outside_gaps((std::max(base, cursor) + Granule - 1) / Granule * Granule,
                                         std::min(regionEnd, end) / Granule * Granule, gaps);
                }
                cursor = regionEnd;
            }
            // Comes after the walk, when the list of refused granules is complete.
            take_granule_starts();
        }
        ~FilledAddressSpace()
        {
            for (void* piece : _pieces) {
                // Each piece was an allocation of its own, so it is released by its own start
                // address.
                WinAPI::VirtualFree(piece, 0, WinAPI::MemRelease);
            }
        }
        FilledAddressSpace(const FilledAddressSpace&) = delete;
        FilledAddressSpace& operator=(const FilledAddressSpace&) = delete;

    private:
        static bool is_free(const Gap& gap)
        {
            WinAPI::MemoryBasicInformation region{};
            // One query is enough: it describes the run of like pages from gap.begin on, so a gap
            // that is free only in part ends short of gap.end.
            return WinAPI::VirtualQuery(reinterpret_cast<const void*>(gap.begin), &region, sizeof region) != 0 &&
                   region.State == WinAPI::MemFree && address_of(region.BaseAddress) + region.RegionSize >= gap.end;
        }

        // Splits the range at the first gap that overlaps it and goes through both sides again
        // with all the gaps, until no piece overlaps one. Granules 0 to 10 with a gap from 3 to 5
        // end as 0 to 3 and 5 to 10. A gap that hangs over an edge leaves an empty or reversed
        // side, which reserve ignores.
        void reserve_outside_gaps(std::uintptr_t begin, std::uintptr_t end, const std::vector<Gap>& gaps)
        {
            for (const Gap& gap : gaps) {
                // Ranges that merely touch do not count as overlapping, which is what lets the
                // recursion end.
                if (gap.begin < end && begin < gap.end) {
                    reserve_outside_gaps(begin, gap.begin, gaps);
                    reserve_outside_gaps(gap.end, end, gaps);
                    return;
                }
            }
            reserve(begin, end);
        }

        // Wine refuses a reservation that runs into memory it keeps for
        // itself: halves are tried then, down to single granules, and the
        // granules refused are kept for take_granule_starts.
        void reserve(std::uintptr_t begin, std::uintptr_t end)
        {
            if (begin >= end) {
                return;
            }
            if (void* piece = WinAPI::VirtualAlloc(reinterpret_cast<void*>(begin), end - begin, WinAPI::MemReserve,
                                                   WinAPI::PageReadWrite)) {
                _pieces.push_back(piece);
            } else if (end - begin <= Granule) {
                _refused.push_back(begin);
            } else {
                // The middle stays on a granule boundary: three granules are split into one and
                // two. Both parts are shorter than the whole, so the halving comes to an end at
                // single granules.
                const std::uintptr_t middle = begin + (end - begin) / 2 / Granule * Granule;
                reserve(begin, middle);
                reserve(middle, end);
            }
        }

        // Wine's own side maps memory that Windows calls show as free, and a
        // granule that holds some of it cannot be reserved whole. A search
        // could still place a small block at its start, so as much as can be
        // had from its start is taken instead, down to a single page.
        void take_granule_starts()
        {
            for (const std::uintptr_t granule : _refused) {
                // Tries 32, 16, 8 and 4 KiB and stops at the first that succeeds, which is the
                // largest of them to be had from the granule's start.
                for (std::size_t size = Granule / 2; size >= 0x1000; size /= 2) {
                    if (void* piece = WinAPI::VirtualAlloc(reinterpret_cast<void*>(granule), size, WinAPI::MemReserve,
                                                           WinAPI::PageReadWrite)) {
                        _pieces.push_back(piece);
                        break;
                    }
                }
            }
        }

        // What the destructor gives back, whole ranges and parts of granules alike.
        std::vector<void*> _pieces;
        std::vector<std::uintptr_t> _refused;  // granules that could not be had whole
    };

    TEST(CreatedBlockFailure, AWindowWithoutFreeRoomEndsInTheReportNotInABlockOutOfReach)
    {
        // An anchor low enough that the window starts at address 0. With
        // every granule in it taken, only the unusable first 64 KiB look
        // free; offered to VirtualAlloc as address 0, they would give a
        // block anywhere.
        constexpr std::uintptr_t anchor = 0x10000000;
        SKSE::Trampoline trampoline{ "Test" };
        // Filling and searching are one step, so the address space is taken up just while create
        // runs.
        const auto place = [&] {
            // The filling goes four granules past the window's upper edge of 0x90000000, so a
            // search that overshoots the window finds no room there either.
            const FilledAddressSpace filled{ 0, anchor + Reach + 4 * Granule, {} };
            trampoline.create(64, anchor);
        };
        EXPECT_FATAL_REPORT(place(), "failed to create trampoline");
    }

    // Free room left in the window of the game's code, named from its own
    // code's end points: `low` is the window's lower edge (2 GiB below the
    // code's end), `high` its upper edge (2 GiB above the code's start).
    enum class Edge
    {
        low,
        high,
        // The code's start is rounded down and its end up to a granule, so rooms counted outward
        // from them lie clear of the code.
        code_start,
        code_end
    };

    struct Free
    {
        Edge edge;
        // A negative count lies below the edge. The range is half open: from 0 to 2 is two
        // granules.
        std::intptr_t from;  // granules from the edge
        std::intptr_t to;
    };

    struct PlacementCase
    {
        const char* name;
        // The order matters, since chosen is an index into this list.
        std::vector<Free> free;
        std::optional<std::size_t> chosen;  // which room gets the block; none: the report
    };
    void PrintTo(const PlacementCase& row, std::ostream* out) { *out << row.name; }

    class Placement : public ::testing::TestWithParam<PlacementCase>
    {};

    TEST_P(Placement, IsTheFreeRoomNearestTheCodeWhollyWithinReachOfAllOfIt)
    {
        const test::ScopedEnvironment runtime{ L"SKSE_RUNTIME", test::executable_name() };
        const auto code = REL::GameModule::get().segment(REL::SegmentKind::text_exec);
        const std::uintptr_t start = code.address;
        // One past the last byte, which is why the checks below use end - 1.
        const std::uintptr_t end = code.address + code.size;
        // The room beyond the start's reach but within the end's must be
        // there for these cases to mean anything.
        ASSERT_GE(code.size, 4 * Granule);

        const auto at = [&](Edge edge, std::intptr_t granules) {
            // The window's edges are rounded inward, as reach_window does it: the lower one up,
            // the upper one down.
            const std::uintptr_t base = edge == Edge::low        ? (end - Reach + Granule - 1) / Granule * Granule
                                        : edge == Edge::high     ? (start + Reach) / Granule * Granule
                                        : edge == Edge::code_start ? start / Granule * Granule
                                                                   : (end + Granule - 1) / Granule * Granule;
            // The product is signed, and adding it as an unsigned value wraps round to the right
            // address: -1 granule from 0x50000 gives 0x40000.
            return base + static_cast<std::uintptr_t>(granules * static_cast<std::intptr_t>(Granule));
        };
        std::vector<FilledAddressSpace::Gap> gaps;
        for (const Free& room : GetParam().free) {
            gaps.push_back({ at(room.edge, room.from), at(room.edge, room.to) });
        }
        // Everything from below the lower edge to 2 GiB above the code's
        // end (as far as a search from the end alone would go), and beyond.
        const std::uintptr_t fillBegin = at(Edge::low, -4);
        const std::uintptr_t fillEnd = (end + Reach) / Granule * Granule + 4 * Granule;
        // As large as the smallest rooms in the table. A room across an edge therefore has the
        // size for the block, but only one of its two granules within reach.
        constexpr std::size_t size = 2 * Granule;

        SKSE::Trampoline trampoline{ "Test" };
        const auto place = [&] {
            // The block is made while everything but the gaps is taken. It outlives the filling,
            // which releases its own pieces and nothing else.
            const FilledAddressSpace filled{ fillBegin, fillEnd, gaps };
            trampoline.create(size);
        };
        // These rows end here, as they have no chosen index to look up below.
        if (!GetParam().chosen) {
            EXPECT_FATAL_REPORT(place(), "failed to create trampoline");
            return;
        }
        place();
        const auto block = address_of(trampoline.block());
        const auto& gap = gaps[*GetParam().chosen];
        EXPECT_GE(block, gap.begin);
        EXPECT_LE(block + size, gap.end);
        EXPECT_GE(block + Reach, end - 1);
        EXPECT_LE(block + size, start + Reach);
        // As near the code as the room allows.
        EXPECT_EQ(block, block > start ? gap.begin : gap.end - size);
    }

    // The first three rows fail for reach, not for size, and the next two fit to the byte. In the
    // last two both rooms would do and distance decides: 64 granules above the code against nearly
    // 2 GiB below it, then 62 below against 80 above.
    INSTANTIATE_TEST_SUITE_P(
        Table, Placement,
        ::testing::Values(
            PlacementCase{ "room_across_the_upper_edge", { { Edge::high, -1, 1 } }, std::nullopt },
            PlacementCase{ "room_beyond_the_reach_of_the_codes_start", { { Edge::high, 0, 2 } }, std::nullopt },
            PlacementCase{ "room_across_the_lower_edge", { { Edge::low, -1, 1 } }, std::nullopt },
            PlacementCase{ "room_just_inside_the_upper_edge", { { Edge::high, -2, 0 } }, 0 },
            PlacementCase{ "room_just_inside_the_lower_edge", { { Edge::low, 0, 2 } }, 0 },
            PlacementCase{ "nearer_room_above_beats_lower_room_below",
                           { { Edge::low, 0, 2 }, { Edge::code_end, 64, 66 } }, 1 },
            PlacementCase{ "nearer_room_below_beats_room_above",
                           { { Edge::code_start, -66, -62 }, { Edge::code_end, 80, 82 } }, 0 }),
        test::CaseName{});

    // ---- adopted blocks ----

    TEST(AdoptedBlock, IsFilledWithBreakpointsAndGivenBackThroughItsDeallocator)
    {
        std::vector<std::pair<void*, std::size_t>> released;
        // The trampoline has to call this with the block and size it was given. The list is held
        // by reference, so it must outlive the trampoline.
        const auto record = [&released](void* block, std::size_t capacity) { released.emplace_back(block, capacity); };
        const NearMemory memory;
        // Zeroes make both the filling and the place where it ends visible.
        std::memset(memory.at(0), 0x00, 0x200);

        {
            SKSE::Trampoline trampoline{ "Test" };
            trampoline.set_block(memory.at(0), 32, record);
            // One byte more than the block is read: the 33rd must still be 0.
            EXPECT_EQ(bytes_at(memory.address(0), 33), [] {
                std::vector<std::uint8_t> expected(32, 0xCC);
                expected.push_back(0x00);
                return expected;
            }());
            trampoline.set_block(memory.at(0x100), 64, record);
            EXPECT_THAT(released, ElementsAre(std::pair<void*, std::size_t>{ memory.at(0), 32 }));
            // The same memory again, now without a deallocator. The earlier hold on it is still
            // given back first, which makes two releases.
            trampoline.set_block(memory.at(0x100), 64);
            EXPECT_EQ(released.size(), 2u);
        }
        // The last block had no deallocator: leaving scope gives nothing back.
        EXPECT_EQ(released.size(), 2u);
    }

    TEST(AdoptedBlock, NullBlockOffersNoRoom)
    {
        SKSE::Trampoline trampoline{ "Test" };
        // The 64 is not taken over when there is no block behind it, so even one byte is refused
        // below.
        trampoline.set_block(nullptr, 64);
        EXPECT_EQ(trampoline.capacity(), 0u);
        EXPECT_FATAL_REPORT((void)trampoline.do_allocate(1), "Failed to handle allocation request");
    }

    // ---- room ----

    struct RoomCase
    {
        const char* name;
        std::size_t handedOut;  // before the request
        bool stub;              // a new stub, else do_allocate(request)
        // What is asked of do_allocate; a stub takes its own 14 bytes.
        std::size_t request;
        bool granted;
    };
    void PrintTo(const RoomCase& row, std::ostream* out) { *out << row.name; }

    class Room : public ::testing::TestWithParam<RoomCase>
    {};

    TEST_P(Room, IsGrantedUpToTheLastByte)
    {
        const NearMemory memory;
        SKSE::Trampoline trampoline{ "Test" };
        trampoline.set_block(memory.at(0), 64);
        (void)trampoline.do_allocate(GetParam().handedOut);
        const auto request = [&] {
            if (GetParam().stub) {
                // The destination is new to this trampoline, so a stub has to be placed for it.
                EXPECT_TRUE(trampoline.write_5branch(memory.address(0x1000), 0x1234, 0xE8).written);
            } else {
                // Room is handed out from the front and without alignment: after 20 bytes the next
                // piece starts at offset 20.
                EXPECT_EQ(trampoline.do_allocate(GetParam().request), reinterpret_cast<std::byte*>(memory.at(GetParam().handedOut)));
            }
        };
        if (GetParam().granted) {
            request();
            EXPECT_EQ(trampoline.used(), GetParam().handedOut + (GetParam().stub ? 14 : GetParam().request));
        } else {
            EXPECT_FATAL_REPORT(request(), "Failed to handle allocation request");
        }
    }

    // The limits are met from both sides: 50 + 14 is 64 and fits, 51 + 14 is 65 and does not. A
    // request for nothing succeeds even when the block is full.
    INSTANTIATE_TEST_SUITE_P(Table, Room,
                             ::testing::Values(RoomCase{ "stub_with_14_left", 50, true, 14, true },
                                               RoomCase{ "stub_with_13_left", 51, true, 14, false },
                                               RoomCase{ "allocation_of_exactly_what_is_left", 20, false, 44, true },
                                               RoomCase{ "allocation_of_one_more_than_is_left", 20, false, 45, false },
                                               RoomCase{ "allocation_of_nothing_when_full", 64, false, 0, true },
                                               RoomCase{ "allocation_when_full", 64, false, 1, false }),
                             test::CaseName{});

    // ---- branches ----

    TEST(Branch, WritesTheInstructionAndAStubToTheDestination)
    {
        const NearMemory memory;
        SKSE::Trampoline trampoline{ "Test" };
        trampoline.set_block(memory.at(0), 64);
        (void)trampoline.do_allocate(8);
        // Eight different bytes, so that a wrong order or a lost upper half would show. The branch
        // is compared, not run.
        const std::uintptr_t destination = 0x123456789ABCDEF0;

        EXPECT_TRUE(trampoline.write_5branch(memory.address(0x1000), destination, 0xE8).written);

        // The stub is at offset 8 and the instruction ends at 0x1005, so the displacement is
        // -0xFFD, stored as 03 F0 FF FF.
        EXPECT_EQ(bytes_at(memory.address(0x1000), 5), branch_bytes(0xE8, 8 - 0x1005));
        EXPECT_EQ(bytes_at(memory.address(8), 14), stub_bytes(destination));
        EXPECT_EQ(trampoline.used(), 22u);
    }

    TEST(Branch, HasItsStubInPlaceBeforeTheBranchIsWritten)
    {
        // The game may run a branch as soon as it is written: the stub it
        // leads to must already be there when the source becomes writable.
        const NearMemory memory;
        SKSE::Trampoline trampoline{ "Test" };
        trampoline.set_block(memory.at(0), 64);
        std::vector<std::vector<std::uint8_t>> stubWhenUnlocked;
        test::CodeWriteWatch watch;
        watch.before_unlocking([&](const test::CodeWriteWatch::Range& range) {
            // Other ranges the watch may report are passed over. The stub is copied at the moment
            // the source is about to be unlocked, not after the call.
            if (range.address == memory.address(0x1000)) {
                stubWhenUnlocked.push_back(bytes_at(memory.address(0), 14));
            }
        });

        EXPECT_TRUE(trampoline.write_5branch(memory.address(0x1000), 0x5555, 0xE9).written);

        // An empty list would mean that the source was not seen being unlocked, and front() would
        // then be undefined.
        ASSERT_FALSE(stubWhenUnlocked.empty());
        EXPECT_EQ(stubWhenUnlocked.front(), stub_bytes(0x5555));
    }

    TEST(Branch, MadeForTheCallerWritesTheStubButNotTheSource)
    {
        const NearMemory memory;
        // Filled with nops, so that a write to the source would show.
        std::memset(memory.at(0x1000), 0x90, 5);
        SKSE::Trampoline trampoline{ "Test" };
        trampoline.set_block(memory.at(0), 64);
        (void)trampoline.do_allocate(8);

        // The source is passed although it is not written: the displacement holds for that one
        // address, so the caller has to put the bytes there and nowhere else.
        const auto branch = trampoline.make_5branch(memory.address(0x1000), 0x6666, 0xE8);

        EXPECT_EQ(std::vector<std::uint8_t>(branch.begin(), branch.end()), branch_bytes(0xE8, 8 - 0x1005));
        EXPECT_EQ(bytes_at(memory.address(8), 14), stub_bytes(0x6666));
        EXPECT_EQ(bytes_at(memory.address(0x1000), 5), std::vector<std::uint8_t>(5, 0x90));
    }

    struct Branch
    {
        const char* name;
        std::uint8_t opcode;
    };
    void PrintTo(const Branch& branch, std::ostream* out) { *out << branch.name; }

    class ExecutedBranch : public ::testing::TestWithParam<Branch>
    {};

    TEST_P(ExecutedBranch, ReachesItsDestination)
    {
        // "Game code": a 5-byte branch followed by ret.
        const NearMemory memory;
        std::memset(memory.at(0x1000), 0x90, 5);
        *memory.at(0x1005) = 0xC3;
        SKSE::Trampoline trampoline{ "Test" };
        trampoline.set_block(memory.at(0), 64);

        // The stub holds a full 64-bit destination, so it does not matter how far the test's own
        // code is from this memory.
        ASSERT_TRUE(trampoline.write_5branch(memory.address(0x1000), address_of(reinterpret_cast<const void*>(&answer)), GetParam().opcode).written);

        // A call returns from answer to the ret at 0x1005. A jump leaves the test's own return
        // address on the stack, so answer returns straight to the test. Either way 42 arrives.
        EXPECT_EQ(reinterpret_cast<int (*)()>(memory.at(0x1000))(), 42);
    }

    INSTANTIATE_TEST_SUITE_P(CallAndJump, ExecutedBranch, ::testing::Values(Branch{ "call", 0xE8 }, Branch{ "jump", 0xE9 }),
                             test::CaseName{});

    TEST(Branch, SharesOneStubPerDestination)
    {
        const UsageLog log;
        const NearMemory memory;
        SKSE::Trampoline trampoline{ "Test" };
        trampoline.set_block(memory.at(0), 64);

        EXPECT_TRUE(trampoline.write_5branch(memory.address(0x1000), 0xAAAA, 0xE9).written);
        // Another opcode with the same destination: the first stub serves both, since a stub
        // depends on where it leads and not on how it is entered.
        EXPECT_TRUE(trampoline.write_5branch(memory.address(0x2000), 0xAAAA, 0xE8).written);
        EXPECT_EQ(trampoline.used(), 14u);
        // Counted from the instruction's end at 0x2005 back to the stub at offset 0.
        EXPECT_EQ(bytes_at(memory.address(0x2000), 5), branch_bytes(0xE8, -0x2005));
        // One line for the new block and one for the new stub; the branch that shares the stub
        // adds none. 14 of 64 is 21.875 percent, printed as 21.88.
        EXPECT_THAT(log.debug_messages(), ElementsAre("Test => 0B / 64B (00.00%)", "Test => 14B / 64B (21.88%)"));

        EXPECT_TRUE(trampoline.write_5branch(memory.address(0x3000), 0xBBBB, 0xE9).written);
        EXPECT_EQ(trampoline.used(), 28u);
        EXPECT_EQ(trampoline.stub_count(), 2u);
        EXPECT_EQ(bytes_at(memory.address(0x3000), 5), branch_bytes(0xE9, 14 - 0x3005));
        EXPECT_EQ(bytes_at(memory.address(14), 14), stub_bytes(0xBBBB));
    }

    TEST(Branch, SourceThatCannotBeMadeWritableIsTheCallersToKnowAndStillGetsItsStub)
    {
        // The block's granule is committed, the source's only reserved:
        // Windows refuses to re-protect it.
        const Reservation memory{ 2 * Granule, { 0 } };
        SKSE::Trampoline trampoline{ "Test" };
        trampoline.set_block(reinterpret_cast<void*>(memory.address(0)), 64);

        const auto result = trampoline.write_5branch(memory.address(Granule), 0xCCCC, 0xE9);

        // A source that cannot be unlocked comes back as a result with an error code, not as a
        // fatal report, so the caller can decide what follows.
        EXPECT_FALSE(result.written);
        EXPECT_NE(result.error, 0u);
        // The stub goes in before the source is tried, so it is there even though no branch leads
        // to it.
        EXPECT_EQ(bytes_at(memory.address(0), 14), stub_bytes(0xCCCC));
        // Still only reserved: the attempt did not commit the page.
        EXPECT_EQ(state_of(reinterpret_cast<void*>(memory.address(Granule))), WinAPI::MemReserve);
    }

    struct ReachCase
    {
        const char* name;
        // 64 bits wide, to hold the values just outside the 32-bit range.
        std::int64_t displacement;
        bool accepted;
    };
    void PrintTo(const ReachCase& row, std::ostream* out) { *out << row.name; }

    class Displacement : public ::testing::TestWithParam<ReachCase>
    {};

    TEST_P(Displacement, IsAcceptedWithinTheSigned32BitRange)
    {
        // Two granules 2 GiB apart: a forward branch has its stub in the
        // upper one, a backward one in the lower; 0x100 bytes are handed out
        // before the stub.
        const Reservation memory{ Reach + Granule, { 0, Reach } };
        const bool forward = GetParam().displacement > 0;
        const std::uintptr_t block = memory.address(forward ? Reach : 0);
        const std::uintptr_t stub = block + 0x100;
        // Solves displacement = stub - (source + 5) for the source. Forward by 0x7FFFFFFF, the
        // stub is at offset 0x80000100 and the source at 0xFC; backward by 0x80000000, they are at
        // 0x100 and 0x800000FB. Without the 0x100 bytes before the stub, the largest forward case
        // would put its source four bytes before the reservation.
        const std::uintptr_t source = stub - 5 - static_cast<std::uintptr_t>(GetParam().displacement);

        SKSE::Trampoline trampoline{ "Test" };
        trampoline.set_block(reinterpret_cast<void*>(block), 0x1000);
        (void)trampoline.do_allocate(0x100);
        const auto branch = [&] { EXPECT_TRUE(trampoline.write_5branch(source, 0xDDDD, 0xE9).written); };

        if (GetParam().accepted) {
            branch();
            EXPECT_EQ(bytes_at(source, 5), branch_bytes(0xE9, static_cast<std::int32_t>(GetParam().displacement)));
            EXPECT_EQ(bytes_at(stub, 14), stub_bytes(0xDDDD));
        } else {
            EXPECT_FATAL_REPORT(branch(), "displacement is out of range");
        }
    }

    // The LL matters: 0x80000000 alone is an unsigned int, and its negation would be the same
    // positive number again.
    INSTANTIATE_TEST_SUITE_P(
        Table, Displacement,
        ::testing::Values(ReachCase{ "largest_forward", 0x7FFFFFFF, true },
                          ReachCase{ "one_beyond_forward", 0x80000000, false },
                          ReachCase{ "largest_backward", -0x80000000LL, true },
                          ReachCase{ "one_beyond_backward", -0x80000001LL, false }),
        test::CaseName{});

    // ---- generated code ----

    // What a patch hands the trampoline: load an argument, jump on through
    // an address kept after the code, padded to 28 bytes.
    struct Patch : Xbyak::CodeGenerator
    {
        explicit Patch(std::uintptr_t destination)
        {
            Xbyak::Label target;
            mov(rcx, rbx);
            // The address is found relative to rip, so a copy of the code uses its own copy of the
            // address wherever the block lies.
            jmp(ptr[rip + target]);
            // The mov takes 3 bytes, the jmp 6 and the address 8; 11 of padding bring the sum to
            // 28.
            nop(11);
            L(target);
            dq(destination);
        }
    };

    TEST(GeneratedCode, IsCopiedIntoTheNextRoom)
    {
        const NearMemory memory;
        SKSE::Trampoline trampoline{ "Test" };
        trampoline.set_block(memory.at(0), 64);
        (void)trampoline.do_allocate(4);
        const Patch patch{ 0x1122334455667788 };
        ASSERT_EQ(patch.getSize(), 28u);

        // The code starts right behind the 4 bytes already handed out, without alignment.
        EXPECT_EQ(trampoline.allocate_code(patch), reinterpret_cast<std::byte*>(memory.at(4)));
        EXPECT_EQ(bytes_at(memory.address(4), 28), bytes_at(address_of(patch.getCode()), 28));
        EXPECT_EQ(trampoline.used(), 32u);
        // The copy ends at offset 32, and the filling behind it is untouched.
        EXPECT_EQ(*memory.at(32), 0xCC);
    }

    TEST(GeneratedCode, ThatDoesNotFitIsReported)
    {
        const NearMemory memory;
        SKSE::Trampoline trampoline{ "Test" };
        // One byte less than the patch needs.
        trampoline.set_block(memory.at(0), 27);
        const Patch patch{ 0 };
        EXPECT_FATAL_REPORT((void)trampoline.allocate_code(patch), "Failed to handle allocation request");
    }

    TEST(UsageLines, FollowTheStartUpSequence)
    {
        // 64 bytes, the drop path's code and stub, then the store path's stub.
        const UsageLog log;
        const NearMemory memory;
        // This trampoline is shared by its callers and outlives the test's own objects, unlike the
        // local ones elsewhere.
        auto& trampoline = SKSE::DefaultTrampoline();
        trampoline.set_block(memory.at(0), 64);
        (void)trampoline.allocate_code(Patch{ 0 });
        // The destination is the code just copied into the block. It is close enough for a direct
        // branch, yet gets a stub like any other: 28 + 14 is 42.
        EXPECT_TRUE(trampoline.write_5branch(memory.address(0x1000), memory.address(0), 0xE9).written);
        EXPECT_TRUE(trampoline.write_5branch(memory.address(0x2000), 0x1234, 0xE8).written);

        // 42 of 64 is exactly 65.625 percent, a tie that is printed as the even neighbour, 65.62.
        EXPECT_THAT(log.debug_messages(), ElementsAre("Default Trampoline => 0B / 64B (00.00%)",
                                                      "Default Trampoline => 28B / 64B (43.75%)",
                                                      "Default Trampoline => 42B / 64B (65.62%)",
                                                      "Default Trampoline => 56B / 64B (87.50%)"));
        EXPECT_TRUE(std::regex_search(log.text(), std::regex{ R"(src/SKSE/Trampoline\.cpp\(\d+\): \[debug\] Default)" }));
        // The block has to be let go before memory frees it, or the default trampoline would still
        // point there.
        trampoline.release_block();
    }

    TEST(UsageLines, StayOutOfTheLogAtItsUsualLevel)
    {
        const auto file = test::case_file("quiet.log");
        // No set_level follows, unlike in UsageLog: this is the level that log_to_file leaves.
        test::log_to_file(file);
        const NearMemory memory;
        SKSE::Trampoline trampoline{ "Test" };
        trampoline.set_block(memory.at(0), 64);
        SKSE::log::details::flush();
        EXPECT_EQ(test::read_file(file), "");
    }

    // ---- reservation for the default trampoline ----

    enum class Host
    {
        none,         // Init never ran
        pool,         // offers the branch pool
        no_pool,      // withholds interface 7
        refusing_pool // interface 7 answers null
    };

    struct ReserveCase
    {
        const char* name;
        Host host;
        bool tryHostPool;
        bool asksHost;
        // A host that is asked and answers null has asksHost set and this one not.
        bool fromPool;
    };
    void PrintTo(const ReserveCase& row, std::ostream* out) { *out << row.name; }

    class Reserve : public ::testing::TestWithParam<ReserveCase>
    {};

    TEST_P(Reserve, TakesTheHostsPoolFirstOrABlockOfItsOwn)
    {
        const test::GameStandIn game{ { { 1, test::GameStandIn::base() } } };
        test::HostStandIn host;
        if (GetParam().host == Host::no_pool) {
            host.withhold(SKSE::kBranchPool);
        } else if (GetParam().host == Host::refusing_pool) {
            host.refuse_pool();
        }
        if (GetParam().host != Host::none) {
            SKSE::Init(host.load_interface());
        }
        // Init's own calls are counted off, so that asked holds just what ReserveTrampoline
        // causes.
        const auto before = host.calls().size();

        SKSE::ReserveTrampoline(64, GetParam().tryHostPool);

        const std::vector<std::string> asked(host.calls().begin() + static_cast<std::ptrdiff_t>(before), host.calls().end());
        // The last number in the record is the size requested.
        EXPECT_EQ(asked, GetParam().asksHost ? std::vector<std::string>{ "branch_pool 7 64" } : std::vector<std::string>{});
        auto& trampoline = SKSE::DefaultTrampoline();
        void* block = trampoline.block();
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block == host.pool(), GetParam().fromPool);
        EXPECT_EQ(trampoline.capacity(), 64u);
        EXPECT_EQ(bytes_at(address_of(block), 64), std::vector<std::uint8_t>(64, 0xCC));

        // A block of its own goes back to Windows; the host's stays the host's.
        trampoline.release_block();
        // Read through the saved pointer, as the trampoline no longer knows the block.
        EXPECT_EQ(state_of(block), GetParam().fromPool ? WinAPI::MemCommit : WinAPI::MemFree);
    }

    // A pool that is not wanted, not offered or not bound leads to a block of its own without a
    // call. A null answer leads there too, but after one call.
    INSTANTIATE_TEST_SUITE_P(
        Table, Reserve,
        ::testing::Values(ReserveCase{ "host_pool", Host::pool, true, true, true },
                          ReserveCase{ "host_pool_not_wanted", Host::pool, false, false, false },
                          ReserveCase{ "host_pool_answers_null", Host::refusing_pool, true, true, false },
                          ReserveCase{ "host_without_pool", Host::no_pool, true, false, false },
                          ReserveCase{ "host_never_bound", Host::none, true, false, false }),
        test::CaseName{});

    TEST(ReserveZeroSize, AsksTheHostsPoolFirst)
    {
        const test::GameStandIn game{ { { 1, test::GameStandIn::base() } } };
        test::HostStandIn host;
        SKSE::Init(host.load_interface());
        SKSE::ReserveTrampoline(0, true);
        // A size of 0 goes to the host as it is, and with the pool's answer there is no report;
        // the trampoline merely has no room.
        EXPECT_EQ(host.calls().back(), "branch_pool 7 0");
        EXPECT_EQ(SKSE::DefaultTrampoline().capacity(), 0u);
    }

    TEST(ReserveZeroSize, WithoutThePoolIsReported)
    {
        const test::GameStandIn game{ { { 1, test::GameStandIn::base() } } };
        // Init has not run, so there is no pool to ask and the request falls to create, which
        // refuses a size of 0.
        EXPECT_FATAL_REPORT(SKSE::ReserveTrampoline(0, true), "cannot create a trampoline with a zero size");
    }

    TEST(ReserveAgain, ReleasesTheFirstBlockAndLeavesItsSitesAlone)
    {
        // The host's pool lies near the game: it serves as the game's code.
        const test::GameStandIn game{ { { 1, test::GameStandIn::base() } } };
        const test::HostStandIn host;
        const auto source = address_of(host.pool()) + 0x100;
        auto& trampoline = SKSE::DefaultTrampoline();
        SKSE::ReserveTrampoline(64, false);
        void* first = trampoline.block();
        EXPECT_TRUE(trampoline.write_5branch(source, 0xEEEE, 0xE9).written);
        // Taken before the second reservation, to compare with what the source holds after it.
        const auto written = bytes_at(source, 5);

        SKSE::ReserveTrampoline(64, false);

        // The first block's address is free while a second block exists, so the two lie in
        // different places.
        EXPECT_EQ(state_of(first), WinAPI::MemFree);
        EXPECT_NE(trampoline.block(), nullptr);
        EXPECT_EQ(trampoline.stub_count(), 0u);
        EXPECT_EQ(trampoline.used(), 0u);
        // Releasing a block drops its stubs but does not go back to the sources that led to them;
        // those are left to the caller.
        EXPECT_EQ(bytes_at(source, 5), written);
    }
}
