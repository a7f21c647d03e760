#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "SKSE/API.h"
#include "SKSE/LogSetup.h"
#include "support/CaseNames.h"
#include "support/GameStandIn.h"
#include "support/HostStandIn.h"
#include "support/TestSupport.h"

namespace
{
    using ::testing::ElementsAre;
    using ::testing::ElementsAreArray;
    using test::HostStandIn;

    // The record of an Init that gets everything, in order. Interface 7 is queried before 5, and
    // the lookups and the six calls come right after the query for the interface they depend on, 5
    // and 6.
    const std::vector<std::string> EveryCall{ "handle",   "third",    "query 1",  "query 2",  "query 3", "query 4",
                                              "query 7",  "query 5",  "lookup 0", "lookup 1", "lookup 2", "lookup 3",
                                              "lookup 4", "query 6",  "six 8",    "six 16",   "six 24" };

    // The game with an address library, and the log on a file of the case's own.
    class Binding : public ::testing::Test
    {
    protected:
        // The members, _log among them, are initialised before this body runs, so the path is
        // ready and the log is on its file before a test calls Init.
        Binding() { test::log_to_file(_log); }

        [[nodiscard]] std::vector<std::string> log_lines() const
        {
            // Without the flush, lines still in the logger's buffer would be missing from the
            // file.
            SKSE::log::details::flush();
            return test::read_lines(_log);
        }

        // One entry is enough: Init needs an address library it can load, not particular addresses
        // in it.
        test::GameStandIn game{ { { 1, test::GameStandIn::base() } } };
        HostStandIn host;

    private:
        std::filesystem::path _log{ test::case_file("binding.log") };
    };

    TEST_F(Binding, CallsTheHostInItsOrderAndKeepsWhatItHandsOver)
    {
        EXPECT_EQ(SKSE::GetPluginHandle(), SKSE::InvalidPluginHandle);

        SKSE::Init(host.load_interface());

        EXPECT_THAT(host.calls(), ElementsAreArray(EveryCall));
        EXPECT_THAT(log_lines(), ElementsAre());
        EXPECT_EQ(SKSE::GetPluginHandle(), HostStandIn::Handle);
        // Interface 7 is read through its own getter, the other six from the binding below.
        EXPECT_EQ(SKSE::GetBranchPoolInterface(), host.record(7));
        const auto& binding = SKSE::details::Binding();
        EXPECT_EQ(binding.thirdValue, HostStandIn::ThirdValue);
        EXPECT_THAT((std::vector<const void*>{ binding.interface1, binding.interface2, binding.interface3,
                                               binding.interface4, binding.interface5, binding.interface6 }),
                    ElementsAre(host.record(1), host.record(2), host.record(3), host.record(4), host.record(5),
                                host.record(6)));
        EXPECT_THAT(binding.lookups, ElementsAre(HostStandIn::lookup_result(0), HostStandIn::lookup_result(1),
                                                 HostStandIn::lookup_result(2), HostStandIn::lookup_result(3),
                                                 HostStandIn::lookup_result(4)));
        EXPECT_THAT(binding.interface6Results, ElementsAre(HostStandIn::six_result(8), HostStandIn::six_result(16),
                                                           HostStandIn::six_result(24)));
    }

    TEST_F(Binding, AcceptsEveryInterfaceWithheldWithoutALine)
    {
        host.withhold_all();

        SKSE::Init(host.load_interface());

        // Each interface is still queried, in the usual order, but a null answer stops what would
        // follow from it: no lookups after query 5 and no six calls after query 6.
        EXPECT_THAT(host.calls(), ElementsAre("handle", "third", "query 1", "query 2", "query 3", "query 4",
                                              "query 7", "query 5", "query 6"));
        EXPECT_THAT(log_lines(), ElementsAre());
        EXPECT_EQ(SKSE::GetPluginHandle(), HostStandIn::Handle);
        EXPECT_EQ(SKSE::GetBranchPoolInterface(), nullptr);
        EXPECT_THAT(SKSE::details::Binding().lookups, ElementsAre(nullptr, nullptr, nullptr, nullptr, nullptr));
    }

    struct Withheld
    {
        std::uint32_t id;
        std::vector<std::string> skipped;  // calls that then do not happen
    };

    void PrintTo(const Withheld& c, std::ostream* out) { *out << "interface " << c.id << " withheld"; }

    class WithheldInterface : public Binding, public ::testing::WithParamInterface<Withheld>
    {};

