#include <array>
#include <cstdint>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>
#include <xbyak/xbyak.h>

#include "REL/Module.h"
#include "SKSE/API.h"
#include "SKSE/Trampoline.h"
#include "WinAPI.h"
#include "support/CaseNames.h"
#include "support/GameStandIn.h"
#include "support/HostStandIn.h"
#include "support/TestSupport.h"

namespace
{
    using ::testing::ElementsAre;
    using ::testing::HasSubstr;

    constexpr std::uintptr_t Reach = 0x80000000;
    constexpr std::size_t Granule = 0x10000;

    std::uintptr_t address_of(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

    // 64 KiB of our own, executable and writable: a block at its start and
    // "game code" further in are within reach of each other.
    class NearMemory
    {
    public:
        NearMemory() :
            _base(static_cast<std::uint8_t*>(WinAPI::VirtualAlloc(nullptr, Granule, WinAPI::MemCommit | WinAPI::MemReserve,
                                                                  WinAPI::PageExecuteReadWrite)))
        {}
        ~NearMemory() { WinAPI::VirtualFree(_base, 0, WinAPI::MemRelease); }
        NearMemory(const NearMemory&) = delete;
        NearMemory& operator=(const NearMemory&) = delete;

        [[nodiscard]] std::uint8_t* at(std::size_t offset) const { return _base + offset; }
        [[nodiscard]] std::uintptr_t address(std::size_t offset) const { return address_of(_base + offset); }

    private:
        std::uint8_t* _base;
    };

    WinAPI::DWORD state_of(const void* address)
    {
        WinAPI::MemoryBasicInformation info{};
        EXPECT_NE(WinAPI::VirtualQuery(address, &info, sizeof info), 0u);
        return info.State;
    }

    std::vector<std::uint8_t> bytes_at(std::uintptr_t address, std::size_t count)
    {
        const auto* p = reinterpret_cast<const std::uint8_t*>(address);
        return { p, p + count };
    }

    std::vector<std::uint8_t> little_endian(std::uint64_t value, std::size_t count)
    {
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; i < count; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
        return bytes;
    }

    // FF 25 00 00 00 00 and the destination.
    std::vector<std::uint8_t> stub_bytes(std::uintptr_t destination)
    {
        std::vector<std::uint8_t> bytes{ 0xFF, 0x25, 0, 0, 0, 0 };
        const auto address = little_endian(destination, 8);
        bytes.insert(bytes.end(), address.begin(), address.end());
        return bytes;
    }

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
        UsageLog() : _file(test::case_file("trampoline.log"))
        {
            test::log_to_file(_file);
            spdlog::set_level(spdlog::level::debug);
        }

        [[nodiscard]] std::vector<std::string> debug_messages() const
        {
            spdlog::default_logger()->flush();
            std::vector<std::string> messages;
            for (const auto& line : test::read_lines(_file)) {
                if (const auto at = line.find("[debug] "); at != std::string::npos) {
                    messages.push_back(line.substr(at + 8));
                }
            }
            return messages;
        }

        [[nodiscard]] std::string text() const
        {
            spdlog::default_logger()->flush();
            return test::read_file(_file);
        }

    private:
        std::filesystem::path _file;
    };

    [[gnu::noinline]] int answer() { return 42; }

    // ---- the window a new block is searched in ----

    struct WindowCase
    {
        std::uintptr_t anchor;
        std::uintptr_t lower;
        std::uintptr_t upper;
    };

    void PrintTo(const WindowCase& c, std::ostream* out) { *out << "anchor 0x" << std::hex << c.anchor << std::dec; }

    class ReachWindow : public ::testing::TestWithParam<WindowCase>
    {};

    TEST_P(ReachWindow, LiesWithin2GiBOfTheAnchorOnGranuleBoundaries)
    {
        const auto window = SKSE::details::reach_window(GetParam().anchor, Granule);
        EXPECT_EQ(window.lower, GetParam().lower);
        EXPECT_EQ(window.upper, GetParam().upper);
    }

