#pragma once
// A strict reader of JSON text (RFC 8259), for the checker's --json output:
// one value, nothing after it but white space, strings of well-formed UTF-8
// without raw control characters, and only the escapes the format knows.

#include <string>
#include <string_view>

namespace checktest
{
    // Empty when `text` is valid JSON; otherwise what is wrong, and where.
    [[nodiscard]] std::string JsonFault(std::string_view text);
}
