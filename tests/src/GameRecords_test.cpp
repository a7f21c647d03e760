// The overlays read the game's records at the game's offsets (the records
// here are written byte by byte, not through the overlays), and the game
// calls reach the game's functions through the address library.

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <ostream>
#include <vector>

#include "GameRecords.h"
#include "support/CaseNames.h"
#include "support/GameRecordsStandIn.h"
#include "support/GameStandIn.h"
#include "support/TestSupport.h"

namespace
{
    using ::testing::ElementsAre;

    // Type 136, for example, has bit 0 (136 % 8) of byte 17 (136 / 8). One bit is set at a time
    // and both neighbours must read as clear, which catches a reversed bit order or a byte that is
    // off by one.
    TEST(PresenceBits, MarkByteTypeDividedByEightBitTypeModuloEight)
    {
        for (std::uint32_t type = 0; type < Game::ExtraDataTypeLimit; ++type) {
            std::array<std::uint8_t, 32> bits{};
            bits[type / 8] = static_cast<std::uint8_t>(1u << (type % 8));
            EXPECT_TRUE(Game::details::presence_bit(bits.data(), type)) << type;
            EXPECT_FALSE(Game::details::presence_bit(bits.data(), type + 1)) << type;
            // Type 0 has no lower neighbour: type - 1 would wrap round to 0xFFFFFFFF.
            if (type > 0) {
                EXPECT_FALSE(Game::details::presence_bit(bits.data(), type - 1)) << type;
            }
        }
    }

    TEST(PresenceBits, NeverMarkType192OrAboveNorAnythingWithoutAnArray)
    {
        // All 512 bits are set, so a false answer for 192 to 256 can come only from the limit on
        // the type, not from a clear bit. The two largest types would lead to bytes far beyond the
        // array, so the limit has to be tested before the byte is read.
        std::array<std::uint8_t, 64> bits{};
        bits.fill(0xFF);
        for (const std::uint32_t type : { 192u, 193u, 199u, 200u, 255u, 256u, 0x7FFFFFFFu, 0xFFFFFFFFu }) {
            EXPECT_FALSE(Game::details::presence_bit(bits.data(), type)) << type;
        }
        // The last type below the limit is still answered from its bit, bit 7 of byte 23.
        EXPECT_TRUE(Game::details::presence_bit(bits.data(), 191));
        // A container may have no presence array at all; that counts as no type being present, and
        // nothing is read.
        EXPECT_FALSE(Game::details::presence_bit(nullptr, Game::AliasLinkType));
    }

    struct PooledCase
    {
        const char* what;
        const char* text;  // null: no string at all
        // The low 24 bits hold the length; the top byte must not affect the answer.
        std::uint32_t headerWord;
        bool empty;
    };

    // GoogleTest finds this by its name and prints the case's title in a failure instead of the
    // raw bytes of the struct.
    void PrintTo(const PooledCase& c, std::ostream* out) { *out << c.what; }

    class PooledStringEmptiness : public ::testing::TestWithParam<PooledCase>
    {};

    TEST_P(PooledStringEmptiness, DependsOnTheLow24BitsOfTheHeaderOnly)
    {
        test::GameRecordBuilder records;
        const auto& c = GetParam();
        const Game::PooledString name{ c.text ? records.pooled_string(c.text, c.headerWord) : nullptr };
        EXPECT_EQ(name.empty(), c.empty);
        // What is shown is measured up to the NUL, whatever the header says.
        EXPECT_EQ(name.text(), c.text ? c.text : "");
    }

    // 0x0100000A cut to 24 bits is 10, so that name is not empty; 0xFF000000 cut the same way is
    // 0, so that one is, although its characters are there. Bit 23 is the highest bit that counts.
    INSTANTIATE_TEST_SUITE_P(Names, PooledStringEmptiness, ::testing::Values(
        PooledCase{ "null", nullptr, 0, true },
        PooledCase{ "zero length", "Main Quest", 0, true },
        PooledCase{ "zero length, top byte set", "Main Quest", 0xFF000000, true },
        PooledCase{ "length in the low bits, top byte set", "Main Quest", 0x0100000A, false },
        PooledCase{ "length shorter than the text", "Main Quest", 3, false },
        PooledCase{ "only bit 23", "Main Quest", 0x00800000, false }),
        test::CaseName{});