    INSTANTIATE_TEST_SUITE_P(
        Table, ReachWindow,
        ::testing::Values(WindowCase{ 0, 0, 0x80000000 },
                          WindowCase{ 0x7FFFFFFF, 0, 0xFFFF0000 },
                          WindowCase{ 0x80000000, 0, 0x100000000 },
                          WindowCase{ 0x80000001, 0x10000, 0x100000000 },
                          WindowCase{ 0x141234567, 0xC1240000, 0x1C1230000 },
                          WindowCase{ 0xFFFFFFFF7FFFFFFE, 0xFFFFFFFF00000000, 0xFFFFFFFFFFFF0000 },
                          WindowCase{ 0xFFFFFFFF7FFFFFFF, 0xFFFFFFFF00000000, ~std::uintptr_t{ 0 } },
                          WindowCase{ ~std::uintptr_t{ 0 }, 0xFFFFFFFF80000000, ~std::uintptr_t{ 0 } }),
        test::CaseName{});

    // ---- blocks of its own ----

    struct Anchor
    {
        const char* name;
        std::uintptr_t address;  // 0: the end of the game's code
    };
    void PrintTo(const Anchor& anchor, std::ostream* out) { *out << anchor.name; }

    class CreatedBlock : public ::testing::TestWithParam<Anchor>
    {};

    TEST_P(CreatedBlock, LiesWithinReachOfItsAnchorAndReadsBreakpoints)
    {
        const test::ScopedEnvironment runtime{ L"SKSE_RUNTIME", test::executable_name() };
        const auto code = REL::GameModule::get().segment(REL::SegmentKind::text_exec);
        const std::uintptr_t anchor = GetParam().address != 0 ? GetParam().address : code.address + code.size;

        SKSE::Trampoline trampoline{ "Test" };
        trampoline.create(4096, GetParam().address);

        const auto block = address_of(trampoline.block());
        ASSERT_NE(block, 0u);
        EXPECT_EQ(block % Granule, 0u);
        EXPECT_GE(block + Reach, anchor);
        EXPECT_LE(block + 4096, anchor + Reach);
        EXPECT_EQ(trampoline.capacity(), 4096u);
        EXPECT_EQ(trampoline.used(), 0u);
        EXPECT_EQ(bytes_at(block, 4096), std::vector<std::uint8_t>(4096, 0xCC));
    }

    // The end of the game's code, the program's own base, and an anchor low
    // enough that the search starts at address 0.
    INSTANTIATE_TEST_SUITE_P(Anchors, CreatedBlock,
                             ::testing::Values(Anchor{ "end of the game's code", 0 },
                                               Anchor{ "program base", test::GameStandIn::base() },
                                               Anchor{ "low enough to search from 0", 0x20000000 }),
                             test::CaseName{});

    TEST(CreatedBlockRelease, FreesTheBlockAndForgetsItsStubs)
    {
        const NearMemory code;
        SKSE::Trampoline trampoline{ "Test" };
        trampoline.create(64, code.address(0));
        void* block = trampoline.block();
        trampoline.write_5branch(code.address(0x100), 0x1234, 0xE9);

        trampoline.release_block();

        EXPECT_EQ(state_of(block), WinAPI::MemFree);
        EXPECT_EQ(trampoline.block(), nullptr);
        EXPECT_EQ(trampoline.capacity(), 0u);
        EXPECT_EQ(trampoline.used(), 0u);
        EXPECT_EQ(trampoline.stub_count(), 0u);
    }

    TEST(CreatedBlockFailure, ZeroSizeIsReported)
    {
        SKSE::Trampoline trampoline{ "Test" };
        EXPECT_FATAL_REPORT(trampoline.create(0, 0x140000000), "cannot create a trampoline with a zero size");
    }

    TEST(CreatedBlockFailure, AnAddressRangeThatCannotBeQueriedEndsInTheReport)
    {
        // Above the top of user space every query fails.
        SKSE::Trampoline trampoline{ "Test" };
        EXPECT_FATAL_REPORT(trampoline.create(64, 0xFFFFFFFF7FFFFFFF), "failed to create trampoline");
        const std::regex line{ R"(src/SKSE/Trampoline\.cpp\(\d+\): \[error\] VirtualQuery failed with code: 0x[0-9A-F]{8}\r\n)" };
        EXPECT_TRUE(std::regex_search(test::fatal_log_file_contents(), line)) << test::fatal_log_file_contents();
    }

    // Address space reserved in one piece, with only the granules asked
    // for committed (executable and writable).
    class Reservation
    {
    public:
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

    // ---- adopted blocks ----

