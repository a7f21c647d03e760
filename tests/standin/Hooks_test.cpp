// Hooks::Install in this process, which plays the game: the stand-in
// game's drop and store functions are linked in, and the address library
// of this program's image is written into the test's scratch folder.

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <windows.h>

#include "AddressLibraryFile.h"
#include "CodeReport.h"
#include "GameCode.h"
#include "GameWorld.h"
#include "Hooks.h"
#include "REL/Module.h"
#include "SKSE/LogSetup.h"
#include "SKSE/Trampoline.h"
#include "support/CaseNames.h"
#include "support/CodeWriteWatch.h"
#include "support/GameStandIn.h"
#include "support/TestSupport.h"

namespace
{
    using ::testing::ElementsAre;
    using ::testing::HasSubstr;

    const char* const PatternFailure =
        "A pattern has failed to match.\nThis means the plugin is incompatible with the current version of the game "
        "(1.6.353). Head to the mod page of this plugin to see if an update is available.";

    using Range = test::CodeWriteWatch::Range;

    // The two patch sites, each from the text load to the end of the
    // branch that replaces the game's jump or call.
    std::uintptr_t drop_site() { return reinterpret_cast<std::uintptr_t>(&StandIn_DropItem) + 0x3D; }
    std::uintptr_t store_site() { return reinterpret_cast<std::uintptr_t>(&StandIn_StoreItem) + 0x3A4; }
    constexpr std::size_t DropSiteSize = 0x59 - 0x3D;
    constexpr std::size_t StoreSiteSize = 0x3B0 - 0x3A4;

    std::vector<std::uint8_t> bytes_at(std::uintptr_t address, std::size_t count)
    {
        const auto* p = reinterpret_cast<const std::uint8_t*>(address);
        return { p, p + count };
    }

    // Where the 5-byte call or jump at `address` goes.
    std::uintptr_t branch_target(std::uintptr_t address)
    {
        std::int32_t displacement = 0;
        std::memcpy(&displacement, reinterpret_cast<const void*>(address + 1), sizeof displacement);
        return address + 5 + static_cast<std::uintptr_t>(static_cast<std::intptr_t>(displacement));
    }

