#pragma once
// The tests make their folders with std::filesystem; the checker takes its
// own paths. Shown in a failure as the report shows them.

#include <filesystem>
#include <ostream>

#include "system/Path.h"

namespace checktest
{
    [[nodiscard]] inline Checker::Path Checked(const std::filesystem::path& path)
    {
        return Checker::Path::FromNative(path.native());
    }
}

namespace Checker
{
    inline void PrintTo(const Path& path, std::ostream* out)
    {
        *out << '"' << path.utf8() << '"';
    }
}