    struct CountedCase
    {
        const char* what;
        const char* text;
        std::uint16_t length;
        // The length expected back. It differs from the field only where the field is 0xFFFF.
        std::uint16_t effective;
        const char* shown;
    };

    void PrintTo(const CountedCase& c, std::ostream* out) { *out << c.what; }

    class CountedStringLength : public ::testing::TestWithParam<CountedCase>
    {};

    // 0xFFFF marks a length that was not stored, so the characters up to the NUL are counted, and
    // null counts as 0. Any other value is given back as it stands: 3 for "MyQuest01" stays 3,
    // while text() still shows all nine characters.
    TEST_P(CountedStringLength, IsTheFieldUnless0xFFFFThenTheCharactersCounted)
    {
        const auto& c = GetParam();
        const Game::CountedString id{ c.text, c.length };
        EXPECT_EQ(id.effective_length(), c.effective);
        EXPECT_EQ(id.text(), c.shown);
    }

    // 0xFFFE, one below the mark, is an ordinary count even for a text of two characters. Null
    // with a length of 5 keeps the 5 but shows the empty text, so a length above zero does not
    // prove that there are characters to read.
    INSTANTIATE_TEST_SUITE_P(EditorIDs, CountedStringLength, ::testing::Values(
        CountedCase{ "uncounted", "A", 0xFFFF, 1, "A" },
        CountedCase{ "uncounted null", nullptr, 0xFFFF, 0, "" },
        CountedCase{ "uncounted empty", "", 0xFFFF, 0, "" },
        CountedCase{ "counted", "MyQuest01", 9, 9, "MyQuest01" },
        CountedCase{ "counted short", "MyQuest01", 3, 3, "MyQuest01" },
        CountedCase{ "counted zero", "MyQuest01", 0, 0, "MyQuest01" },
        CountedCase{ "counted null", nullptr, 5, 5, "" },
        CountedCase{ "largest count", "AB", 0xFFFE, 0xFFFE, "AB" }),
        test::CaseName{});

    // The values around 0x4 show that no other bit matters: 0x3 and 0x8 set only its neighbours,
    // and 0xFFFFFFFB sets everything except bit 2.
    TEST(QuestObjectBit, IsBitTwoOfTheAliasFlags)
    {
        test::GameRecordBuilder records;
        for (const auto& [flags, expected] : std::vector<std::pair<std::uint32_t, bool>>{
                 { 0x4, true }, { 0xFFFFFFFF, true }, { 0x0, false }, { 0x3, false },
                 { 0x8, false }, { 0xFFFFFFFB, false }, { 0x80000004, true } }) {
            EXPECT_EQ(Game::IsQuestObject(records.alias(flags)), expected) << std::hex << flags;
        }
    }

    TEST(QuestRecordOverlay, ReadsFormIDNameAndEditorIDAtTheGameOffsets)
    {
        test::GameRecordBuilder records;
        const char* name = records.pooled_string("Main Quest");
        const auto* quest = records.quest({ .formID = 0x0001A2B3, .displayName = name,
                                            .editorID = "MQ101", .editorIDLength = 5 });
        EXPECT_EQ(quest->form_id(), 0x0001A2B3u);
        // This compares addresses, not characters: the overlay must hand out the very pointer
        // stored in the record.
        EXPECT_EQ(quest->display_name().data, name);
        EXPECT_EQ(quest->editor_id().text(), "MQ101");
        EXPECT_EQ(quest->editor_id().effective_length(), 5);
    }

    // The game's functions and variable, found through an address library
    // that maps their IDs into this program.
    class GameSide : public ::testing::Test
    {
    protected:
        // The lock events and notifications are recorded outside the fixture and outlive a test,
        // so without this a test would also see the calls of the one before it.
        void SetUp() override
        {
            test::standin_lock::clear();
            test::standin_notification::clear();
        }

        test::GameStandIn game{ test::warning_interface_standins() };
        test::GameRecordBuilder records;
    };

    // The records are built by a function, not stored ready-made, because they must come from the
    // builder of the running test.
    struct ExtraDataCase
    {
        const char* what;
        std::uint32_t asked;
        // Builds the container; gives it and the item expected back (or null).
        std::function<std::pair<const Game::ExtraDataContainer*, const Game::ExtraDataItem*>(test::GameRecordBuilder&)> build;
    };

