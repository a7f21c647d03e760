// Which quest the warning names, how its text is composed, and the game's
// own warning when no quest holds the item.

#include <cstring>
#include <functional>
#include <ostream>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "QuestItemWarning.h"
#include "REL/AddressLibrary.h"
#include "Settings.h"
#include "support/CaseNames.h"
#include "support/GameRecordsStandIn.h"
#include "support/GameStandIn.h"
#include "support/LockedPage.h"
#include "support/StartGate.h"
#include "support/TestSupport.h"

namespace
{
    using ::testing::ElementsAre;
    using ::testing::Each;
    using Shown = test::standin_notification::Shown;

    constexpr const char* GameWarning = "You cannot drop or store quest items.";

    // One row holds the raw fields of a quest record, the form ID switch and the complete expected
    // text. Lengths are given apart from the strings, so a row can make a length contradict the
    // characters it belongs to.
    struct TextCase
    {
        const char* what;
        const char* displayName;  // null: no display name
        // Goes into the pooled string with displayName and has no effect when that is null. The
        // rows treat the top byte as not part of the length: 0xFF000000 counts as an empty name,
        // while 0x01000004 counts as a present one.
        std::uint32_t headerWord;
        const char* editorID;
        // Rows cover three special values: 0xFFFF leaves the length uncounted, so the characters
        // themselves decide; 0 means no editor ID even if the pointer is set; and a nonzero count
        // with a null pointer still counts as a name.
        std::uint16_t editorIDLength;
        bool printFormID;
        const char* expected;
    };

    // GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
    // TextCase. Failure output then shows the row's label instead of the struct's bytes.
    void PrintTo(const TextCase& c, std::ostream* out) { *out << c.what; }

    class WarningText : public ::testing::TestWithParam<TextCase>
    {};

    TEST_P(WarningText, NamesTheQuestByDisplayNameElseEditorIDWithOptionalFormID)
    {
        const auto& c = GetParam();
        test::GameRecordBuilder records;
        // The form ID has leading zeros on purpose: the expected [0001A2B3] shows that it is
        // padded to eight digits.
        const auto* quest = records.quest({ .formID = 0x0001A2B3,
                                            .displayName = c.displayName ? records.pooled_string(c.displayName, c.headerWord) : nullptr,
                                            .editorID = c.editorID,
                                            .editorIDLength = c.editorIDLength });
        // Config values are global and outlast a test, so each test sets the ones its expectation
        // depends on. With random wording off the index is 00, which the expected texts spell out.
        Config::useRandomMessages.value = false;
        Config::printQuestFormID.value = c.printFormID;
        EXPECT_EQ(Hooks::BuildWarningText(quest), c.expected);
    }

    // The rows walk through the fallback order: display name, then editor ID, then nothing inside
    // the braces. The space before the bracket belongs to the name part: "MyQuest01 [0001A2B3]"
    // has it, while a quest with neither name gives "{[0001A2B3]}" without one.
    INSTANTIATE_TEST_SUITE_P(Quests, WarningText, ::testing::Values(
        TextCase{ "name", "Main Quest", 10, "MyQuest01", 9, false, "$BRWK_Msg00{Main Quest}" },
        TextCase{ "name, form ID", "Main Quest", 10, "MyQuest01", 9, true, "$BRWK_Msg00{Main Quest [0001A2B3]}" },
        TextCase{ "editor ID", nullptr, 0, "MyQuest01", 9, false, "$BRWK_Msg00{MyQuest01}" },
        TextCase{ "editor ID, form ID", nullptr, 0, "MyQuest01", 9, true, "$BRWK_Msg00{MyQuest01 [0001A2B3]}" },
        TextCase{ "nothing, form ID", nullptr, 0, nullptr, 0, true, "$BRWK_Msg00{[0001A2B3]}" },
        TextCase{ "nothing", nullptr, 0, nullptr, 0, false, "$BRWK_Msg00{}" },
        TextCase{ "name of zero header length", "Main Quest", 0xFF000000, "MyQuest01", 9, false, "$BRWK_Msg00{MyQuest01}" },
        TextCase{ "name shown whole whatever its header length", "Main Quest", 0x01000004, nullptr, 0, false, "$BRWK_Msg00{Main Quest}" },
        TextCase{ "uncounted editor ID", nullptr, 0, "A", 0xFFFF, true, "$BRWK_Msg00{A [0001A2B3]}" },
        TextCase{ "uncounted, absent editor ID", nullptr, 0, nullptr, 0xFFFF, true, "$BRWK_Msg00{[0001A2B3]}" },
        TextCase{ "editor ID of length zero", nullptr, 0, "MyQuest01", 0, true, "$BRWK_Msg00{[0001A2B3]}" },
        // A length that claims a name counts as a name written, so the
        // space is there even though no character is.
        TextCase{ "counted editor ID without characters", nullptr, 0, nullptr, 4, true, "$BRWK_Msg00{ [0001A2B3]}" }),
        test::CaseName{});