    TEST(AdoptedBlock, IsFilledWithBreakpointsAndGivenBackThroughItsDeallocator)
    {
        std::vector<std::pair<void*, std::size_t>> released;
        const auto record = [&released](void* block, std::size_t capacity) { released.emplace_back(block, capacity); };
        const NearMemory memory;
        std::memset(memory.at(0), 0x00, 0x200);

        {
            SKSE::Trampoline trampoline{ "Test" };
            trampoline.set_block(memory.at(0), 32, record);
            EXPECT_EQ(bytes_at(memory.address(0), 33), [] {
                std::vector<std::uint8_t> expected(32, 0xCC);
                expected.push_back(0x00);
                return expected;
            }());
            trampoline.set_block(memory.at(0x100), 64, record);
            EXPECT_THAT(released, ElementsAre(std::pair<void*, std::size_t>{ memory.at(0), 32 }));
            trampoline.set_block(memory.at(0x100), 64);
            EXPECT_EQ(released.size(), 2u);
        }
        // The last block had no deallocator: leaving scope gives nothing back.
        EXPECT_EQ(released.size(), 2u);
    }

    TEST(AdoptedBlock, NullBlockOffersNoRoom)
    {
        SKSE::Trampoline trampoline{ "Test" };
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
                trampoline.write_5branch(memory.address(0x1000), 0x1234, 0xE8);
            } else {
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
        const std::uintptr_t destination = 0x123456789ABCDEF0;

        trampoline.write_5branch(memory.address(0x1000), destination, 0xE8);

        EXPECT_EQ(bytes_at(memory.address(0x1000), 5), branch_bytes(0xE8, 8 - 0x1005));
        EXPECT_EQ(bytes_at(memory.address(8), 14), stub_bytes(destination));
        EXPECT_EQ(trampoline.used(), 22u);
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

        trampoline.write_5branch(memory.address(0x1000), address_of(reinterpret_cast<const void*>(&answer)), GetParam().opcode);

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

        trampoline.write_5branch(memory.address(0x1000), 0xAAAA, 0xE9);
        trampoline.write_5branch(memory.address(0x2000), 0xAAAA, 0xE8);
        EXPECT_EQ(trampoline.used(), 14u);
        EXPECT_EQ(bytes_at(memory.address(0x2000), 5), branch_bytes(0xE8, -0x2005));
        EXPECT_THAT(log.debug_messages(), ElementsAre("Test => 0B / 64B (00.00%)", "Test => 14B / 64B (21.88%)"));

        trampoline.write_5branch(memory.address(0x3000), 0xBBBB, 0xE9);
        EXPECT_EQ(trampoline.used(), 28u);
        EXPECT_EQ(trampoline.stub_count(), 2u);
        EXPECT_EQ(bytes_at(memory.address(0x3000), 5), branch_bytes(0xE9, 14 - 0x3005));
        EXPECT_EQ(bytes_at(memory.address(14), 14), stub_bytes(0xBBBB));
    }

    TEST(Branch, SourceThatCannotBeMadeWritableStillGetsItsStub)
    {
        // The block's granule is committed, the source's only reserved:
        // Windows refuses to re-protect it.
        const Reservation memory{ 2 * Granule, { 0 } };
        SKSE::Trampoline trampoline{ "Test" };
        trampoline.set_block(reinterpret_cast<void*>(memory.address(0)), 64);

        trampoline.write_5branch(memory.address(Granule), 0xCCCC, 0xE9);

        EXPECT_EQ(bytes_at(memory.address(0), 14), stub_bytes(0xCCCC));
        EXPECT_EQ(state_of(reinterpret_cast<void*>(memory.address(Granule))), WinAPI::MemReserve);
    }

    struct ReachCase
    {
        const char* name;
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
        const std::uintptr_t source = stub - 5 - static_cast<std::uintptr_t>(GetParam().displacement);

        SKSE::Trampoline trampoline{ "Test" };
        trampoline.set_block(reinterpret_cast<void*>(block), 0x1000);
        (void)trampoline.do_allocate(0x100);
        const auto branch = [&] { trampoline.write_5branch(source, 0xDDDD, 0xE9); };

