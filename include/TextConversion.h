#pragma once
// The UTF-8 / UTF-16 conversions that Windows calls need: messages are
// UTF-8, Windows takes UTF-16.

#include <optional>
#include <string>
#include <string_view>

// Conversions through the UTF-8 code page. No result on failure (an empty
// input and input that is not valid UTF-8 or UTF-16 included); each caller
// supplies its own fallback text.
std::optional<std::wstring> utf8_to_utf16(std::string_view text);
std::optional<std::string> utf16_to_utf8(std::wstring_view text);
