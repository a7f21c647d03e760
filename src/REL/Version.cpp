#include "REL/Version.h"

#include <fmt/format.h>

namespace REL
{
    std::string GameVersion::text() const
    {
        return fmt::format("{}-{}-{}-{}", major, minor, patch, build);
    }

    // The text is digits and dashes only, so each character widens as it is;
    // fmt's wide-character formatting would cost the DLL 60 KB for this.
    std::wstring GameVersion::wide_text() const
    {
        const std::string narrow = text();
        return { narrow.begin(), narrow.end() };
    }
}
