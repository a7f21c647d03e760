// The plugin in the stand-in game, as a player's game runs it: a game
// folder with SkyrimSE.exe, the plugin and its settings; the game started as
// a child process; its output, its exit code and the plugin's log read
// after it ends.

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "GameRun.h"

#include "support/CaseNames.h"

namespace
{
    using namespace standin;
    using ::testing::Contains;
    using ::testing::ElementsAre;
    using ::testing::Each;
    using ::testing::HasSubstr;
    using ::testing::IsEmpty;
    using ::testing::Not;
    using ::testing::StartsWith;

    // gtest's own regular expressions on Windows lack groups and counts.
    MATCHER_P(FullyMatches, pattern, std::string{ "matches " } + pattern)
    {
        return std::regex_match(arg, std::regex{ pattern });
    }

    const std::string GameText = "You cannot drop quest items.";
    const std::string Greeting = "[info] Brindlewick v1-4-0-0";
    // What the game's own code hands its notification on each path.
    const char* const DropArguments = "value 0x0 flag 0x01";
    const char* const StoreArguments = "value 0xACE5EED0042 flag 0x7F";

    std::vector<std::string> LinesStartingWith(const GameRun& run, std::string_view prefix)
    {
        std::vector<std::string> lines;
        for (const std::string& line : run.output) {
            if (line.starts_with(prefix)) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    std::vector<std::string> Notifications(const GameRun& run)
    {
        return LinesStartingWith(run, "game: notification ");
    }

    std::string Shown(const std::string& text, const char* arguments)
    {
        return "game: notification \"" + text + "\" " + arguments;
    }

    // Every call into the drop and store functions returned with the
    // callee-saved registers and rsp as they were.
    void ExpectRegistersPreserved(const GameRun& run, std::size_t calls)
    {
        EXPECT_THAT(LinesStartingWith(run, "game: register"), Each("game: registers preserved"));
        EXPECT_EQ(LinesStartingWith(run, "game: registers preserved").size(), calls);
    }

    TEST(GameAlone, ShowsItsOwnTextForEveryRefusal)
    {
        const GameFolder game;
        const GameRun run = game.run({ L"--no-plugin" });

        EXPECT_EQ(run.exitCode, 0);
        EXPECT_THAT(LinesStartingWith(run, "host:"), IsEmpty());
        EXPECT_THAT(Notifications(run), ElementsAre(Shown(GameText, DropArguments), Shown(GameText, StoreArguments),
                                                    Shown(GameText, DropArguments)));
        ExpectRegistersPreserved(run, 3);
    }

    TEST(Startup, TheHostReadsTheVersionRecordAndAGoodStartLogsOnlyTheGreeting)
    {
        const GameFolder game;
        const GameRun run = game.run({ L"--no-branch-pool" });

        EXPECT_EQ(run.exitCode, 0);
        EXPECT_THAT(run.output, Contains("host: plugin \"Brindlewick\", version 1.4.0.0 (0x01040000), "
                                         "runtime 1.6.353.0 (0x01061610)"));
        EXPECT_THAT(run.output, Contains("host: SKSEPlugin_Load returned true"));
        EXPECT_THAT(LogMessages(run), ElementsAre(Greeting));
    }

    TEST(Startup, CallsTheHostInOrderAndTakesTheTrampolineFromItsBranchPool)
    {
        const GameFolder game;
        const GameRun run = game.run({});

        std::vector<std::string> calls = LinesStartingWith(run, "host: ");
        ASSERT_FALSE(calls.empty());
        calls.erase(calls.begin());  // the version record
        EXPECT_THAT(calls, ElementsAre(
            "host: plugin handle -> 1", "host: third function",
            "host: query interface 1 -> offered", "host: query interface 2 -> offered",
            "host: query interface 3 -> offered", "host: query interface 4 -> offered",
            "host: query interface 7 -> offered", "host: query interface 5 -> offered",
            "host: interface 5 lookup 0", "host: interface 5 lookup 1", "host: interface 5 lookup 2",
            "host: interface 5 lookup 3", "host: interface 5 lookup 4",
            "host: query interface 6 -> offered",
            "host: interface 6 function 1", "host: interface 6 function 2", "host: interface 6 function 3",
            "host: branch pool allocation (handle 1, 64 bytes) -> granted",
            "host: SKSEPlugin_Load returned true"));
    }

    struct SessionCase
    {
        const char* name;
        bool printQuestFormID;
        const char* amulet;  // what dropping the quest's amulet shows
        const char* letter;  // what storing the letter shows
    };

    void PrintTo(const SessionCase& param, std::ostream* out) { *out << param.name; }

    class Session : public ::testing::TestWithParam<SessionCase>
    {};

    // Quest items name their quest, ordinary ones keep the game's text; every
    // notification gets the arguments its path prepared, and the game's
    // registers come back intact on every path, the allowed drop included.
    TEST_P(Session, NamesTheQuestOrKeepsTheGamesText)
    {
        const SessionCase& param = GetParam();
        const GameFolder game(SettingsText(param.printQuestFormID, 5, false));
        const GameRun run = game.run({ L"drop:quest", L"store:letter", L"drop:ordinary", L"store:ordinary",
                                       L"drop:bare", L"dropok:quest" });

        EXPECT_EQ(run.exitCode, 0);
        EXPECT_THAT(Notifications(run), ElementsAre(Shown(param.amulet, DropArguments), Shown(param.letter, StoreArguments),
                                                    Shown(GameText, DropArguments), Shown(GameText, StoreArguments),
                                                    Shown(GameText, DropArguments)));
        EXPECT_THAT(run.output, Contains("game: dropped \"Amulet of Kings\""));
        ExpectRegistersPreserved(run, 6);
        // Two nested holds per container looked at: two for the amulet, one
        // for the letter and one for each ordinary item.
        EXPECT_THAT(run.output, Contains("game: container locks taken 10, released 10, deepest 2, unbalanced 0, still held 0"));
        EXPECT_THAT(LogMessages(run), ElementsAre(Greeting));
    }

    INSTANTIATE_TEST_SUITE_P(Settings, Session, ::testing::Values(
        SessionCase{ "NamesOnly", false, "$BRWK_Msg00{Main Quest}", "$BRWK_Msg00{DA05Store}" },
        SessionCase{ "WithFormIDs", true, "$BRWK_Msg00{Main Quest [0003372B]}", "$BRWK_Msg00{DA05Store [0002C9A1]}" }),
        test::CaseName{});

    TEST(Session, DrawsRandomWordingsFromTheMessageCount)
    {
        const GameFolder game(SettingsText(false, 3, true));
        const GameRun run = game.run(std::vector<std::wstring>(24, L"drop:quest"));

        const std::vector<std::string> shown = Notifications(run);
        EXPECT_EQ(shown.size(), 24u);
        EXPECT_THAT(shown, Each(FullyMatches(R"(game: notification "\$BRWK_Msg0[012]\{Main Quest\}" value 0x0 flag 0x01)")));
        EXPECT_THAT(shown, Not(Each(shown.front())));
    }

    // What a player reads: the game looks the key up in the English file
    // that the release archive ships, and puts the quest's name (the text
    // between the braces) where the wording has "{}".
    TEST(Session, ReadsAsASentenceThroughTheShippedEnglishTranslations)
    {
        const GameFolder game;
        const GameRun run = game.run({ L"drop:quest", L"store:letter" });

        EXPECT_THAT(LinesStartingWith(run, "game: the player reads "), ElementsAre(
            "game: the player reads \"You cannot drop or store this item. The quest Main Quest needs it.\"",
            "game: the player reads \"You cannot drop or store this item. The quest DA05Store needs it.\""));
    }

    // The bytes after installation, each stub and what the drop path's
    // stub leads to: the handler, then the game's own reload of r14, then
    // the game's epilogue.
    TEST(Patches, RewriteBothSitesThroughStubsToTheHandler)
    {
        const GameFolder game;
        const GameRun run = game.run({ L"--show-code" });

        const std::vector<std::string> code = LinesStartingWith(run, "code: ");
        EXPECT_THAT(code, Contains("code: drop branch -> branch pool"));
        EXPECT_THAT(code, Contains("code: store branch -> branch pool"));
        EXPECT_THAT(code, Contains(FullyMatches("code: drop\\+0x3D: 4C 89 F1 90 90 90 90 41 B0 01 33 D2"
                                                "( 90){11} E9( [0-9A-F]{2}){4}")));
        EXPECT_THAT(code, Contains("code: drop+0x108: 48 83 C4 48 5D 5B C3"));
        EXPECT_THAT(code, Contains(FullyMatches("code: store\\+0x3A4: 4C 89 E1 90 90 90 90 E8( [0-9A-F]{2}){4} "
                                                "C6 44 24 20 01 E9 01 00 00 00")));
        EXPECT_THAT(code, Contains(FullyMatches("code: drop stub: FF 25 00 00 00 00( [0-9A-F]{2}){8}")));
        EXPECT_THAT(code, Contains(FullyMatches("code: store stub: FF 25 00 00 00 00( [0-9A-F]{2}){8}")));

        std::string storeTarget;
        for (const std::string& line : code) {
            if (line.starts_with("code: store stub -> ")) {
                storeTarget = line.substr(20);
            }
        }
        ASSERT_THAT(storeTarget, StartsWith("Brindlewick.dll+0x"));
        EXPECT_THAT(code, Contains("code: drop sequence: call " + storeTarget + "; mov r14, [rsp+0x40]; jmp drop+0x108"));
    }

    TEST(Patches, WithoutABranchPoolTheTrampolineIsPlacedNearTheGame)
    {
        const GameFolder game;
        const GameRun run = game.run({ L"--no-branch-pool", L"--show-code", L"drop:quest", L"store:letter" });

        EXPECT_EQ(run.exitCode, 0);
        EXPECT_THAT(run.output, Contains("host: query interface 7 -> none"));
        EXPECT_THAT(run.output, Contains(StartsWith("code: drop branch -> own block ")));
        EXPECT_THAT(run.output, Contains(StartsWith("code: store branch -> own block ")));
        EXPECT_THAT(Notifications(run), ElementsAre(Shown("$BRWK_Msg00{Main Quest}", DropArguments),
                                                    Shown("$BRWK_Msg00{DA05Store}", StoreArguments)));
        ExpectRegistersPreserved(run, 2);
    }

    struct FatalCase
    {
        const char* name;
        std::vector<std::wstring> arguments;
        const char* message;
    };

    void PrintTo(const FatalCase& param, std::ostream* out) { *out << param.name; }

    class FatalStart : public ::testing::TestWithParam<FatalCase>
    {};

    const char* const PatternFailure =
        "A pattern has failed to match.\nThis means the plugin is incompatible with the current version of the game "
        "(1.6.353). Head to the mod page of this plugin to see if an update is available.";

    // The process ends with exit code 1 and the report's critical line, and
    // the session never starts.
    TEST_P(FatalStart, EndsTheGameWithItsReport)
    {
        const GameFolder game;
        const GameRun run = game.run(GetParam().arguments);

        EXPECT_EQ(run.exitCode, 1);
        EXPECT_THAT(LinesStartingWith(run, "game: the player"), IsEmpty());
        EXPECT_THAT(run.logText, HasSubstr(std::string{ "[critical] " } + GetParam().message));
    }

    INSTANTIATE_TEST_SUITE_P(Failures, FatalStart, ::testing::Values(
        FatalCase{ "DropTailJump", { L"--alter=drop:0x54" }, PatternFailure },
        FatalCase{ "MissingAddressLibrary", { L"--no-address-library" },
                   "Failed to locate an appropriate address library with the path: Data/SKSE/Plugins/versionlib-1-6-353-0.bin" },
        FatalCase{ "NullLoadInterface", { L"--null-interface" }, "interface is null" },
        // Places that the address library gives outside the game's code: the
        // report comes before anything reads there (no access violation).
        FatalCase{ "DropPathBeyondTheImage", { L"--place=51857:0x7FFF0000" },
                   "The address library Data/SKSE/Plugins/versionlib-1-6-353-0.bin puts ID 51857 at offset 0x7FFF0000, "
                   "outside the game's code (the game's image ends at offset 0x" },
        FatalCase{ "StorePathInTheHeaders", { L"--place=51141:0x40" },
                   "The address library Data/SKSE/Plugins/versionlib-1-6-353-0.bin puts ID 51141 at offset 0x40, "
                   "outside the game's code (in the headers of the game's image, before its first section at offset 0x1000). "
                   "Install the address library for this game version again." },
        FatalCase{ "NotificationBeyondTheImage", { L"--place=52933:0x7FFF0000" },
                   "The address library Data/SKSE/Plugins/versionlib-1-6-353-0.bin puts ID 52933 at offset 0x7FFF0000, "
                   "outside the game's code" }),
        test::CaseName{});
}