    // Calls the composing step directly, so indexes can be tried that a random draw within a small
    // message count would not give. Two digits are a minimum width, not a limit: 3 becomes 03, 123
    // stays whole, and 0xFFFFFFFF must print as unsigned 4294967295.
    TEST(WarningKey, CarriesTheIndexZeroPaddedToTwoDigits)
    {
        for (const auto& [index, expected] : std::vector<std::pair<std::uint32_t, const char*>>{
                 { 0, "$BRWK_Msg00{Main Quest}" }, { 3, "$BRWK_Msg03{Main Quest}" }, { 7, "$BRWK_Msg07{Main Quest}" },
                 { 10, "$BRWK_Msg10{Main Quest}" }, { 123, "$BRWK_Msg123{Main Quest}" },
                 { 0xFFFFFFFF, "$BRWK_Msg4294967295{Main Quest}" } }) {
            EXPECT_EQ(Hooks::details::ComposeWarningText(index, "Main Quest", std::nullopt), expected);
        }
        // With no name the bracket follows the brace directly, and the form ID's hex letters are
        // upper case.
        EXPECT_EQ(Hooks::details::ComposeWarningText(2, std::nullopt, 0xABCDEF01), "$BRWK_Msg02{[ABCDEF01]}");
    }

    TEST(WarningKey, DrawsTheIndexOnlyWithRandomWordingOn)
    {
        test::GameRecordBuilder records;
        const auto* quest = records.quest("Main Quest");
        Config::printQuestFormID.value = false;
        // A count of 3 allows the indexes 0, 1 and 2. It is set before the first loop as well, so
        // that loop shows that the switch, and not a count of one, holds the index at 00.
        Config::totalMessageCount.value = 3;

        Config::useRandomMessages.value = false;
        // Repeated because a single draw could give 00 by luck; if indexes were still drawn
        // evenly, fifty zeros in a row would be next to impossible.
        for (int i = 0; i < 50; ++i) {
            ASSERT_EQ(Hooks::BuildWarningText(quest), "$BRWK_Msg00{Main Quest}");
        }

        Config::useRandomMessages.value = true;
        std::set<std::string> texts;
        // The set drops duplicates and sorts, so ElementsAre below requires each of the three
        // texts at least once and no fourth, such as an index 03 from an off-by-one bound. With
        // even draws, 200 rounds make a missing index practically impossible.
        for (int i = 0; i < 200; ++i) {
            texts.insert(Hooks::BuildWarningText(quest));
        }
        EXPECT_THAT(texts, ElementsAre("$BRWK_Msg00{Main Quest}", "$BRWK_Msg01{Main Quest}", "$BRWK_Msg02{Main Quest}"));
    }

    // The handler in a test program that is the game. The fallback's cache
    // lives as long as the process, so these cases need one process each
    // (as CTest runs them).
    class Handler : public ::testing::Test
    {
    protected:
        explicit Handler(std::vector<test::IdAddress> gameCalls = test::warning_interface_standins()) :
            game{ std::move(gameCalls) }
        {}