    void PrintTo(const ExtraDataCase& c, std::ostream* out) { *out << c.what; }

    // GameSide is already a ::testing::Test, so the parameter comes in through WithParamInterface;
    // TestWithParam would bring in a second Test base.
    class FindExtraData : public GameSide, public ::testing::WithParamInterface<ExtraDataCase>
    {};

    TEST_P(FindExtraData, FindsTheFirstItemOfTheTypeUnderTheLockHeldTwiceNested)
    {
        const auto [container, expected] = GetParam().build(records);
        EXPECT_EQ(Game::FindExtraData(container, GetParam().asked), expected);

        // The lock lies 16 bytes into the container.
        const void* lock = reinterpret_cast<const std::byte*>(container) + 16;
        // Each event is reduced to its kind and its lock, so that the order and the address can be
        // compared in one go.
        std::vector<std::pair<test::standin_lock::Kind, const void*>> calls;
        for (const auto& event : test::standin_lock::events()) {
            calls.emplace_back(event.kind, event.lock);
        }
        using test::standin_lock::Kind;
        // Two takes before the first release mean that the lock is taken again while already held,
        // so it has to allow nesting. The same four calls are expected when nothing is found: an
        // early return must release too.
        EXPECT_THAT(calls, ElementsAre(std::pair{ Kind::take, lock }, std::pair{ Kind::take, lock },
                                       std::pair{ Kind::release, lock }, std::pair{ Kind::release, lock }));
        EXPECT_EQ(test::standin_lock::unbalanced_releases(), 0u);
        EXPECT_EQ(test::standin_lock::held_by_this_thread(), 0);
    }

    using Built = std::pair<const Game::ExtraDataContainer*, const Game::ExtraDataItem*>;

    // A find needs both the presence bit and an item of that type. A second list, where given,
    // names the types whose bits are set, so bits and items can disagree: a clear bit hides an
    // item that is there, and a set bit without an item gives null.
    INSTANTIATE_TEST_SUITE_P(Containers, FindExtraData, ::testing::Values(
        ExtraDataCase{ "only item", 136, [](auto& r) {
            const auto* item = r.item(136);
            return Built{ r.container({ item }), item }; } },
        ExtraDataCase{ "after items of other types", 136, [](auto& r) {
            const auto* item = r.item(136);
            return Built{ r.container({ r.item(5), r.item(137), item }), item }; } },
        ExtraDataCase{ "two of the type: the nearer one", 136, [](auto& r) {
            const auto* first = r.item(136);
            return Built{ r.container({ r.item(5), first, r.item(136) }), first }; } },
        ExtraDataCase{ "bit set, no such item", 136, [](auto& r) {
            return Built{ r.container({ r.item(5), r.item(7) }, { 5, 7, 136 }), nullptr }; } },
        ExtraDataCase{ "item present, bit clear", 136, [](auto& r) {
            return Built{ r.container({ r.item(136) }, {}), nullptr }; } },
        ExtraDataCase{ "no presence array", 136, [](auto& r) {
            return Built{ r.container_without_presence({ r.item(136) }), nullptr }; } },
        ExtraDataCase{ "bit set, no items at all", 136, [](auto& r) {
            return Built{ r.container({}, { 136 }), nullptr }; } },
        ExtraDataCase{ "differs above the low 8 bits only", 136, [](auto& r) {
            // 0x100 | 136 is 392, whose low byte is 136 again. The bit for 136 is set so that the
            // search reaches the items, where comparing only the low byte would give a false
            // match.
            return Built{ r.container({ r.item(0x100 | 136), r.item(0x88000000u | 136) }, { 136 }), nullptr }; } },
        ExtraDataCase{ "whole value compared, match after a near miss", 136, [](auto& r) {
            const auto* item = r.item(136);
            return Built{ r.container({ r.item(0x100 | 136), item }), item }; } },
        ExtraDataCase{ "type 192 with bits set after the array", 192, [](auto& r) {
            // The item is there, yet the answer is null: 192 is past the last type that can be
            // present, whatever lies behind the array.
            return Built{ r.container({ r.item(192) }, { 191 }), nullptr }; } },
        ExtraDataCase{ "last type that can be present", 191, [](auto& r) {
            const auto* item = r.item(191);
            return Built{ r.container({ item }), item }; } }),
        test::CaseName{});

