// The decision, for each wording index the settings can draw, whether the
// game translates the key or the plugin shows its own sentence, and from
// which file; the log line that says why; and the text each wording gives.

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "OwnWording.h"
#include "QuestItemWarning.h"
#include "Settings.h"
#include "support/CaseNames.h"
#include "support/GameRecordsStandIn.h"
#include "support/TestSupport.h"

namespace
{
    using Hooks::WordingSource;
    using ::testing::ElementsAreArray;

    // UTF-8 text of ASCII as a file the game reads: UTF-16 LE after its mark.
    std::string GameFile(std::string_view text)
    {
        // The literal holds no zero byte, so both bytes of the mark reach the string.
        std::string bytes = "\xFF\xFE";
        for (const char c : text) {
            // Low byte first, then a zero high byte: 'F' becomes 46 00. This is right for ASCII
            // alone; the two UTF-8 bytes of an accented letter would become two separate
            // characters.
            bytes += c;
            bytes += '\0';
        }
        return bytes;
    }

    // The leading asterisk is what makes the entry count as enabled; the row "listed, not enabled"
    // has the same name without it.
    constexpr const char* Enabled = "*Brindlewick.esl\r\n";
    // Plain text as it stands, which counts as a file saved in UTF-8; a row that wants the game to
    // read it wraps it in GameFile. With the English text below, index 1 is in both files, 0 and 2
    // are in this one alone, 3 is in the English one alone and 4 in neither, so each step of the
    // fallback can be told apart.
    const std::string French = "$BRWK_Msg00\tFR0 {}\r\n$BRWK_Msg01\tFR1 {}\r\n$BRWK_Msg02\tFR2 {}\r\n";
    const std::string English = "$BRWK_Msg01\tEN1 {}\r\n$BRWK_Msg03\tEN3 {}\r\n";

    // The language is fixed to FRENCH, which the expected paths and warnings repeat. A null
    // pluginsTxt stands for a missing load order and an empty optional for a missing file, which
    // is not the same as a file without entries.
    Hooks::WordingFiles Files(bool esl, const char* pluginsTxt, std::optional<std::string> language,
                              std::optional<std::string> english = std::nullopt)
    {
        Hooks::WordingFiles files;
        files.eslPresent = esl;
        // The null check comes first because a std::string must not be built from a null pointer.
        files.pluginsTxt = pluginsTxt ? std::optional<std::string>{ pluginsTxt } : std::nullopt;
        files.language = "FRENCH";
        files.languageFile = std::move(language);
        files.englishFile = std::move(english);
        return files;
    }

    // What one index comes to: where its wording was found and the text it gives. Comparing both
    // catches a right text taken from the wrong source.
    struct Shown
    {
        WordingSource source;
        std::string text;  // for the name "Q", without the form ID

        friend bool operator==(const Shown&, const Shown&) = default;
        // Lets a failed comparison print the source's number and the text instead of raw bytes.
        friend std::ostream& operator<<(std::ostream& out, const Shown& shown)
        {
            return out << static_cast<int>(shown.source) << " \"" << shown.text << "\"";
        }
    };

    struct PlanCase
    {
        const char* what;
        Hooks::WordingFiles files;
        // 64 bits wide, because the count for the full range of indices, 2^32, does not fit in 32.
        std::uint64_t drawable;
        // May be shorter than drawable: the indices past its end are not compared.
        std::vector<Shown> shown;  // by index
        std::string warning;       // "" for none; else the start of the line, up to "itself."
    };

    // GoogleTest finds this by the argument's type and prints the row's name instead of its
    // contents.
    void PrintTo(const PlanCase& c, std::ostream* out) { *out << c.what; }

    class Plan : public ::testing::TestWithParam<PlanCase>
    {};

    TEST_P(Plan, DecidesEachIndexAndSaysWhy)
    {
        const PlanCase& c = GetParam();
        const Hooks::WordingPlan plan = Hooks::PlanWordings(c.files, c.drawable);
        std::vector<Shown> shown;
        // Bounded by the expected rows, not by drawable, so the row with 2^32 indices looks up
        // index 0 alone.
        for (std::uint32_t index = 0; index < c.shown.size(); ++index) {
            const Hooks::Wording& wording = plan.find(index);
            // A wording of the game's comes out as its key with the name in braces,
            // "$BRWK_Msg00{Q}"; one from the other sources comes out as the finished sentence.
            shown.push_back({ wording.source, Hooks::details::ComposeWording(wording, "Q", std::nullopt) });
        }
        EXPECT_THAT(shown, ElementsAreArray(c.shown));
        // A row without a warning claims that the game translates every drawable index, and a row
        // with one claims the opposite.
        EXPECT_EQ(plan.game_translates_all(), c.warning.empty());
        if (!c.warning.empty()) {
            // Fatal, since the next line dereferences the optional.
            ASSERT_TRUE(plan.warning.has_value());
            // Compares the start alone, so a row need not repeat the advice that ends the line;
            // TellsThePlayerWhatToDo checks one line in full.
            EXPECT_EQ(plan.warning->substr(0, c.warning.size()), c.warning);
        }
    }

