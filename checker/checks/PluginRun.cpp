/*
 * Messages pass from the library's logger through keep into one vector under a mutex; taking them
 * swaps that vector for an empty one, so no message is handed out twice.
 */
#include "checks/PluginRun.h"

#include <mutex>
#include <utility>

#include "SKSE/LogSetup.h"

namespace Checker
{
    namespace
    {
        std::mutex keptLock;
        std::vector<std::string> kept;

        void keep(SKSE::log::level, std::string_view message)
        {
            const std::lock_guard lock{ keptLock };
            kept.emplace_back(message);
        }
    }

    void CapturePluginLog()
    {
        (void)TakePluginLog();
        SKSE::log::details::use_message_logger(keep);
    }

    std::vector<std::string> TakePluginLog()
    {
        const std::lock_guard lock{ keptLock };
        return std::exchange(kept, {});
    }
}
