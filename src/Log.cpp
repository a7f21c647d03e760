#include "Log.h"

#include <string>

#include <fmt/format.h>

#include "FatalError.h"
#include "Plugin.h"
#include "SKSE/LogSetup.h"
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
    SKSE::log::details::use_file_logger(file);
    // After the new default logger: the pattern reaches only loggers made so far.
    SKSE::log::details::set_pattern("%g(%#): [%^%l%$] %v");
}