        if (GetParam().accepted) {
            branch();
            EXPECT_EQ(bytes_at(source, 5), branch_bytes(0xE9, static_cast<std::int32_t>(GetParam().displacement)));
            EXPECT_EQ(bytes_at(stub, 14), stub_bytes(0xDDDD));
        } else {
            EXPECT_FATAL_REPORT(branch(), "displacement is out of range");
        }
    }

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
            jmp(ptr[rip + target]);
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

        EXPECT_EQ(trampoline.allocate_code(patch), reinterpret_cast<std::byte*>(memory.at(4)));
        EXPECT_EQ(bytes_at(memory.address(4), 28), bytes_at(address_of(patch.getCode()), 28));
        EXPECT_EQ(trampoline.used(), 32u);
        EXPECT_EQ(*memory.at(32), 0xCC);
    }

    TEST(GeneratedCode, ThatDoesNotFitIsReported)
    {
        const NearMemory memory;
        SKSE::Trampoline trampoline{ "Test" };
        trampoline.set_block(memory.at(0), 27);
        const Patch patch{ 0 };
        EXPECT_FATAL_REPORT((void)trampoline.allocate_code(patch), "Failed to handle allocation request");
    }

    TEST(UsageLines, FollowTheStartUpSequence)
    {
        // 64 bytes, the drop path's code and stub, then the store path's stub.
        const UsageLog log;
        const NearMemory memory;
        auto& trampoline = SKSE::DefaultTrampoline();
        trampoline.set_block(memory.at(0), 64);
        (void)trampoline.allocate_code(Patch{ 0 });
        trampoline.write_5branch(memory.address(0x1000), memory.address(0), 0xE9);
        trampoline.write_5branch(memory.address(0x2000), 0x1234, 0xE8);

        EXPECT_THAT(log.debug_messages(), ElementsAre("Default Trampoline => 0B / 64B (00.00%)",
                                                      "Default Trampoline => 28B / 64B (43.75%)",
                                                      "Default Trampoline => 42B / 64B (65.62%)",
                                                      "Default Trampoline => 56B / 64B (87.50%)"));
        EXPECT_TRUE(std::regex_search(log.text(), std::regex{ R"(src/SKSE/Trampoline\.cpp\(\d+\): \[debug\] Default)" }));
        trampoline.release_block();
    }

    TEST(UsageLines, StayOutOfTheLogAtItsUsualLevel)
    {
        const auto file = test::case_file("quiet.log");
        test::log_to_file(file);
        const NearMemory memory;
        SKSE::Trampoline trampoline{ "Test" };
        trampoline.set_block(memory.at(0), 64);
        spdlog::default_logger()->flush();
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
        const auto before = host.calls().size();

        SKSE::ReserveTrampoline(64, GetParam().tryHostPool);

        const std::vector<std::string> asked(host.calls().begin() + static_cast<std::ptrdiff_t>(before), host.calls().end());
        EXPECT_EQ(asked, GetParam().asksHost ? std::vector<std::string>{ "branch_pool 7 64" } : std::vector<std::string>{});
        auto& trampoline = SKSE::DefaultTrampoline();
        void* block = trampoline.block();
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block == host.pool(), GetParam().fromPool);
        EXPECT_EQ(trampoline.capacity(), 64u);
        EXPECT_EQ(bytes_at(address_of(block), 64), std::vector<std::uint8_t>(64, 0xCC));

        // A block of its own goes back to Windows; the host's stays the host's.
        trampoline.release_block();
        EXPECT_EQ(state_of(block), GetParam().fromPool ? WinAPI::MemCommit : WinAPI::MemFree);
    }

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
        EXPECT_EQ(host.calls().back(), "branch_pool 7 0");
        EXPECT_EQ(SKSE::DefaultTrampoline().capacity(), 0u);
    }

    TEST(ReserveZeroSize, WithoutThePoolIsReported)
    {
        const test::GameStandIn game{ { { 1, test::GameStandIn::base() } } };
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
        trampoline.write_5branch(source, 0xEEEE, 0xE9);
        const auto written = bytes_at(source, 5);

        SKSE::ReserveTrampoline(64, false);

        EXPECT_EQ(state_of(first), WinAPI::MemFree);
        EXPECT_NE(trampoline.block(), nullptr);
        EXPECT_EQ(trampoline.stub_count(), 0u);
        EXPECT_EQ(trampoline.used(), 0u);
        EXPECT_EQ(bytes_at(source, 5), written);
    }
}