    TEST_F(GameSide, FindsAGameSettingThroughTheMapsOwnHashingAndComparison)
    {
        // With one bucket all settings share a chain, so the search has to step past other
        // entries; with more buckets it also has to pick the right one.
        for (const std::uint32_t buckets : { 1u, 3u, 16u }) {
            test::GameSettingTableStandIn settings{ buckets };
            EXPECT_EQ(Game::FindGameSetting(settings.table(), "sDropQuestItemWarning"), nullptr) << "empty map";
            settings.add("sSomethingElse", "other");
            const auto* wanted = settings.add("sDropQuestItemWarning", "You cannot drop quest items.");
            // One name continues the wanted one, and the "sDropQuestItem" asked for below is only
            // its beginning. Neither may match, so the whole name has to be compared.
            settings.add("sDropQuestItemWarningX", "longer");
            settings.add("fSomeNumber", nullptr);

            EXPECT_EQ(Game::FindGameSetting(settings.table(), "sDropQuestItemWarning"), wanted) << buckets;
            // Letter case is the map's affair: ours ignores it.
            EXPECT_EQ(Game::FindGameSetting(settings.table(), "SDROPQUESTITEMWARNING"), wanted) << buckets;
            EXPECT_EQ(Game::FindGameSetting(settings.table(), "sDropQuestItem"), nullptr) << buckets;
        }
    }

    // A setting without text gives "" and not null, so a caller can use the result as a string
    // without a check.
    TEST_F(GameSide, GivesASettingsTextOrTheEmptyTextWithoutOne)
    {
        test::GameSettingTableStandIn settings;
        EXPECT_STREQ(Game::GetSettingText(settings.add("sWithText", "Some text")), "Some text");
        EXPECT_STREQ(Game::GetSettingText(settings.add("sWithout", nullptr)), "");
    }

    TEST_F(GameSide, ReadsTheSettingTableThroughTheGameVariable)
    {
        test::GameSettingTableStandIn settings;
        test::standin_setting_table_variable = settings.table();
        EXPECT_EQ(Game::GetGameSettingTable(), settings.table());
        // The second read must see the change, so the table's address may not be remembered from
        // the first call. This also leaves the variable null for later tests.
        test::standin_setting_table_variable = nullptr;
        EXPECT_EQ(Game::GetGameSettingTable(), nullptr);
    }

    // The second value needs more than 32 bits and the third fills all of them, so a cut to 32
    // bits would show. The flag 0xFF must arrive as 255; extended with its sign it would become
    // 0xFFFFFFFF.
    TEST_F(GameSide, HandsTextValueAndZeroExtendedFlagToTheNotification)
    {
        Game::ShowNotification("first", 0, 1);
        Game::ShowNotification("second", 0x00007FF6'12345678, 0);
        Game::ShowNotification("", ~std::uintptr_t{ 0 }, 0xFF);
        using Shown = test::standin_notification::Shown;
        EXPECT_THAT(test::standin_notification::shown(), ElementsAre(
            Shown{ "first", 0, 1 }, Shown{ "second", 0x00007FF6'12345678, 0 }, Shown{ "", ~std::uintptr_t{ 0 }, 0xFF }));
    }

    class MissingGameCall : public ::testing::TestWithParam<std::uint64_t>
    {};

    // Start-up resolves all four before it patches the game, so a library
    // that lacks one ends the game there.
    TEST_P(MissingGameCall, EndsTheResolutionOfAllFourWithTheReport)
    {
        auto interface = test::warning_interface_standins();
        std::erase_if(interface, [](const test::IdAddress& entry) { return entry.id == GetParam(); });
        // Three left of four proves that the ID was in the table; otherwise nothing would have
        // been removed and the test would check the wrong thing.
        ASSERT_EQ(interface.size(), 3u);
        // Made here and not taken from GameSide, whose library maps all four IDs.
        test::GameStandIn game{ interface };
        EXPECT_FATAL_REPORT((void)Game::ResolveWarningInterface(),
                            "Failed to find the id within the address library: " + std::to_string(GetParam()) + "\n");
    }

    // Each of the four IDs is left out once, so the report has to name the one that is missing,
    // wherever it comes in the order of resolution.
    INSTANTIATE_TEST_SUITE_P(IDs, MissingGameCall, ::testing::Values(52933u, 400782u, 68233u, 68239u), test::CaseName{});
}
