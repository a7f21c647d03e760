#include "SKSE/Logger.h"

#include <memory>

#include <spdlog/spdlog.h>

#include "WinAPI.h"

namespace SKSE
{
    namespace details
    {
        std::wstring append_path(std::wstring folder, std::wstring_view part)
        {
            if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') {
                folder += L'\\';
            }
            folder += part;
            return folder;
        }
    }

    std::optional<std::wstring> log_directory()
    {
        wchar_t* buffer = nullptr;
        const long status = WinAPI::SHGetKnownFolderPathDocuments(0, &buffer);
        // The system's buffer is freed on every path, a failed call included.
        const std::unique_ptr<wchar_t, decltype(&WinAPI::CoTaskMemFree)> owner{ buffer, WinAPI::CoTaskMemFree };
        if (!buffer || status != 0) {
            log::error("failed to get known folder path");
            return std::nullopt;
        }
        // The relative part keeps its forward slashes, as Windows takes them.
        return details::append_path(buffer, L"My Games/Skyrim Special Edition/SKSE");
    }

    namespace log::details
    {
        bool enabled(level lvl) noexcept
        {
            return spdlog::default_logger_raw()->should_log(static_cast<spdlog::level::level_enum>(lvl));
        }

        void write(level lvl, const SourceLocation& location, std::string_view message)
        {
            // The column is dropped: the line pattern has no use for it.
            const spdlog::source_loc where{ location.file, static_cast<int>(location.line), location.function };
            spdlog::default_logger_raw()->log(where, static_cast<spdlog::level::level_enum>(lvl), message);
        }
    }
}
