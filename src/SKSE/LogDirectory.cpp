#include <memory>
#include <string>

#include "SKSE/Logger.h"
#include "WinAPI.h"

namespace SKSE
{
    std::optional<std::filesystem::path> log_directory()
    {
        wchar_t* buffer = nullptr;
        const long status = WinAPI::SHGetKnownFolderPathDocuments(0, &buffer);
        // The system's buffer is freed on every path, a failed call included.
        const std::unique_ptr<wchar_t, decltype(&WinAPI::CoTaskMemFree)> owner{ buffer, WinAPI::CoTaskMemFree };
        if (!buffer || status != 0) {
            log::error("failed to get known folder path");
            return std::nullopt;
        }
        std::filesystem::path path{ std::wstring{ buffer } };
        path /= std::filesystem::path{ "My Games/Skyrim Special Edition/SKSE" };
        return path;
    }
}
