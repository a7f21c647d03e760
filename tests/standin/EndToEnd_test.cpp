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
    using ::testing::AllOf;
    using ::testing::Contains;
    using ::testing::ElementsAre;
    using ::testing::ElementsAreArray;
    using ::testing::Each;
    using ::testing::HasSubstr;
    using ::testing::IsEmpty;
    using ::testing::MatchesRegex;
    using ::testing::Not;
    using ::testing::StartsWith;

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
}
