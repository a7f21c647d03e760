#include "REL/Version.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace REL
{
    std::string GameVersion::text() const
    {
        return fmt::format("{}-{}-{}-{}", major, minor, patch, build);
    }

    std::wstring GameVersion::wide_text() const
    {
        return fmt::format(L"{}-{}-{}-{}", major, minor, patch, build);
    }
}
