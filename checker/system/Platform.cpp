#include "system/Platform.h"

#include <cstdlib>
#include <memory>

#ifdef _WIN32
#include "TextConversion.h"
#include "WinAPI.h"
#else
#include "system/FileSystem.h"
#endif

namespace Checker
{
#ifdef _WIN32
    Path OwnFolder()
    {
        std::wstring buffer(WinAPI::MaxPath, L'\0');
        for (;;) {
            const auto size = static_cast<WinAPI::DWORD>(buffer.size());
            const WinAPI::DWORD length = WinAPI::GetModuleFileNameW(nullptr, buffer.data(), size);
            if (length == 0) {
                return {};
            }
            if (length < size) {
                buffer.resize(length);
                return Path::FromNative(buffer).parent();
            }
            // Cut off: the whole buffer was filled. Ask again with twice the room.
            buffer.resize(buffer.size() * 2);
        }
    }

    std::optional<std::string> Environment(const char* name)
    {
        const std::wstring wide = utf8_to_utf16(name).value_or(L"");
        const WinAPI::DWORD needed = WinAPI::GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
        if (needed == 0) {
            return std::nullopt;
        }
        std::wstring value(needed, L'\0');
        const WinAPI::DWORD read = WinAPI::GetEnvironmentVariableW(wide.c_str(), value.data(), needed);
        if (read >= needed) {
            return std::nullopt;
        }
        value.resize(read);
        // Its UTF-8 form as a path's, "/" for each run of separators: the report quotes it so.
        return Path::FromNative(value).utf8();
    }

    std::optional<Path> DocumentsFolder()
    {
        wchar_t* buffer = nullptr;
        const long status = WinAPI::SHGetKnownFolderPathDocuments(0, &buffer);
        // The system's buffer is freed on every path, a failed call included.
        const std::unique_ptr<wchar_t, decltype(&WinAPI::CoTaskMemFree)> owner{ buffer, WinAPI::CoTaskMemFree };
        if (!buffer || status != 0) {
            return std::nullopt;
        }
        return Path::FromNative(buffer);
    }

    void PrepareConsole()
    {
        (void)WinAPI::SetConsoleOutputCP(WinAPI::CodePageUTF8);
    }

    bool OwnsConsoleWindow()
    {
        WinAPI::DWORD processes[2]{};
        return WinAPI::GetConsoleProcessList(processes, 2) == 1;
    }
#else
    Path OwnFolder()
    {
        const auto self = ReadLink(Path::FromUtf8("/proc/self/exe"));
        return self ? self->parent() : Path{};
    }

    std::optional<std::string> Environment(const char* name)
    {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>{ value } : std::nullopt;
    }

    std::optional<Path> DocumentsFolder()
    {
        return std::nullopt;
    }

    void PrepareConsole() {}

    bool OwnsConsoleWindow()
    {
        return false;
    }
#endif
}
