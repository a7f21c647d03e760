#include <memory>
#include <string>

#include "SKSE/Logger.h"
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

        std::optional<std::wstring> known_folder(long (*ask)(std::uint32_t flags, wchar_t** path))
        {
            wchar_t* buffer = nullptr;
            const long status = ask(0, &buffer);
            // The system's buffer is freed on every path, a failed call included.
            const std::unique_ptr<wchar_t, decltype(&WinAPI::CoTaskMemFree)> owner{ buffer, WinAPI::CoTaskMemFree };
            if (!buffer || status != 0) {
                return std::nullopt;
            }
            return std::wstring{ buffer };
        }

        std::optional<std::wstring> environment_variable(const wchar_t* name)
        {
            const WinAPI::DWORD needed = WinAPI::GetEnvironmentVariableW(name, nullptr, 0);
            if (needed == 0) {
                return std::nullopt;
            }
            std::wstring value(needed, L'\0');
            const WinAPI::DWORD read = WinAPI::GetEnvironmentVariableW(name, value.data(), needed);
            // 0 is an empty value; any other length means it changed in between.
            if (read == 0 || read != needed - 1) {
                return std::nullopt;
            }
            value.resize(read);
            return value;
        }
    }

    std::optional<std::wstring> documents_folder()
    {
        static std::optional<std::wstring> found;
        if (!found) {
            found = details::known_folder(WinAPI::SHGetKnownFolderPathDocuments);
        }
        return found;
    }

    std::optional<std::wstring> local_app_data_folder()
    {
        if (auto variable = details::environment_variable(L"LOCALAPPDATA")) {
            return variable;
        }
        return details::known_folder(WinAPI::SHGetKnownFolderPathLocalAppData);
    }

    std::optional<std::wstring> log_directory()
    {
        const auto documents = documents_folder();
        if (!documents) {
            log::error("failed to get known folder path");
            return std::nullopt;
        }
        // The relative part keeps its forward slashes, as Windows takes them.
        return details::append_path(*documents, L"My Games/Skyrim Special Edition/SKSE");
    }
}