    class HooksInstall : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            test::wait_for_the_game_slot();
            standin::BuildWorld();
            ASSERT_TRUE(standin::WriteOwnAddressLibrary(_folder.path()));
        }

        const std::filesystem::path& folder() const noexcept { return _folder.path(); }

        // The start-up's reservation, taken near this program's code.
        static void ReserveTrampoline() { SKSE::ReserveTrampoline(64, false); }

    private:
        test::ScratchFolder _folder{ "game" };
        test::ScopedEnvironment _runtime{ L"SKSE_RUNTIME", test::executable_name() };
    };

    // The debug lines, which the plugin's log never shows, in their order:
    // the trampoline's usage after each piece the patches take from it.
    TEST_F(HooksInstall, TakesEachPieceOfTheTrampolineInTurnAndLogsEachPatch)
    {
        const auto file = test::case_file("debug.log");
        test::log_to_file(file);
        SKSE::log::details::set_level(SKSE::log::level::debug);

        ReserveTrampoline();
        Hooks::Install();
        SKSE::log::details::flush();

        std::vector<std::string> messages;
        for (const std::string& line : test::read_lines(file)) {
            messages.push_back(line.substr(line.find("): [") + 3));
        }
        EXPECT_THAT(messages, ElementsAre(
            "[debug] Default Trampoline => 0B / 64B (00.00%)",
            "[debug] Default Trampoline => 33B / 64B (51.56%)",
            "[debug] Default Trampoline => 47B / 64B (73.44%)",
            "[debug] installed drop hook",
            "[debug] Default Trampoline => 61B / 64B (95.31%)",
            "[debug] installed store hook",
            "[debug] hooks installed"));
    }

    TEST_F(HooksInstall, WritesEachSiteInOneChangeOfProtectionAndFlushesIt)
    {
        ReserveTrampoline();
        const test::CodeWriteWatch watch;
        Hooks::Install();
        // Xbyak makes its own buffers executable too; only the game's code counts.
        const auto code = REL::GameModule::get().segment(REL::SegmentKind::text_exec);
        std::vector<Range> unlocked;
        for (const Range& range : watch.unlocked()) {
            if (range.address >= code.address && range.address < code.address + code.size) {
                unlocked.push_back(range);
            }
        }
        const std::vector<Range> sites{ { drop_site(), DropSiteSize }, { store_site(), StoreSiteSize } };
        EXPECT_EQ(unlocked, sites);
        EXPECT_EQ(watch.flushed(), sites);
    }

    // The game may run a site's new code as soon as it is written, so the
    // code in the trampoline that it leads to must be there first: for the
    // drop path its stub and the call-and-resume sequence behind it, for
    // the store path its stub.
    TEST_F(HooksInstall, FillsTheTrampolineBeforeTheSitesThatLeadThere)
    {
        ReserveTrampoline();
        const auto block = reinterpret_cast<std::uintptr_t>(SKSE::DefaultTrampoline().block());
        const std::size_t size = SKSE::DefaultTrampoline().capacity();
        std::map<std::uintptr_t, std::vector<std::uint8_t>> blockWhenUnlocked;
        test::CodeWriteWatch watch;
        watch.before_unlocking([&](const Range& range) { blockWhenUnlocked.emplace(range.address, bytes_at(block, size)); });

        Hooks::Install();

        const auto filled = bytes_at(block, size);
        const auto piece = [&](const std::vector<std::uint8_t>& bytes, std::uintptr_t from, std::uintptr_t to) {
            return std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(from - block),
                                             bytes.begin() + static_cast<std::ptrdiff_t>(to - block));
        };
        const std::uintptr_t dropStub = branch_target(drop_site() + 0x54 - 0x3D);
        std::uintptr_t sequence = 0;
        std::memcpy(&sequence, reinterpret_cast<const void*>(dropStub + 6), sizeof sequence);
        const std::uintptr_t storeStub = branch_target(store_site() + 0x3AB - 0x3A4);
        ASSERT_EQ(blockWhenUnlocked.count(drop_site()), 1u);
        ASSERT_EQ(blockWhenUnlocked.count(store_site()), 1u);
        EXPECT_EQ(piece(blockWhenUnlocked[drop_site()], sequence, dropStub + 14), piece(filled, sequence, dropStub + 14));
        EXPECT_EQ(piece(blockWhenUnlocked[store_site()], storeStub, storeStub + 14), piece(filled, storeStub, storeStub + 14));
    }

    TEST_F(HooksInstall, ARefusedWriteBeforeAnySiteIsInEndsTheGameWithTheReport)
    {
        ReserveTrampoline();
        test::CodeWriteWatch watch;
        watch.refuse(drop_site(), drop_site() + DropSiteSize);
        EXPECT_FATAL_REPORT(Hooks::Install(),
                            "Windows refused to make the game's code writable (error 0x00000005), so the plugin cannot "
                            "change the game's drop path. Close any program that guards the game's memory, such as an "
                            "anti-cheat or overlay tool, and start the game again.");
    }

    // The drop path already runs through the plugin: the plugin must stay
    // loaded, so the refusal is logged and the store path left to the game.
    TEST_F(HooksInstall, ARefusedWriteAfterTheFirstSiteIsLoggedAndLeavesThatPathToTheGame)
    {
        const auto file = test::case_file("refused.log");
        test::log_to_file(file);
        ReserveTrampoline();
        const auto storeCode = bytes_at(store_site(), StoreSiteSize);
        {
            test::CodeWriteWatch watch;
            watch.refuse(store_site(), store_site() + StoreSiteSize);
            Hooks::Install();
        }
        SKSE::log::details::flush();

        EXPECT_EQ(bytes_at(store_site(), StoreSiteSize), storeCode);
        const auto lines = test::read_lines(file);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_THAT(lines[0], HasSubstr("src/Hooks.cpp("));
        EXPECT_THAT(lines[0], HasSubstr("[error] Windows refused to make the game's code writable (error 0x00000005), "
                                        "so the game's store path keeps the game's own warning, without the quest's "
                                        "name. Close any program that guards the game's memory, such as an "
                                        "anti-cheat or overlay tool, and start the game again to get the name back."));

        void* entry = standin::FindItem("quest")->entry;
        StandIn_DropItem(entry, 1);
        StandIn_StoreItem(entry, 7, 1);
        ASSERT_EQ(standin::Notifications().size(), 2u);
        EXPECT_EQ(standin::Notifications()[0].text, "$BRWK_Msg00{Main Quest}");
        EXPECT_EQ(standin::Notifications()[1].text, standin::DropWarningText());
    }

    // Where the game's drop function keeps r14 in its frame.
    struct SaveSlot
    {
        std::uint8_t displacement;
    };
    void PrintTo(const SaveSlot& slot, std::ostream* out) { *out << "rsp plus 0x" << std::hex << unsigned{ slot.displacement }; }

    class R14Slot : public HooksInstall, public ::testing::WithParamInterface<SaveSlot>
    {};

    // The game's own reload of r14 is overwritten, so the patch must find
    // the game's save slot in the code it replaces, wherever the slot is:
    // in the function's locals or in the home area its caller gave it.
    TEST_P(R14Slot, IsWhereTheDropPathRestoresR14From)
    {
        ASSERT_TRUE(standin::MoveR14Slot(GetParam().displacement));
        ReserveTrampoline();
        Hooks::Install();

        RegisterReport report{};
        StandIn_CallChecked(reinterpret_cast<const void*>(&StandIn_DropItem),
                            reinterpret_cast<std::uint64_t>(standin::FindItem("quest")->entry), 1, 0, &report);

        EXPECT_EQ(report.registers[6], StandIn_KnownRegisters[6]) << "r14";
        EXPECT_EQ(report.rspAfter, report.rspBefore);
        ASSERT_EQ(standin::Notifications().size(), 1u);
        EXPECT_EQ(standin::Notifications()[0].text, "$BRWK_Msg00{Main Quest}");
    }

    INSTANTIATE_TEST_SUITE_P(Slots, R14Slot, ::testing::Values(SaveSlot{ 0x28 }, SaveSlot{ 0x70 }),
                             test::CaseName{});

    TEST_F(HooksInstall, ASecondInstallFindsTheDropPathRewrittenAndEndsTheGame)
    {
        ReserveTrampoline();
        Hooks::Install();
        EXPECT_FATAL_REPORT(Hooks::Install(), PatternFailure);
    }

    struct SiteByte
    {
        const char* function;
        std::uint32_t offset;
    };

    void PrintTo(const SiteByte& site, std::ostream* out) { *out << site.function << "+0x" << std::hex << site.offset; }

    class ComparedByte : public HooksInstall, public ::testing::WithParamInterface<SiteByte>
    {};

    // First and last compared bytes of every pattern, and the encodings
    // that another assembler could have chosen.
    TEST_P(ComparedByte, ThatDiffersEndsTheGameBeforeAnyWrite)
    {
        ASSERT_TRUE(standin::AlterCode(GetParam().function, GetParam().offset));
        ReserveTrampoline();
        EXPECT_FATAL_REPORT(Hooks::Install(), PatternFailure);
    }

    INSTANTIATE_TEST_SUITE_P(Sites, ComparedByte, ::testing::Values(
        SiteByte{ "drop", 0x3D }, SiteByte{ "drop", 0x47 }, SiteByte{ "drop", 0x4E }, SiteByte{ "drop", 0x54 },
        SiteByte{ "drop", 0x108 }, SiteByte{ "drop", 0x10E },
        SiteByte{ "store", 0x3A4 }, SiteByte{ "store", 0x3AB }, SiteByte{ "store", 0x3B2 }, SiteByte{ "store", 0x3B5 }),
        test::CaseName{});

    class UncomparedByte : public HooksInstall, public ::testing::WithParamInterface<SiteByte>
    {};

    // Operands that differ between builds of the game: displacements,
    // the stack offset of the r14 reload and the store's immediate.
    TEST_P(UncomparedByte, MayHoldAnyValue)
    {
        ASSERT_TRUE(standin::AlterCode(GetParam().function, GetParam().offset));
        ReserveTrampoline();
        Hooks::Install();
        EXPECT_EQ(SKSE::DefaultTrampoline().used(), 61u);
    }

    INSTANTIATE_TEST_SUITE_P(Sites, UncomparedByte, ::testing::Values(
        SiteByte{ "drop", 0x40 }, SiteByte{ "drop", 0x43 }, SiteByte{ "drop", 0x4D }, SiteByte{ "drop", 0x55 },
        SiteByte{ "drop", 0x58 }, SiteByte{ "store", 0x3A7 }, SiteByte{ "store", 0x3AC }, SiteByte{ "store", 0x3B3 },
        SiteByte{ "store", 0x3B4 }, SiteByte{ "store", 0x3B6 }),
        test::CaseName{});

    // The bytes of both functions, from their start to the end of the
    // last byte a patch may rewrite.
    std::vector<unsigned char> GameCode()
    {
        const auto* drop = reinterpret_cast<const unsigned char*>(&StandIn_DropItem);
        const auto* store = reinterpret_cast<const unsigned char*>(&StandIn_StoreItem);
        std::vector<unsigned char> bytes(0x110 + 0x3B8);
        std::copy_n(store, 0x3B8, std::copy_n(drop, 0x110, bytes.begin()));
        return bytes;
    }

    // Notes, at the moment the fatal report is logged, whether the game's
    // code is still as it was when the watch began: the report ends the
    // process, so nothing can look afterwards.
    void WatchCodeAtTheReport(const std::filesystem::path& file)
    {
        SKSE::log::details::add_message_sink([file, before = GameCode()](SKSE::log::level lvl, std::string_view) {
            if (lvl == SKSE::log::level::critical) {
                test::write_file(file, GameCode() == before ? "untouched" : "rewritten");
            }
        });
    }

    class MissingWarningID : public HooksInstall, public ::testing::WithParamInterface<std::uint64_t>
    {};

    // The handler's own game calls are resolved before the first patch, so
    // a library without one of them stops the game while it loads, with the
    // game's code as it was, and never in the middle of play.
    TEST_P(MissingWarningID, EndsTheStartBeforeAnyWrite)
    {
        std::vector<standin::LibraryEntry> entries;
        const auto base = reinterpret_cast<std::uintptr_t>(::GetModuleHandleW(nullptr));
        for (const auto& address : standin::GameAddresses()) {
            if (address.id != GetParam()) {
                entries.push_back({ address.id, reinterpret_cast<std::uintptr_t>(address.address) - base });
            }
        }
        ASSERT_EQ(entries.size(), 5u);
        test::write_file(standin::AddressLibraryPath(folder()), standin::EncodeAddressLibrary(entries));
        const auto code = test::case_file("code-at-report.txt");
        std::filesystem::remove(code);
        ReserveTrampoline();

        EXPECT_FATAL_REPORT((WatchCodeAtTheReport(code), Hooks::Install()),
                            "Failed to find the id within the address library: " + std::to_string(GetParam()) +
                                "\nThis means this script extender plugin is incompatible with the address library "
                                "for this version of the game, and thus does not support it.");
        EXPECT_EQ(test::read_file(code), "untouched");
    }

    INSTANTIATE_TEST_SUITE_P(IDs, MissingWarningID, ::testing::Values(52933u, 400782u, 68233u, 68239u), test::CaseName{});
}
