#pragma once
// A game folder laid out the way a player's is, and one run of the
// stand-in game in it as a child process.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/TestSupport.h"

namespace standin
{
    struct GameRun
    {
        int exitCode{ -1 };
        std::vector<std::string> output;  // the game's and the host's lines
        std::string logText;              // the plugin's log after the run
        std::vector<std::string> log;     // the same, line by line
    };

    // Settings file text with the three keys.
    [[nodiscard]] std::string SettingsText(bool printQuestFormID, long long totalMessageCount, bool useRandomMessages);

    class GameFolder
    {
    public:
        // SkyrimSE.exe and Data/SKSE/Plugins/Brindlewick.dll (both taken from
        // beside the test program) and the settings file.
        explicit GameFolder(std::string_view settings = SettingsText(false, 5, false));

        [[nodiscard]] const std::filesystem::path& path() const noexcept { return _scratch.path(); }

        // Runs SkyrimSE.exe with the arguments in the folder and waits for it;
        // the plugin's log is emptied before and read after.
        [[nodiscard]] GameRun run(const std::vector<std::wstring>& arguments) const;

    private:
        test::ScratchFolder _scratch;
    };

    // The log lines without their source path: "[level] message".
    [[nodiscard]] std::vector<std::string> LogMessages(const GameRun& run);
}
