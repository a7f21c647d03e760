#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "REL/ID.h"
#include "support/CaseNames.h"
#include "support/GameStandIn.h"
#include "support/TestSupport.h"

namespace
{
    using test::GameStandIn;
    using REL::PlaceUse;

    // The sorted table (100, 0x1000), (101, 0x1020), (102, 0x1010), (105, 0x1028),
    // all of them in this program's code.
    std::vector<test::IdAddress> example_ids()
    {
        // The rows are handed over out of order, and 102 lies below 101 in memory. A lookup that
        // relied on the order given, or took address order for ID order, would return a wrong
        // entry.
        const auto base = GameStandIn::base();
        return { { 105, base + 0x1028 }, { 100, base + 0x1000 }, { 102, base + 0x1010 }, { 101, base + 0x1020 } };
    }

    // Asks for 8 bytes of code at the place, so resolving the ID also checks which section it
    // falls in.
    REL::AddressID code_id(std::uint64_t id)
    {
        return REL::AddressID{ id, PlaceUse::code(8) };
    }

    TEST(AddressID, IsTheGamesBasePlusTheOffsetOfItsEntry)
    {
        GameStandIn game{ example_ids() };
        const auto base = GameStandIn::base();
        EXPECT_EQ(code_id(100).address(), base + 0x1000);
        EXPECT_EQ(code_id(105).address(), base + 0x1028);
        EXPECT_EQ(code_id(102).address(), base + 0x1010);
        EXPECT_EQ(REL::ResolvedAddress{ code_id(101) }.address(), base + 0x1020);
        // This gives the offset alone, without the base added.
        EXPECT_EQ(REL::id2offset(102), 0x1010u);
    }

    // A variable of this program's, in its data section.
    std::uint64_t DataVariable = 1;

    struct OutsideCase
    {
        const char* name;
        // A function and not a value, so the address is worked out in the test body and not while
        // the table is built.
        std::uintptr_t (*address)();
        const char* says;
    };

    void PrintTo(const OutsideCase& param, std::ostream* out) { *out << param.name; }

    class PlaceOutside : public ::testing::TestWithParam<OutsideCase>
    {};

    // The place is checked against the sections of the image that is loaded,
    // before the address is given out.
    TEST_P(PlaceOutside, EndsInTheFatalReportNamingTheLibraryTheIdAndItsOffset)
    {
        const std::uintptr_t address = GetParam().address();
        GameStandIn game{ { { 7, address } } };
        // Unsigned on purpose: an address below the base wraps round. With a base of 0x140000000,
        // address 0x10 gives 0xFFFFFFFEC0000010, which is why that row expects the message about
        // the image's end.
        const std::uint64_t offset = std::uint64_t{ address } - GameStandIn::base();
        EXPECT_FATAL_REPORT((void)code_id(7).address(),
                            fmt::format("The address library Data/SKSE/Plugins/versionlib-1-6-353-0.bin puts ID 7 at "
                                        "offset 0x{:X}, outside the game's code ({}",
                                        offset, GetParam().says));
        EXPECT_THAT(test::fatal_log_file_contents(), ::testing::HasSubstr("Install the address library for this game version again."));
    }

    // DataVariable can be changed and starts with a non-zero value, which puts it in .data and not
    // in .rdata or .bss.
    INSTANTIATE_TEST_SUITE_P(Table, PlaceOutside, ::testing::Values(
        OutsideCase{ "BeyondTheImage", [] { return GameStandIn::base() + 0x7FFF0000; }, "the game's image ends at offset 0x" },
        OutsideCase{ "BelowTheBase", [] { return std::uintptr_t{ 0x10 }; }, "the game's image ends at offset 0x" },
        OutsideCase{ "InTheHeaders", [] { return GameStandIn::base() + 0x40; }, "in the headers of the game's image" },
        OutsideCase{ "InTheDataSection", [] { return reinterpret_cast<std::uintptr_t>(&DataVariable); },
                     "in its section .data, which holds no code)" }),
        test::CaseName{});

    class MissingID : public ::testing::TestWithParam<std::uint64_t>
    {};

    TEST_P(MissingID, EndsInTheFatalReportWithTheIdInUnsignedDecimal)
    {
        GameStandIn game{ example_ids() };
        EXPECT_FATAL_REPORT((void)code_id(GetParam()).address(),
                            "Failed to find the id within the address library: " + std::to_string(GetParam()) +
                                "\nThis means this script extender plugin is incompatible with the address library"
                                " for this version of the game, and thus does not support it.");
    }

    // Covers an ID below the first entry, the gap between 102 and 105, and one past the last. The
    // final value is 2^63 + 5, which would print as a negative number if it were treated as
    // signed.
    INSTANTIATE_TEST_SUITE_P(Table, MissingID,
                             ::testing::Values(0u, 99u, 103u, 104u, 106u, std::uint64_t{ 1 } << 63 | 5),
                             test::CaseName{});

    TEST(MissingIDReport, ComesFromTheResolvingSource)
    {
        GameStandIn game{ example_ids() };
        EXPECT_FATAL_REPORT((void)REL::id2offset(1), "Failed to find the id");
        // Here the location is that of the source that looks up the ID, not of this test, which
        // made the call.
        EXPECT_THAT(test::fatal_log_file_contents(), ::testing::HasSubstr("ID.cpp("));
    }
}
