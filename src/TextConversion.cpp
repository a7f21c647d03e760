#include <climits>

#include "TextConversion.h"
#include "WinAPI.h"

// Both directions measure first, then convert into a buffer of exactly that
// length. Windows answers 0 for an empty text as for a failure: no result.
// Without the flags, Windows would put U+FFFD in place of every byte or
// lone surrogate it cannot read and report success.

std::optional<std::wstring> utf8_to_utf16(std::string_view text)
{
    if (text.size() > INT_MAX) {
        return std::nullopt;
    }
    const auto length = static_cast<int>(text.size());
    const int needed = WinAPI::MultiByteToWideChar(WinAPI::CodePageUTF8, WinAPI::MbErrInvalidChars, text.data(), length, nullptr, 0);
    if (needed == 0) {
        return std::nullopt;
    }
    std::wstring result(static_cast<std::size_t>(needed), L'\0');
    if (WinAPI::MultiByteToWideChar(WinAPI::CodePageUTF8, WinAPI::MbErrInvalidChars, text.data(), length, result.data(), needed) == 0) {
        return std::nullopt;
    }
    return result;
}

std::optional<std::string> utf16_to_utf8(std::wstring_view text)
{
    if (text.size() > INT_MAX) {
        return std::nullopt;
    }
    const auto length = static_cast<int>(text.size());
    const int needed = WinAPI::WideCharToMultiByte(WinAPI::CodePageUTF8, WinAPI::WcErrInvalidChars, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed == 0) {
        return std::nullopt;
    }
    std::string result(static_cast<std::size_t>(needed), '\0');
    if (WinAPI::WideCharToMultiByte(WinAPI::CodePageUTF8, WinAPI::WcErrInvalidChars, text.data(), length, result.data(), needed, nullptr, nullptr) == 0) {
        return std::nullopt;
    }
    return result;
}
