#include <cstdint>
#include <string>

#include "REL/ID.h"
#include "support/CaseNames.h"
#include "support/GameStandIn.h"
#include "support/TestSupport.h"

namespace
{
    using test::GameStandIn;

    // The sorted table (100, 0x1000), (101, 0x1020), (102, 0x800), (105, 0x1028).
    std::vector<test::IdAddress> example_ids()
    {
        const auto base = GameStandIn::base();
        return { { 105, base + 0x1028 }, { 100, base + 0x1000 }, { 102, base + 0x800 }, { 101, base + 0x1020 } };
    }

    TEST(AddressID, IsTheGamesBasePlusTheOffsetOfItsEntry)
    {
        GameStandIn game{ example_ids() };
        const auto base = GameStandIn::base();
        EXPECT_EQ(REL::AddressID{ 100 }.address(), base + 0x1000);
        EXPECT_EQ(REL::AddressID{ 105 }.address(), base + 0x1028);
        EXPECT_EQ(REL::AddressID{ 102 }.address(), base + 0x800);
        EXPECT_EQ(REL::ResolvedAddress{ REL::AddressID{ 101 } }.address(), base + 0x1020);
        EXPECT_EQ(REL::id2offset(102), 0x800u);
    }

    TEST(AddressID, WrapsAroundForAnAddressBelowTheBase)
    {
        // The stand-in stores 0x10 - base, modulo 2^64.
        GameStandIn game{ { { 7, 0x10 } } };
        EXPECT_EQ(REL::AddressID{ 7 }.address(), 0x10u);
    }

    class MissingID : public ::testing::TestWithParam<std::uint64_t>
    {};

    TEST_P(MissingID, EndsInTheFatalReportWithTheIdInUnsignedDecimal)
    {
        GameStandIn game{ example_ids() };
        EXPECT_FATAL_REPORT((void)REL::AddressID{ GetParam() }.address(),
                            "Failed to find the id within the address library: " + std::to_string(GetParam()) +
                                "\nThis means this script extender plugin is incompatible with the address library"
                                " for this version of the game, and thus does not support it.");
    }

    INSTANTIATE_TEST_SUITE_P(Table, MissingID,
                             ::testing::Values(0u, 99u, 103u, 104u, 106u, std::uint64_t{ 1 } << 63 | 5),
                             test::CaseName{});

    TEST(MissingIDReport, ComesFromTheResolvingSource)
    {
        GameStandIn game{ example_ids() };
        EXPECT_FATAL_REPORT((void)REL::id2offset(1), "Failed to find the id");
        EXPECT_THAT(test::fatal_log_file_contents(), ::testing::HasSubstr("ID.cpp("));
    }
}
