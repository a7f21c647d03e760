#include "PluginRun.h"

#include <mutex>

#include "SKSE/Logger.h"

namespace Checker
{
    namespace
    {
        std::mutex logMutex;
        std::vector<std::string> logged;
    }

    std::vector<std::string> TakePluginLog()
    {
        const std::lock_guard lock{ logMutex };
        return std::exchange(logged, {});
    }
}

void report_fatal_error(std::string_view message, const SourceLocation& location)
{
    throw Checker::PluginStop{ std::string{ message }, location };
}

namespace SKSE::log::details
{
    // The plugin's log threshold: info and above are written.
    bool enabled(level lvl) noexcept
    {
        return lvl >= level::info && lvl < level::off;
    }

    void write(level, const SourceLocation&, std::string_view message)
    {
        const std::lock_guard lock{ Checker::logMutex };
        Checker::logged.emplace_back(message);
    }
}