        void SetUp() override
        {
            // The lock and notification records are global, so they are emptied before each test;
            // otherwise the exact comparisons below would count events from an earlier one.
            test::standin_lock::clear();
            test::standin_notification::clear();
            Config::useRandomMessages.value = false;
            Config::printQuestFormID.value = false;
            // The handler reaches the settings through this global pointer. It refers to a member
            // of this fixture, which is why TearDown resets it before the members are destroyed.
            test::standin_setting_table_variable = settings.table();
        }

        void TearDown() override { test::standin_setting_table_variable = nullptr; }

        // The containers whose lock was taken, in order, each exactly twice
        // nested and released twice.
        static std::vector<const void*> locked_containers()
        {
            // Rebuilds the order of containers from the flat event list. Each container accounts
            // for four events in a row, take, take, release, release, so eight events give two
            // entries. This works only when one thread did the locking, since events of several
            // threads would interleave.
            std::vector<const void*> containers;
            const auto events = test::standin_lock::events();
            // The bound admits complete groups only, so events[i + 3] stays in range. A leftover
            // of one to three events is skipped here and reported by the modulo check after the
            // loop.
            for (std::size_t i = 0; i + 4 <= events.size(); i += 4) {
                using test::standin_lock::Kind;
                const void* lock = events[i].lock;
                EXPECT_EQ(events[i].kind, Kind::take);
                EXPECT_EQ(events[i + 1].kind, Kind::take);
                EXPECT_EQ(events[i + 2].kind, Kind::release);
                EXPECT_EQ(events[i + 3].kind, Kind::release);
                for (std::size_t j = i; j < i + 4; ++j) {
                    EXPECT_EQ(events[j].lock, lock);
                }
                // The lock lies 16 bytes into the container, so stepping back by 16 gives the
                // address that the tests compare with the containers they built.
                containers.push_back(static_cast<const std::byte*>(lock) - 16);
            }
            EXPECT_EQ(events.size() % 4, 0u);
            EXPECT_EQ(test::standin_lock::unbalanced_releases(), 0u);
            EXPECT_EQ(test::standin_lock::held_by_this_thread(), 0);
            return containers;
        }

        // Declaration order matters: members are built from top to bottom, and warning below needs
        // settings to exist already.
        test::GameStandIn game;
        test::GameSettingTableStandIn settings;
        // Keeps the record's address so that a test can change its text later, as the running game
        // might. The record is in the table before SetUp publishes it.
        const Game::GameSettingRecord* warning = settings.add("sDropQuestItemWarning", GameWarning);
        test::GameRecordBuilder records;
    };

    // An entry as a search case builds it: the entry, the name of the quest
    // the warning must name (null: the game's warning) and the containers
    // whose lock the search takes, in order.
    struct Search
    {
        Game::InventoryEntry* entry;
        const char* named;
        std::vector<const Game::ExtraDataContainer*> locked;
    };

    struct SearchCase
    {
        const char* what;
        // A function instead of a finished entry, because the parameters are created before any
        // fixture exists; the records have to come from the builder of the test that is running.
        std::function<Search(test::GameRecordBuilder&)> build;
    };