    constexpr auto G = WordingSource::game;
    constexpr auto L = WordingSource::language;
    constexpr auto E = WordingSource::english;
    constexpr auto B = WordingSource::builtin;
    // Also the expected text for indices past the built-in wordings, such as 5 and 6 in the table.
    const std::string Builtin0 = "You cannot drop or store this item. The quest Q needs it.";
    const std::string Builtin3 = "The quest Q still requires this item. You cannot part with it yet.";
    // The middle of every warning, between the reason and the list of sources the plugin uses.
    const std::string Cannot = ", so the game cannot translate the warning; Brindlewick shows ";
    const std::string FrenchFile = "Data/Interface/Translations/Brindlewick_FRENCH.txt";

    // A missing or disabled .esl, a missing load order or a UTF-8 file takes every index from the
    // game, though the plugin still reads the French text itself. A gap in a readable file moves
    // just the indices it lacks. With French and English and five drawable indices, 0 to 2 stay
    // with the game, 3 comes from English as "EN3 Q", 4 is built in, and the warning names the
    // first gap, $BRWK_Msg03.
    INSTANTIATE_TEST_SUITE_P(Files, Plan, ::testing::Values(
        PlanCase{ "every index in a file the game reads", Files(true, Enabled, GameFile(French)), 3,
                  { { G, "$BRWK_Msg00{Q}" }, { G, "$BRWK_Msg01{Q}" }, { G, "$BRWK_Msg02{Q}" } }, "" },
        PlanCase{ "the first index alone, not drawn at random", Files(true, Enabled, GameFile("$BRWK_Msg00\tx {}\r\n")), 1,
                  { { G, "$BRWK_Msg00{Q}" } }, "" },
        PlanCase{ "no .esl", Files(false, Enabled, GameFile(French)), 2, { { L, "FR0 Q" }, { L, "FR1 Q" } },
                  "Data/Brindlewick.esl is missing" + Cannot + "the FRENCH wordings itself." },
        PlanCase{ "no load order", Files(true, nullptr, GameFile(French)), 1, { { L, "FR0 Q" } },
                  "%LOCALAPPDATA%\\Skyrim Special Edition\\plugins.txt is missing" + Cannot + "the FRENCH wordings itself." },
        PlanCase{ "the .esl listed, not enabled", Files(true, "Brindlewick.esl\r\n", GameFile(French)), 1, { { L, "FR0 Q" } },
                  "Brindlewick.esl is not enabled in plugins.txt" + Cannot + "the FRENCH wordings itself." },
        PlanCase{ "a file in UTF-8", Files(true, Enabled, French), 1, { { L, "FR0 Q" } },
                  FrenchFile + " is saved as UTF-8, which the game does not read" + Cannot + "the FRENCH wordings itself." },
        PlanCase{ "no language file", Files(true, Enabled, std::nullopt, English), 2, { { B, Builtin0 }, { E, "EN1 Q" } },
                  FrenchFile + " is missing" + Cannot + "the ENGLISH wordings and its built-in English wordings itself." },
        PlanCase{ "indices the language's file lacks, from English, then built in", Files(true, Enabled, GameFile(French), English), 5,
                  { { G, "$BRWK_Msg00{Q}" }, { G, "$BRWK_Msg01{Q}" }, { G, "$BRWK_Msg02{Q}" }, { E, "EN3 Q" },
                    { B, "This item cannot leave your inventory while the quest Q needs it." } },
                  FrenchFile + " lacks $BRWK_Msg03, which the settings can show" + Cannot +
                      "the ENGLISH wordings and its built-in English wordings itself." },
        PlanCase{ "the language's file, then English", Files(false, Enabled, French, English), 4,
                  { { L, "FR0 Q" }, { L, "FR1 Q" }, { L, "FR2 Q" }, { E, "EN3 Q" } },
                  "Data/Brindlewick.esl is missing" + Cannot + "the FRENCH wordings and the ENGLISH wordings itself." },
        PlanCase{ "all three sources", Files(false, Enabled, "$BRWK_Msg00\tFR0 {}\r\n", English), 3,
                  { { L, "FR0 Q" }, { E, "EN1 Q" }, { B, "You must keep this for now. The quest Q depends on it." } },
                  "Data/Brindlewick.esl is missing" + Cannot +
                      "the FRENCH wordings, the ENGLISH wordings and its built-in English wordings itself." },
        PlanCase{ "indices beyond the built-in ones", Files(true, Enabled, GameFile(French)), 7,
                  { { G, "$BRWK_Msg00{Q}" }, { G, "$BRWK_Msg01{Q}" }, { G, "$BRWK_Msg02{Q}" }, { B, Builtin3 },
                    { B, "This item cannot leave your inventory while the quest Q needs it." }, { B, Builtin0 }, { B, Builtin0 } },
                  FrenchFile + " lacks $BRWK_Msg03" },
        PlanCase{ "a key's first line", Files(false, Enabled, "$BRWK_Msg00\tfirst {}\r\n$BRWK_Msg00\tsecond {}\r\n"), 1,
                  { { L, "first Q" } }, "Data/Brindlewick.esl is missing" },
        // Only keys as the plugin writes them: "$BRWK_Msg5" is not index 5.
        PlanCase{ "keys the plugin never shows",
                  Files(true, Enabled, GameFile("$BRWK_Msg5\tfive\r\n$BRWK_Msg005\tfive\r\n$BRWK_Msg0x\tx\r\n$brwk_msg00\tx\r\n")), 1,
                  { { B, Builtin0 } }, FrenchFile + " lacks $BRWK_Msg00" },
        PlanCase{ "the whole 32-bit range of indices", Files(true, Enabled, GameFile(French)), std::uint64_t{ 1 } << 32,
                  { { G, "$BRWK_Msg00{Q}" } }, FrenchFile + " lacks $BRWK_Msg03" }),
        test::CaseName{});

