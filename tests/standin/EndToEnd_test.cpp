// The plugin in the stand-in game, as a player's game runs it: a game
// folder with SkyrimSE.exe, the plugin and its settings; the game started as
// a child process; its output, its exit code and the plugin's log read
// after it ends.

#include <regex>
#include <string>
#include <vector>

#include "GameRun.h"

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
        FatalCase{ "MissingAddressLibrary", { L"--no-address-library" },
                   "Failed to locate an appropriate address library with the path: Data/SKSE/Plugins/versionlib-1-6-353-0.bin" },
        FatalCase{ "NullLoadInterface", { L"--null-interface" }, "interface is null" }),
        [](const auto& param) { return std::string{ param.param.name }; });
}