    void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.what; }

    // Handler is already a Test, so only the parameter interface is added; deriving from
    // TestWithParam too would bring in a second Test base.
    class OwningQuest : public Handler, public ::testing::WithParamInterface<SearchCase>
    {};

    TEST_P(OwningQuest, IsTheFirstQuestObjectLinkInContainerThenArrayOrder)
    {
        const Search search = GetParam().build(records);
        Hooks::HandleQuestItemWarning(search.entry, 0x1234, 1);

        const std::string text = search.named ? "$BRWK_Msg00{" + std::string{ search.named } + "}" : GameWarning;
        // A single expected element also means that one call shows exactly one notification, not
        // the quest's warning followed by the game's.
        EXPECT_THAT(test::standin_notification::shown(), ElementsAre(Shown{ text, 0x1234, 1 }));
        // Copied into a vector of untyped pointers because locked_containers returns addresses
        // worked out from locks, and vectors of different element types do not compare.
        const std::vector<const void*> locked(search.locked.begin(), search.locked.end());
        EXPECT_EQ(locked_containers(), locked);
    }

    using Builder = test::GameRecordBuilder;

    // A container whose one alias-link item holds these links.
    const Game::ExtraDataContainer* holding(Builder& r, const std::vector<const Game::AliasLink*>& links)
    {
        // The plain item in front makes the search step over an item of another kind before it
        // reaches the links.
        return r.container({ r.item(5), r.alias_links(links) });
    }

    INSTANTIATE_TEST_SUITE_P(Entries, OwningQuest, ::testing::Values(
        SearchCase{ "no entry", [](Builder&) { return Search{ nullptr, nullptr, {} }; } },
        SearchCase{ "no list", [](Builder& r) { return Search{ r.entry_without_list(), nullptr, {} }; } },
        SearchCase{ "empty list", [](Builder& r) { return Search{ r.entry({}), nullptr, {} }; } },
        SearchCase{ "one qualifying link", [](Builder& r) {
            const auto* quest = r.quest("Quest A");
            const auto* c = holding(r, { r.link(quest, r.quest_object_alias()) });
            return Search{ r.entry({ c }), "Quest A", { c } }; } },
        SearchCase{ "null container passed over", [](Builder& r) {
            const auto* quest = r.quest("Quest A");
            const auto* c = holding(r, { r.link(quest, r.quest_object_alias()) });
            // Only c is expected among the locks: a null container is skipped before any lock is
            // taken.
            return Search{ r.entry({ nullptr, c }), "Quest A", { c } }; } },
        SearchCase{ "bit clear in the first container, set in the second", [](Builder& r) {
            const auto* quest = r.quest("Quest B");
            // 0xFFFFFFFB has every bit set except 0x4, so this alias fails only if exactly that
            // bit is tested. A check for any nonzero flags would wrongly name Quest A.
            const auto* first = holding(r, { r.link(r.quest("Quest A"), r.alias(0xFFFFFFFB)) });
            const auto* second = holding(r, { r.link(quest, r.quest_object_alias()) });
            return Search{ r.entry({ first, second }), "Quest B", { first, second } }; } },
        SearchCase{ "null alias, null quest and null element passed over", [](Builder& r) {
            const auto* quest = r.quest("Quest D");
            // Three unusable elements stand before the good one: a link without an alias, a link
            // without a quest and a null element. Each must be skipped without being followed and
            // without ending the search.
            const auto* c = holding(r, { r.link(r.quest("Quest A"), nullptr), r.link(nullptr, r.quest_object_alias()),
                                         nullptr, r.link(quest, r.quest_object_alias()) });
            return Search{ r.entry({ c }), "Quest D", { c } }; } },
        SearchCase{ "two qualifying links: the lower index", [](Builder& r) {
            const auto* quest = r.quest("Quest A");
            const auto* c = holding(r, { r.link(quest, r.quest_object_alias()), r.link(r.quest("Quest B"), r.quest_object_alias()) });
            return Search{ r.entry({ c }), "Quest A", { c } }; } },
        SearchCase{ "found in the first container: no other lock taken", [](Builder& r) {
            const auto* quest = r.quest("Quest A");
            const auto* first = holding(r, { r.link(quest, r.quest_object_alias()) });
            const auto* second = holding(r, { r.link(r.quest("Quest B"), r.quest_object_alias()) });
            // The second container also qualifies, yet its lock is not expected: the search stops
            // at the first match.
            return Search{ r.entry({ first, second }), "Quest A", { first } }; } },
        SearchCase{ "only the first alias-link item of a container counts", [](Builder& r) {
            // The first alias-link item has no qualifying link and the second has one, but the
            // expected result is the game's warning. The search must not go on to a later item of
            // the same kind.
            const auto* c = r.container({ r.alias_links({ r.link(r.quest("Quest A"), r.alias(0)) }),
                                          r.alias_links({ r.link(r.quest("Quest B"), r.quest_object_alias()) }) });
            return Search{ r.entry({ c }), nullptr, { c } }; } },
        SearchCase{ "count zero", [](Builder& r) {
            const auto* c = holding(r, {});
            return Search{ r.entry({ c }), nullptr, { c } }; } },
        // The game does not promise a null slot after the array.
        SearchCase{ "a quest-object link just past the count", [](Builder& r) {
            // The second argument puts a link behind the counted ones without raising the count.
            // Here the count is 1 and the extra link sits at index 1, so a loop running one step
            // too far would name Quest B.
            const auto* c = r.container({ r.item(5), r.alias_links({ r.link(r.quest("Quest A"), r.alias(0)) },
                                                                   r.link(r.quest("Quest B"), r.quest_object_alias())) });
            return Search{ r.entry({ c }), nullptr, { c } }; } },
        SearchCase{ "count zero, a quest-object link in the first slot", [](Builder& r) {
            const auto* c = r.container({ r.alias_links({}, r.link(r.quest("Quest A"), r.quest_object_alias())) });
            return Search{ r.entry({ c }), nullptr, { c } }; } },
        SearchCase{ "no alias-link item", [](Builder& r) {
            const auto* first = r.container({ r.item(5) });
            // This container does hold a qualifying link, but its presence information does not
            // say so, and the search is expected to go by that. The lock is still taken, as it is
            // for the first container.
            const auto* second = r.container_without_presence({ r.alias_links({ r.link(r.quest("Quest A"), r.quest_object_alias()) }) });
            return Search{ r.entry({ first, second }), nullptr, { first, second } }; } },
        SearchCase{ "no link qualifies anywhere", [](Builder& r) {
            // 0x3 sets the two bits below 0x4, so it is nonzero and still does not qualify.
            const auto* first = holding(r, { r.link(r.quest("Quest A"), r.alias(0x3)) });
            const auto* second = holding(r, { nullptr, r.link(nullptr, r.quest_object_alias()) });
            return Search{ r.entry({ first, nullptr, second }), nullptr, { first, second } }; } }),
        test::CaseName{});

    TEST_F(Handler, PassesValueAndFlagOnUnchangedOnBothOutcomes)
    {
        const auto* quest = records.quest("Main Quest");
        auto* named = records.entry({ holding(records, { records.link(quest, records.quest_object_alias()) }) });
        std::vector<Shown> expected;
        // The middle value needs more than 32 bits, so a narrowed parameter would show, and the
        // flag 0xFF would show a conversion to bool, which would turn it into 1.
        for (const auto& [value, flag] : std::vector<std::pair<std::uintptr_t, std::uint8_t>>{
                 { 0, 1 }, { 0x00007FF6'12345678, 0 }, { ~std::uintptr_t{ 0 }, 0xFF } }) {
            Hooks::HandleQuestItemWarning(named, value, flag);
            Hooks::HandleQuestItemWarning(nullptr, value, flag);
            expected.push_back({ "$BRWK_Msg00{Main Quest}", value, flag });
            expected.push_back({ GameWarning, value, flag });
        }
        EXPECT_EQ(test::standin_notification::shown(), expected);
    }

    // The handler runs on the game's frames, which an exception cannot
    // unwind through.
    TEST_F(Handler, ShowsTheGameWarningWhenTheQuestsWarningFailsAndNothingWhenBothDo)
    {
        const auto* quest = records.quest("Main Quest");
        auto* named = records.entry({ holding(records, { records.link(quest, records.quest_object_alias()) }) });

        // Makes showing any of the quest texts fail. The entry does have an owning quest, so the
        // handler has to recover from that failure and still show the game's text with the same
        // value and flag.
        test::standin_notification::fail_on("$BRWK_Msg");
        Hooks::HandleQuestItemWarning(named, 7, 1);
        EXPECT_EQ(test::standin_notification::shown(), (std::vector<Shown>{ { GameWarning, 7, 1 } }));

        test::standin_notification::clear();
        test::standin_notification::fail_on(GameWarning);
        // A null entry goes straight to the game's warning, so failing that one text leaves
        // nothing to show. The call must nevertheless return normally.
        Hooks::HandleQuestItemWarning(nullptr, 7, 1);
        EXPECT_TRUE(test::standin_notification::shown().empty());
    }

    // The game may change an item's alias links while the player drops it:
    // here they lie on a page that can be read only while a container lock
    // is held, so a read after the release ends the test program.
    class LinksOnALockedPage : public Handler
    {
    protected:
        LinksOnALockedPage() : Handler(test::LockedPage::warning_interface()) {}

        // Declared before locked, whose allocations come from this page; the builder is therefore
        // destroyed first, while its memory still exists.
        test::LockedPage page;
        test::GameRecordBuilder locked{ [this](std::size_t bytes) { return page.allocate(bytes); } };
    };

    TEST_F(LinksOnALockedPage, AreReadDownToTheChosenQuestWhileTheLockIsHeld)
    {
        // Quests and containers come from the ordinary builder and stay readable: a container is
        // needed to reach its lock, and the quest is still used for the text once the lock may be
        // gone. Only the links, their array and the aliases go on the guarded page.
        const auto* passed = records.quest("Quest A");
        const auto* named = records.quest("Quest B");
        const auto* first = records.container({ locked.alias_links({ locked.link(passed, locked.alias(0)) }) });
        const auto* second = records.container(
            { records.item(5), locked.alias_links({ nullptr, locked.link(named, locked.quest_object_alias()) }) });
        auto* entry = records.entry({ first, second });
        // Has to follow all the building, since from here on the page can be read only while a
        // container lock is held.
        page.close();

        Hooks::HandleQuestItemWarning(entry, 0x1234, 1);

        EXPECT_THAT(test::standin_notification::shown(), ElementsAre(Shown{ "$BRWK_Msg00{Quest B}", 0x1234, 1 }));
        EXPECT_EQ(locked_containers(), (std::vector<const void*>{ first, second }));
    }

    // The game's functions are resolved once, so the warning path makes no
    // lookup in the address library: here the table is emptied after the
    // first warning, and every later one still reaches the game.
    TEST_F(Handler, LooksNoIDUpAfterTheFirstWarning)
    {
        const auto* quest = records.quest("Main Quest");
        auto* named = records.entry({ holding(records, { records.link(quest, records.quest_object_alias()) }) });
        // This first call names a quest and does not reach the fallback. The null entry further
        // down therefore shows that the functions the fallback needs were also resolved before the
        // table was emptied.
        Hooks::HandleQuestItemWarning(named, 0, 1);

        const auto table = REL::AddressLibrary::get().table();
        // Zeroes the table in place, through a const_cast because it is exposed as read-only. It
        // stays empty for the rest of the process, so a later test in the same program could no
        // longer resolve anything new.
        std::memset(const_cast<REL::IdOffsetPair*>(table.data()), 0, table.size_bytes());
        Hooks::HandleQuestItemWarning(named, 0, 1);
        Hooks::HandleQuestItemWarning(nullptr, 0, 1);

        EXPECT_THAT(test::standin_notification::shown(), ElementsAre(
            Shown{ "$BRWK_Msg00{Main Quest}", 0, 1 }, Shown{ "$BRWK_Msg00{Main Quest}", 0, 1 }, Shown{ GameWarning, 0, 1 }));
    }

    TEST_F(Handler, LooksTheGameWarningUpOnceAndReadsItsTextEachTime)
    {
        Hooks::HandleQuestItemWarning(nullptr, 0, 1);
        // A null entry and an entry with an empty list reach the same fallback, so the second call
        // must use the record found by the first, and the count stays at one.
        Hooks::HandleQuestItemWarning(records.entry({}), 0, 1);
        EXPECT_EQ(test::GameSettingTableStandIn::lookups(), 1u);

        // The game changes the setting's text: the kept record shows it.
        const char* changed = "Changed.";
        // The record keeps a pointer to its text at byte 8. The copy replaces that pointer, not
        // the characters, which is why the address of changed is passed.
        std::memcpy(reinterpret_cast<std::byte*>(const_cast<Game::GameSettingRecord*>(warning)) + 8, &changed, sizeof changed);
        // With the table gone, the new text can come only from the record kept earlier, read again
        // at the time of the call.
        test::standin_setting_table_variable = nullptr;
        Hooks::HandleQuestItemWarning(nullptr, 0, 1);

        EXPECT_EQ(test::GameSettingTableStandIn::lookups(), 1u);
        EXPECT_THAT(test::standin_notification::shown(), ElementsAre(
            Shown{ GameWarning, 0, 1 }, Shown{ GameWarning, 0, 1 }, Shown{ "Changed.", 0, 1 }));
    }

    TEST_F(Handler, ShowsTheEmptyTextForAWarningSettingWithoutText)
    {
        // A separate table is needed because the fixture's own already holds the setting with a
        // text. The record here exists but its text pointer is null, and an empty string must
        // reach the notification.
        test::GameSettingTableStandIn without;
        without.add("sDropQuestItemWarning", nullptr);
        test::standin_setting_table_variable = without.table();
        Hooks::HandleQuestItemWarning(nullptr, 0, 1);
        EXPECT_THAT(test::standin_notification::shown(), ElementsAre(Shown{ "", 0, 1 }));
    }

    TEST_F(Handler, ShowsTheEmptyTextUntilTheGameHasTheWarningThenKeepsIt)
    {
        test::GameSettingTableStandIn lacking;
        lacking.add("sSomethingElse", "other");
        // The counter is shared by all setting tables, so it keeps running when the test swaps one
        // table for another.
        const auto lookups = [] { return test::GameSettingTableStandIn::lookups(); };

        // With no table at all there is nothing to ask, so the count must stay at 0 while an empty
        // text is shown.
        test::standin_setting_table_variable = nullptr;
        Hooks::HandleQuestItemWarning(nullptr, 0, 1);
        EXPECT_EQ(lookups(), 0u);

        test::standin_setting_table_variable = lacking.table();
        Hooks::HandleQuestItemWarning(nullptr, 0, 1);
        Hooks::HandleQuestItemWarning(nullptr, 0, 1);
        EXPECT_EQ(lookups(), 2u) << "asked again while missing";

        // The setting appears in a table that has already been searched twice. The third lookup
        // finds it, and the call after that succeeds without a table, so a miss is not remembered
        // but a hit is.
        lacking.add("sDropQuestItemWarning", "Now there.");
        Hooks::HandleQuestItemWarning(nullptr, 0, 1);
        test::standin_setting_table_variable = nullptr;
        Hooks::HandleQuestItemWarning(nullptr, 0, 1);
        EXPECT_EQ(lookups(), 3u) << "kept once found";

        EXPECT_THAT(test::standin_notification::shown(), ElementsAre(
            Shown{ "", 0, 1 }, Shown{ "", 0, 1 }, Shown{ "", 0, 1 }, Shown{ "Now there.", 0, 1 }, Shown{ "Now there.", 0, 1 }));
    }

    // Game threads arriving together, with random wording on.
    void run_together(int threads, const std::function<void()>& work)
    {
        test::StartGate start{ static_cast<std::size_t>(threads) };
        // Declared after the gate, so it is destroyed first: each jthread joins in its destructor
        // while the gate and the captured references are still alive. All work is finished when
        // the function returns, and callers can read the records at once.
        std::vector<std::jthread> running;
        for (int i = 0; i < threads; ++i) {
            running.emplace_back([&] {
                start.arrive_and_wait();
                work();
                // The held count belongs to the calling thread, so it has to be checked here on
                // the worker; the main thread would see only its own.
                EXPECT_EQ(test::standin_lock::held_by_this_thread(), 0);
            });
        }
    }

    TEST_F(Handler, KeepsTextsWholeAndLocksBalancedOnManyThreads)
    {
        Config::useRandomMessages.value = true;
        Config::printQuestFormID.value = true;
        const auto* quest = records.quest("Main Quest");
        // The first container has no links, so a named search passes through two locks, and
        // threads contend for both.
        auto* named = records.entry({ records.container({ records.item(7) }),
                                      holding(records, { records.link(quest, records.quest_object_alias()) }) });
        auto* unnamed = records.entry({ holding(records, { records.link(quest, records.alias(0)) }) });

        constexpr int Threads = 8;
        constexpr int Rounds = 200;
        run_together(Threads, [&] {
            for (int i = 0; i < Rounds; ++i) {
                // Odd rounds use the named entry and even ones the unnamed. The round number
                // travels as the value, so each notification can later be matched with its
                // expected text however the threads interleaved.
                Hooks::HandleQuestItemWarning(i % 2 ? named : unnamed, static_cast<std::uintptr_t>(i), 1);
            }
        });

        const auto shown = test::standin_notification::shown();
        ASSERT_EQ(shown.size(), std::size_t{ Threads * Rounds });
        // The whole text must match, so a mix of two threads' texts fails. The message count is
        // left at its initial value here, and the pattern accepts the indexes 00 to 04.
        const std::regex whole{ R"(\$BRWK_Msg0[0-4]\{Main Quest \[0001A2B3\]\})" };
        for (const auto& one : shown) {
            if (one.value % 2) {
                EXPECT_TRUE(std::regex_match(one.text, whole)) << one.text;
            } else {
                EXPECT_EQ(one.text, GameWarning);
            }
        }
        // All eight threads begin with an unnamed round and so meet at the first fallback, yet
        // only one of them may search the table.
        EXPECT_EQ(test::GameSettingTableStandIn::lookups(), 1u);
        // Events of different threads interleave, so only the total is compared: 8 threads with
        // 100 rounds of each kind, 3 containers per pair of rounds and 4 events per container give
        // 9600.
        const auto events = test::standin_lock::events();
        // Named: two containers; unnamed: one; each taken and released twice.
        EXPECT_EQ(events.size(), std::size_t{ Threads * (Rounds / 2) * (2 + 1) * 4 });
        EXPECT_EQ(test::standin_lock::unbalanced_releases(), 0u);
    }

    TEST_F(Handler, FillsTheCacheOnceWhenThreadsMeetAtTheFirstFallback)
    {
        test::GameSettingTableStandIn lacking;
        test::standin_setting_table_variable = lacking.table();
        // The table is empty, so none of the eight calls can keep a record, and each has to look
        // for itself.
        run_together(8, [] { Hooks::HandleQuestItemWarning(nullptr, 0, 1); });
        EXPECT_EQ(test::GameSettingTableStandIn::lookups(), 8u) << "nothing found, nothing kept";

        test::standin_setting_table_variable = settings.table();
        // These 160 calls may add only one lookup to the eight already counted. The first batch
        // has been joined by now, so no thread is still using the old table when it is replaced.
        run_together(8, [] {
            for (int i = 0; i < 20; ++i) {
                Hooks::HandleQuestItemWarning(nullptr, 0, 1);
            }
        });
        EXPECT_EQ(test::GameSettingTableStandIn::lookups(), 9u);
        const auto shown = test::standin_notification::shown();
        // Because the batches do not overlap, the first eight notifications are exactly those
        // shown without a setting, and the remaining 160 must all carry the game's text.
        EXPECT_THAT(std::vector(shown.begin(), shown.begin() + 8), Each(Shown{ "", 0, 1 }));
        EXPECT_THAT(std::vector(shown.begin() + 8, shown.end()), Each(Shown{ GameWarning, 0, 1 }));
    }
}