    TEST_P(WithheldInterface, SkipsOnlyItsOwnCalls)
    {
        host.withhold(GetParam().id);

        SKSE::Init(host.load_interface());

        std::vector<std::string> expected;
        // What is left of EveryCall keeps its order, so the comparison catches a moved call as
        // well as a missing one.
        for (const auto& call : EveryCall) {
            if (std::find(GetParam().skipped.begin(), GetParam().skipped.end(), call) == GetParam().skipped.end()) {
                expected.push_back(call);
            }
        }
        EXPECT_EQ(host.calls(), expected);
    }

    // The query itself stays in each row. With 7 withheld nothing else drops out, as Init makes no
    // further call for it.
    INSTANTIATE_TEST_SUITE_P(Table, WithheldInterface,
                             ::testing::Values(Withheld{ 5, { "lookup 0", "lookup 1", "lookup 2", "lookup 3", "lookup 4" } },
                                               Withheld{ 6, { "six 8", "six 16", "six 24" } },
                                               Withheld{ 7, {} }),
                             test::CaseName{});

    struct Offered
    {
        std::uint32_t id;
        std::uint32_t version;
        bool warns;
    };

    void PrintTo(const Offered& c, std::ostream* out) { *out << "interface " << c.id << " at version " << c.version; }

    class OfferedVersion : public Binding, public ::testing::WithParamInterface<Offered>
    {};

    TEST_P(OfferedVersion, WarnsOnlyWhenNewerThanKnownAndUsesItAllTheSame)
    {
        host.offer(GetParam().id, GetParam().version);

        SKSE::Init(host.load_interface());

        const auto lines = log_lines();
        if (GetParam().warns) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_THAT(lines[0], ::testing::EndsWith("): [warning] interface definition is out of date"));
            EXPECT_THAT(lines[0], ::testing::HasSubstr("API.cpp("));
        } else {
            EXPECT_THAT(lines, ElementsAre());
        }
        EXPECT_THAT(host.calls(), ElementsAreArray(EveryCall));
    }

    // The known version is the highest that stays quiet: interface 3 passes at 3 and 4 and warns
    // at 5. The last row is the largest 32-bit value, which a signed comparison would take for -1
    // and let through.
    INSTANTIATE_TEST_SUITE_P(Table, OfferedVersion,
                             ::testing::Values(Offered{ 3, 3, false }, Offered{ 3, 4, false }, Offered{ 3, 5, true },
                                               Offered{ 2, 2, true }, Offered{ 1, 0, false }, Offered{ 1, 3, true },
                                               Offered{ 4, 3, true }, Offered{ 5, 3, true }, Offered{ 6, 2, true },
                                               Offered{ 7, 2, true }, Offered{ 7, 0xFFFFFFFF, true }),
                             test::CaseName{});

    TEST_F(Binding, NewerBranchPoolIsStillUsed)
    {
        host.offer(7, 9);
        SKSE::Init(host.load_interface());
        EXPECT_EQ(SKSE::GetBranchPoolInterface(), host.record(7));
    }

    TEST_F(Binding, SecondInitCallsNothingAndChangesNothing)
    {
        SKSE::Init(host.load_interface());
        const auto calls = host.calls().size();
        const auto* pool = SKSE::GetBranchPoolInterface();
        // With a null pool the comparison at the end would hold even if the second Init had
        // cleared it.
        ASSERT_NE(pool, nullptr);

        // Both changes would leave a mark if the host were bound again: version 99 a warning in
        // the log, the withheld interface 7 a null pool.
        host.offer(3, 99).withhold(7);
        SKSE::Init(host.load_interface());

        EXPECT_EQ(host.calls().size(), calls);
        EXPECT_THAT(log_lines(), ElementsAre());
        EXPECT_EQ(SKSE::GetPluginHandle(), HostStandIn::Handle);
        EXPECT_EQ(SKSE::GetBranchPoolInterface(), pool);
        EXPECT_EQ(SKSE::details::Binding().interface3, host.record(3));
    }

    TEST(BindingFailure, NullLoadInterfaceIsReported)
    {
        EXPECT_FATAL_REPORT(SKSE::Init(nullptr), "interface is null");
    }

    TEST(BindingFailure, GameWithoutAddressLibraryIsReported)
    {
        // Init loads the address library before it binds anything.
        const test::GameStandIn game{ { { 1, test::GameStandIn::base() } } };
        std::filesystem::remove(test::library_file());
        HostStandIn host;
        EXPECT_FATAL_REPORT(SKSE::Init(host.load_interface()), "Failed to locate an appropriate address library");
    }
}
