#pragma once
// What one run of the checks found: one finding per check, in the order a
// player reads them, and the verdict drawn from them.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Json.h"

namespace Checker
{
    enum class Status
    {
        ok,
        problem,
        not_checked,  // an earlier problem leaves nothing to check
        warning       // the plugin works, but the player should know
    };

    struct Finding
    {
        explicit Finding(std::string name, Status result = Status::ok, std::string text = {}) :
            check(std::move(name)), status(result), line(std::move(text))
        {}

        std::string check;           // "game", "plugin", "address_library", ...
        Status status{ Status::ok };
        std::string line;            // the plain words a player reads
        std::string advice;          // for a problem: what to do about it
        std::string effect;          // for a problem: what the game does meanwhile
        std::string pluginMessage;   // the plugin's own words for it, when it has some
        JsonObject facts;            // the details, for --json
    };

    struct Report
    {
        std::filesystem::path folder;
        std::vector<Finding> findings;

        // The first problem in the order that the game and the plugin meet
        // them at start-up, which is the reason the plugin gives; none when
        // the plugin will start and rewrite both paths.
        [[nodiscard]] const Finding* reason() const;
        [[nodiscard]] bool works() const { return reason() == nullptr; }
    };
}
