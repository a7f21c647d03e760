#pragma once
// The command line: brindlewick-check [GAME_FOLDER] [--exe NAME] [--no-mod-organizer] [--json]

#include <optional>
#include <string>
#include <vector>

namespace Checker
{
    struct Arguments
    {
        std::optional<std::string> folder;      // UTF-8
        std::optional<std::string> executable;  // UTF-8
        bool noModOrganizer{ false };           // the game as it starts without Mod Organizer 2
        bool json{ false };
        bool help{ false };
        std::string error;                      // a usage error, in plain words
    };

    // The arguments after the program's name.
    [[nodiscard]] Arguments ParseArguments(const std::vector<std::string>& arguments);

    [[nodiscard]] std::string UsageText();
}
