/*
 * Asks the operating system about the running program: its folder, environment variables, the
 * Documents folder and its console. One half is compiled on Windows and the other elsewhere, with
 * the same signatures, so callers need no conditions of their own. A lookup that fails comes back
 * as an empty path or an empty optional.
 */
#include "Platform.h"

#include <cstdlib>
#include <memory>
#include <system_error>

#include "GamePaths.h"

#ifdef _WIN32
#include "WinAPI.h"
#endif

namespace Checker
{
#ifdef _WIN32
    std::filesystem::path OwnFolder()
    {
        std::wstring buffer(WinAPI::MaxPath, L'\0');
        for (;;) {
            const auto size = static_cast<WinAPI::DWORD>(buffer.size());
            const WinAPI::DWORD length = WinAPI::GetModuleFileNameW(nullptr, buffer.data(), size);
            if (length == 0) {
                return {};
            }
            // A full buffer means the path may be cut off, so only a length below the size is
            // accepted. Resizing to that length drops the unused null characters before the path
            // is built.
            if (length < size) {
                buffer.resize(length);
                return std::filesystem::path{ buffer }.parent_path();
            }
            // Cut off: the whole buffer was filled. Ask again with twice the room.
            buffer.resize(buffer.size() * 2);
        }
    }

    std::optional<std::string> Environment(const char* name)
    {
        const std::wstring wide = PathFromUtf8(name).wstring();
        // Without a buffer the call returns the size including the closing null: 4 for the value
        // abc. The second call returns the length without it, 3, so a result of 4 or more means
        // that the value grew in between.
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
        return Utf8(std::filesystem::path{ value });
    }

    std::optional<std::filesystem::path> DocumentsFolder()
    {
        wchar_t* buffer = nullptr;
        const long status = WinAPI::SHGetKnownFolderPathDocuments(0, &buffer);
        // The system's buffer is freed on every path, a failed call included.
        const std::unique_ptr<wchar_t, decltype(&WinAPI::CoTaskMemFree)> owner{ buffer, WinAPI::CoTaskMemFree };
        if (!buffer || status != 0) {
            return std::nullopt;
        }
        return std::filesystem::path{ buffer };
    }

    void PrepareConsole()
    {
        (void)WinAPI::SetConsoleOutputCP(WinAPI::CodePageUTF8);
    }

    bool OwnsConsoleWindow()
    {
        // Two slots are enough, since only a count of 1 matters: this process alone is attached to
        // the console. With more attached the call returns a higher number, and a failure returns
        // 0.
        WinAPI::DWORD processes[2]{};
        return WinAPI::GetConsoleProcessList(processes, 2) == 1;
    }
#else
    std::filesystem::path OwnFolder()
    {
        std::error_code ec;
        const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
        return ec ? std::filesystem::path{} : self.parent_path();
    }

    std::optional<std::string> Environment(const char* name)
    {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>{ value } : std::nullopt;
    }

    std::optional<std::filesystem::path> DocumentsFolder()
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
