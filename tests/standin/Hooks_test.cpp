// Hooks::Install in this process, which plays the game: the stand-in
// game's drop and store functions are linked in, and the address library
// of this program's image is written into the test's scratch folder.

#include <cstring>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "AddressLibraryFile.h"
#include "CodeReport.h"
#include "GameCode.h"
#include "GameWorld.h"
#include "Hooks.h"
#include "SKSE/Trampoline.h"
#include "support/CaseNames.h"
#include "support/GameStandIn.h"
#include "support/TestSupport.h"

namespace
{
    using ::testing::ElementsAre;
    using ::testing::HasSubstr;

    const char* const PatternFailure =
        "A pattern has failed to match.\nThis means the plugin is incompatible with the current version of the game "
        "(1.6.353). Head to the mod page of this plugin to see if an update is available.";

    class HooksInstall : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            test::wait_for_the_game_slot();
            standin::BuildWorld();
            ASSERT_TRUE(standin::WriteOwnAddressLibrary(_folder.path()));
        }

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
        spdlog::default_logger()->set_level(spdlog::level::debug);

        ReserveTrampoline();
        Hooks::Install();
        spdlog::default_logger()->flush();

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
}
