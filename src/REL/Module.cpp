#include "REL/Module.h"

#include <vector>

#include <fmt/format.h>

#include "FatalError.h"
#include "SKSE/Logger.h"
#include "TextConversion.h"
#include "WinAPI.h"

namespace REL
{
    namespace
    {
        std::wstring runtime_file_name()
        {
            return SKSE::details::environment_variable(details::RuntimeVariable.data())
                .value_or(std::wstring{ details::DefaultRuntimeFileName });
        }

        // Gives no value when the file has no version information, when it cannot be read, or when
        // it lacks the product version string queried below.
        std::optional<GameVersion> read_product_version(const std::wstring& fileName)
        {
            WinAPI::DWORD ignored = 0;
            const WinAPI::DWORD size = WinAPI::GetFileVersionInfoSizeW(fileName.c_str(), &ignored);
            if (size == 0) {
                return std::nullopt;
            }
            std::vector<std::byte> info(size);
            if (!WinAPI::GetFileVersionInfoW(fileName.c_str(), 0, size, info.data())) {
                return std::nullopt;
            }
            void* value = nullptr;
            std::uint32_t length = 0;
            if (!WinAPI::VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\ProductVersion", &value, &length) ||
                value == nullptr) {
                return std::nullopt;
            }
            // The value points into info, so it has to be parsed before that buffer goes out of
            // scope.
            return details::parse_product_version({ static_cast<const wchar_t*>(value), length });
        }

        std::string message_name(const std::wstring& fileName)
        {
            return utf16_to_utf8(fileName).value_or("<unicode conversion error>");
        }
    }

    const GameModule& GameModule::get()
    {
        // Initialised once even when several threads arrive together. Nothing that load calls may
        // call get, since entering this initialisation again from within itself is undefined.
        static const GameModule instance;
        return instance;
    }

    GameModule::GameModule() :
        _filename(runtime_file_name())
    {
        load();
    }

    void GameModule::load()
    {
        // This finds only modules already loaded and does not raise their reference count, so
        // there is no handle to release.
        void* handle = WinAPI::GetModuleHandleW(_filename.c_str());
        if (handle == nullptr) {
            report_fatal_error(fmt::format(
                "Failed to obtain module handle for: \"{0}\".\n"
                "You have likely renamed the executable to something unexpected. "
                "Renaming the executable back to \"{0}\" may resolve the issue.",
                message_name(_filename)));
        }
        // A module handle is the address at which the image is mapped.
        _base = reinterpret_cast<std::uintptr_t>(handle);
        load_version();
        _segments = details::record_segments(handle);
        _layout = details::read_image_layout(details::mapped_headers(handle));
    }

    void GameModule::load_version()
    {
        const auto version = read_product_version(_filename);
        if (!version) {
            report_fatal_error(fmt::format(
                "Failed to obtain file version info for: {}\n"
                "Please contact the author of this script extender plugin for further assistance.",
                message_name(_filename)));
        }
        _version = *version;
    }
}