    TEST(Plan, DecidesNoMoreIndicesThanAFileCanGive)
    {
        // 1048576 drawable indices, and a file whose one key has three digits: the plan must stop
        // at its limit and still reach index 100.
        const auto plan = Hooks::PlanWordings(Files(false, nullptr, "$BRWK_Msg100\thundred {}\r\n"), 1u << 20);
        EXPECT_EQ(plan.wordings.size(), Hooks::details::MostWordings);
        EXPECT_EQ(Hooks::details::ComposeWording(plan.find(100), "Q", std::nullopt), "hundred Q");
        // This index lies beyond even the drawable count, and find must still give a wording for
        // it.
        EXPECT_EQ(plan.find(0xFFFFFFFF).source, WordingSource::builtin);
        EXPECT_EQ(Hooks::details::ComposeWording(plan.find(5000), "Q", std::nullopt), Builtin0);
    }

    TEST(Plan, TellsThePlayerWhatToDo)
    {
        // The load order exists and enables another plugin, so the reason is "not enabled" rather
        // than a missing plugins.txt.
        const auto plan = Hooks::PlanWordings(Files(true, "*Other.esp\r\n", GameFile(French)), 1);
        // An empty optional compares unequal to the text, so a missing warning fails here without
        // a check of its own.
        EXPECT_EQ(plan.warning, "Brindlewick.esl is not enabled in plugins.txt, so the game cannot translate the warning; "
                                "Brindlewick shows the FRENCH wordings itself. Enable Brindlewick.esl to use the game's "
                                "translation.");
    }

    struct ComposeCase
    {
        const char* what;
        std::string wording;
        // A view is enough because the rows pass string literals, which live as long as the
        // program. No name is a case of its own: with a form ID the brackets stand alone, without
        // one the place is left empty.
        std::optional<std::string_view> name;
        // Shown in brackets as eight upper-case hex digits, padded with zeros: 0x0001A2B3 gives
        // [0001A2B3].
        std::optional<std::uint32_t> formID;
        std::string text;
    };

    void PrintTo(const ComposeCase& c, std::ostream* out) { *out << c.what; }

    class OwnSentence : public ::testing::TestWithParam<ComposeCase>
    {};

    TEST_P(OwnSentence, IsTheWordingAsPlainTextWithTheArgumentAtItsFirstBraces)
    {
        const ComposeCase& c = GetParam();
        // The source matters: with language the braces are replaced by the argument, whereas a key
        // for the game keeps them.
        const auto wording = Hooks::WordingParts(WordingSource::language, c.wording);
        EXPECT_EQ(Hooks::details::ComposeWording(wording, c.name, c.formID), c.text);
    }

