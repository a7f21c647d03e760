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

    // The player's own files that the game's process reads outside the game
    // folder, in the Wine prefix's one user: the load order in the local
    // application data folder, the game's ini files in My Games. Written by
    // a GameFolder and removed with it, so that no other game in the prefix
    // finds them.
    [[nodiscard]] std::filesystem::path LoadOrderFile();
    [[nodiscard]] std::filesystem::path GameIniFile(std::string_view name);  // "Skyrim.ini"

    class GameFolder
    {
    public:
        // SkyrimSE.exe and Data/SKSE/Plugins/Brindlewick.dll (both taken from
        // beside the test program), the settings file, and what the game
        // needs to translate the warning: Data/Brindlewick.esl, the shipped
        // English translation file and a load order that enables the .esl.
        // No ini file: the game is in English.
        explicit GameFolder(std::string_view settings = SettingsText(false, 5, false));
        ~GameFolder();
        GameFolder(const GameFolder&) = delete;
        GameFolder& operator=(const GameFolder&) = delete;

        [[nodiscard]] const std::filesystem::path& path() const noexcept { return _scratch.path(); }

        // Runs SkyrimSE.exe with the arguments in the folder and waits for it;
        // the plugin's log is emptied before and read after. The script
        // extender reads the same load order as the plugin (LoadOrderFile).
        [[nodiscard]] GameRun run(const std::vector<std::wstring>& arguments) const;

    private:
        test::ScratchFolder _scratch;
    };

    // The log lines without their source path: "[level] message".
    [[nodiscard]] std::vector<std::string> LogMessages(const GameRun& run);
}
