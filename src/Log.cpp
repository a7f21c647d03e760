#include "Log.h"

#include <memory>
#include <string>

#include <fmt/format.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include "FatalError.h"
#include "Plugin.h"
#include "SKSE/Logger.h"

void InitializeLog()
{
    auto folder = SKSE::log_directory();
    if (!folder) {
        report_fatal_error("Failed to find standard logging directory");
    }
    // Opened by its UTF-16 path: a Documents folder outside the ANSI code
    // page (a user name in Cyrillic, say) must not cost the player the log.
    // The plugin's name is ASCII, so widening it unit by unit is exact.
    const std::string name = fmt::format("{}.log", PluginName);
    OpenLog(SKSE::details::append_path(*folder, std::wstring{ name.begin(), name.end() }));
}

void OpenLog(const std::wstring& file)
{
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(file, true);
    auto logger = std::make_shared<spdlog::logger>("global log", std::move(sink));
    logger->set_level(spdlog::level::info);
    logger->flush_on(spdlog::level::info);
    spdlog::set_default_logger(std::move(logger));
    // After set_default_logger: the pattern reaches only registered loggers.
    spdlog::set_pattern("%g(%#): [%^%l%$] %v", spdlog::pattern_time_type::local);
}
