/*
 * Keeps the log messages of the plugin's code in memory by making a sink of its own the default
 * spdlog logger's output. CapturePluginLog has to run first; until then TakePluginLog returns an
 * empty list. Each take empties the store, so a caller that wants the messages of one step
 * discards the earlier ones before it.
 */
#include "PluginRun.h"

#include <memory>
#include <mutex>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

namespace Checker
{
    namespace
    {
        class KeepingSink final : public spdlog::sinks::base_sink<std::mutex>
        {
        public:
            std::vector<std::string> take()
            {
                // base_sink holds this same mutex while it calls sink_it_, so a message cannot
                // arrive halfway through the exchange.
                const std::lock_guard lock{ mutex_ };
                return std::exchange(_kept, {});
            }

        protected:
            void sink_it_(const spdlog::details::log_msg& message) override
            {
                _kept.emplace_back(message.payload.data(), message.payload.size());
            }
            void flush_() override {}

        private:
            std::vector<std::string> _kept;
        };

        std::shared_ptr<KeepingSink> sink;
    }

    void CapturePluginLog()
    {
        sink = std::make_shared<KeepingSink>();
        auto logger = std::make_shared<spdlog::logger>("plugin", sink);
        logger->set_level(spdlog::level::info);
        spdlog::set_default_logger(std::move(logger));
    }

    std::vector<std::string> TakePluginLog()
    {
        return sink ? sink->take() : std::vector<std::string>{};
    }
}
