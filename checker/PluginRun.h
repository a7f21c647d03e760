#pragma once
// The plugin's own code runs inside the checker to decide what the plugin
// would decide. Where the game would stop with the plugin's fatal report,
// the report here raises PluginStop with the same message, and whatever
// the plugin would write to its log is kept for the checker to show.

#include <stdexcept>
#include <string>
#include <vector>

#include "Common.h"

namespace Checker
{
    class PluginStop : public std::runtime_error
    {
    public:
        PluginStop(std::string message, const SourceLocation& where) : std::runtime_error(std::move(message)), location(where) {}

        SourceLocation location;
    };

    // The messages the plugin's code logged since the last call, oldest first.
    [[nodiscard]] std::vector<std::string> TakePluginLog();
}
