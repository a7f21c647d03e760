#pragma once
// Logging through the log library's current default logger. Every call
// carries its level, an fmt message and the caller's source location;
// lines below the logger's level are never formatted.
//
//     SKSE::log::warn("VirtualAlloc failed with code: 0x{:08X}", code);
//
// Also the user's folders that the log and the player's files lie in
// (log_directory and the rest of the first block), defined in
// src/SKSE/LogDirectory.cpp. They stay declared here, where the plugin's
// files already look, so that none of them gains an include line: log and
// fatal lines carry their caller's line number. Where the log library's
// default logger writes is LogSetup.h.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "SourceLocation.h"

namespace SKSE
{
    // The script extender's log folder under the user's Documents, or no
    // result (after an error line) when Documents cannot be obtained.
    // Plain UTF-16 text rather than std::filesystem::path, whose conversions
    // would bring the C++ run-time library's locale code into the DLL.
    std::optional<std::wstring> log_directory();

    // The user's Documents folder, asked of Windows until it names one and
    // kept from then on: the log and the game's ini files both lie under it,
    // and under Wine each ask costs a fifth of a millisecond of start-up.
    // For the start-up's thread.
    std::optional<std::wstring> documents_folder();

    // The user's local application data folder, where the game keeps its
    // load order: the LOCALAPPDATA variable, which Windows sets for every
    // process from the same known folder, and the known folder itself only
    // when the variable is unset or empty. Under Wine reading the variable
    // takes microseconds, asking for the known folder a quarter of a
    // millisecond of start-up.
    std::optional<std::wstring> local_app_data_folder();

    namespace details
    {
        // `folder` and the relative `part` joined as std::filesystem::path's
        // append does it on Windows: one backslash between the two, none
        // added when the folder is empty or already ends in a separator.
        [[nodiscard]] std::wstring append_path(std::wstring folder, std::wstring_view part);

        // The known folder that `ask` (a WinAPI::SHGetKnownFolderPath...
        // wrapper) names, the system's buffer freed; none when Windows
        // cannot name it.
        [[nodiscard]] std::optional<std::wstring> known_folder(long (*ask)(std::uint32_t flags, wchar_t** path));

        // The value of the process's environment variable `name`; none when
        // it is unset or empty, or changed while it was read.
        [[nodiscard]] std::optional<std::wstring> environment_variable(const wchar_t* name);
    }

    namespace log
    {
        // The log library's own numbering.
        enum class level : int
        {
            trace = 0,
            debug = 1,
            info = 2,
            warning = 3,
            error = 4,
            critical = 5,
            off = 6
        };

        namespace details
        {
            [[nodiscard]] bool enabled(level lvl) noexcept;
            void write(level lvl, const SourceLocation& location, std::string_view message);

            template <class... Args>
            void log(level lvl, const SourceLocation& location,
                     fmt::format_string<Args...> format, Args&&... args)
            {
                if (enabled(lvl)) {
                    write(lvl, location, fmt::format(format, std::forward<Args>(args)...));
                }
            }
        }

#define BRINDLEWICK_LOG_LEVEL(NAME, LEVEL)                                                      \
    template <class... Args>                                                                    \
    struct NAME                                                                                 \
    {                                                                                           \
        NAME(fmt::format_string<Args...> format, Args&&... args,                                \
             const SourceLocation& location = SourceLocation::current())                        \
        {                                                                                       \
            details::log<Args...>(LEVEL, location, format, std::forward<Args>(args)...);        \
        }                                                                                       \
    };                                                                                          \
    template <class... Args>                                                                    \
    NAME(fmt::format_string<Args...>, Args&&...) -> NAME<Args...>;

        BRINDLEWICK_LOG_LEVEL(debug, level::debug)
        BRINDLEWICK_LOG_LEVEL(info, level::info)
        BRINDLEWICK_LOG_LEVEL(warn, level::warning)
        BRINDLEWICK_LOG_LEVEL(error, level::error)
        BRINDLEWICK_LOG_LEVEL(critical, level::critical)

#undef BRINDLEWICK_LOG_LEVEL
    }
}