    // The last three rows show that the cut at 2048 bytes applies to the wording before the
    // argument goes in. 3000 x's lose their "{}" altogether. 2047 x's and a two-byte character
    // would end at 2049, so the whole character goes and 2047 bytes remain. 2046 x's and "{}" end
    // exactly at 2048, so the place survives, the y's go, and Q is filled in.
    INSTANTIATE_TEST_SUITE_P(Wordings, OwnSentence, ::testing::Values(
        ComposeCase{ "a name", "The quest {} needs it.", "Main Quest", std::nullopt, "The quest Main Quest needs it." },
        ComposeCase{ "a name and form ID", "The quest {} needs it.", "Main Quest", 0x0001A2B3,
                     "The quest Main Quest [0001A2B3] needs it." },
        ComposeCase{ "a form ID alone", "{}!", std::nullopt, 0xABCDEF01, "[ABCDEF01]!" },
        ComposeCase{ "neither", "<{}>", std::nullopt, std::nullopt, "<>" },
        ComposeCase{ "two places", "{} and {}", "Q", std::nullopt, "Q and {}" },
        ComposeCase{ "format codes of printf and fmt", "100% {0} %s %n {:x} {}", "Q", std::nullopt, "100% {0} %s %n {:x} Q" },
        ComposeCase{ "no place for the argument", "Keep this.", "Q", 0x1, "Keep this." },
        ComposeCase{ "an empty wording", "", "Q", std::nullopt, "" },
        ComposeCase{ "braces apart", "{ } {", "Q", std::nullopt, "{ } {" },
        ComposeCase{ "a long wording, cut", std::string(3000, 'x') + "{}", "Q", std::nullopt, std::string(2048, 'x') },
        ComposeCase{ "a long wording, cut before a character it would split",
                     std::string(2047, 'x') + "\xC3\xA9{}", "Q", std::nullopt, std::string(2047, 'x') },
        ComposeCase{ "its place just before the cut", std::string(2046, 'x') + "{}" + std::string(100, 'y'), "Q", std::nullopt,
                     std::string(2046, 'x') + "Q" }),
        test::CaseName{});

    TEST(OwnSentence, TheGamesKeyKeepsItsBraces)
    {
        // The index is padded to two digits and grows beyond that as needed: 7 gives 07, 123 stays
        // 123, and the largest index takes ten digits.
        for (const auto& [index, text] : std::vector<std::pair<std::uint32_t, std::string>>{
                 { 0, "$BRWK_Msg00{Q [0001A2B3]}" }, { 7, "$BRWK_Msg07{Q [0001A2B3]}" }, { 123, "$BRWK_Msg123{Q [0001A2B3]}" },
                 { 0xFFFFFFFF, "$BRWK_Msg4294967295{Q [0001A2B3]}" } }) {
            EXPECT_EQ(Hooks::details::ComposeWording(Hooks::KeyWording(index), "Q", 0x0001A2B3), text);
        }
    }

    TEST(DrawableWordings, AreTheCountDrawnAtRandomElseTheFirst)
    {
        using Hooks::details::DrawableWordings;
        EXPECT_EQ(DrawableWordings(5, true), 5u);
        // Without random choice the first wording is the one shown, whatever the count.
        EXPECT_EQ(DrawableWordings(5, false), 1u);
        // Zero and negative counts still leave one index, so there is a wording to show.
        EXPECT_EQ(DrawableWordings(0, true), 1u);
        EXPECT_EQ(DrawableWordings(-3, true), 1u);
        // Capped at the number of values a 32-bit index can take.
        EXPECT_EQ(DrawableWordings(std::numeric_limits<std::int64_t>::max(), true), std::uint64_t{ 1 } << 32);
    }

    // The warning takes the plan in use, and the key again without one.
    TEST(OwnSentence, IsWhatTheWarningShowsWhileAPlanIsInUse)
    {
        test::GameRecordBuilder records;
        const auto* quest = records.quest("Main Quest");
        // The settings are shared by the whole program, so the test sets both it depends on: the
        // first wording, and no form ID after the name.
        Config::useRandomMessages.value = false;
        Config::printQuestFormID.value = false;
        const auto plan = Hooks::PlanWordings(Files(false, nullptr, "$BRWK_Msg00\tThe quest {} keeps it.\r\n"), 1);

        // The plan is passed by address and is local to this test, so it has to be withdrawn
        // before the test returns.
        Hooks::UseWordings(&plan);
        // Built while the plan is in use and kept for the check after it is withdrawn.
        const std::string own = Hooks::BuildWarningText(quest);
        Hooks::UseWordings(nullptr);
        EXPECT_EQ(own, "The quest Main Quest keeps it.");
        EXPECT_EQ(Hooks::BuildWarningText(quest), "$BRWK_Msg00{Main Quest}");
    }
}
