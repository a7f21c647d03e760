#include <cstdlib>
#include <limits>

#include "FatalError.h"
#include "TextConversion.h"
#include "SKSE/Logger.h"
#include "WinAPI.h"

namespace details
{
    std::wstring module_file_name(void* module)
    {
        std::wstring buffer(WinAPI::MaxPath, L'\0');
        for (;;) {
            const auto size = static_cast<WinAPI::DWORD>(buffer.size());
            const WinAPI::DWORD length = WinAPI::GetModuleFileNameW(module, buffer.data(), size);
            if (length == 0) {
                return {};
            }
            if (length < size) {
                buffer.resize(length);
                break;
            }
            // Cut off: Windows filled the whole buffer. Ask again with twice the room.
            if (buffer.size() * 2 > std::numeric_limits<WinAPI::DWORD>::max()) {
                return {};
            }
            buffer.resize(buffer.size() * 2);
        }
        const auto last = buffer.find_last_of(L"\\/");
        return last == std::wstring::npos ? buffer : buffer.substr(last + 1);
    }
}

void report_fatal_error(std::string_view message, const SourceLocation& location)
{
    const std::wstring body = utf8_to_utf16(details::fatal_body(message, location)).value_or(L"<character encoding error>");
    const std::wstring caption = details::module_file_name(WinAPI::GetCurrentModule());

    // The log gets the message alone, with the untrimmed path of the call site.
    SKSE::log::details::log(SKSE::log::level::critical, location, "{}", message);

    WinAPI::MessageBoxW(nullptr, body.c_str(), caption.empty() ? nullptr : caption.c_str(), 0);
    WinAPI::TerminateProcess(WinAPI::GetCurrentProcess(), 1);
    // TerminateProcess on the current process does not come back; should it
    // ever, the process still ends with the same code.
    std::_Exit(1);
}
