#include "installation/GamePaths.h"

#include <algorithm>
#include <optional>

#include "system/AsciiCase.h"
#include "system/FileSystem.h"

namespace Checker
{
    namespace
    {
        // The entry of `folder` named `part` ignoring ASCII letter case, in
        // the spelling it has on disk; the exact spelling first.
        std::optional<Path> OnDisk(const Path& folder, std::string_view part)
        {
            std::optional<Path> found;
            for (const FolderEntry& entry : ListFolder(folder.empty() ? Path::FromUtf8(".") : folder)) {
                const std::string name = Utf8(entry.name);
                if (name == part) {
                    return entry.name;
                }
                if (!found && SameIgnoringAsciiCase(name, part)) {
                    found = entry.name;
                }
            }
            return found;
        }

        // Windows finds a name whatever its letter case, and so both builds
        // show the name that is on disk. Where Windows alone finds it (a
        // case beyond ASCII), the name stays as given.
        Path FindPart(const Path& folder, std::string_view part)
        {
            const Path exact = folder / PathFromUtf8(part);
#ifndef _WIN32
            if (LinkExists(exact)) {
                return exact;
            }
#endif
            const auto found = OnDisk(folder, part);
            return found ? folder / *found : exact;
        }
    }

    Path PathFromUtf8(std::string_view text)
    {
        return Path::FromUtf8(text);
    }

    std::string Utf8(const Path& path)
    {
        return path.utf8();
    }

    Path Normal(const Path& path)
    {
        Path normal = Absolute(path).normal();
        if (!normal.hasFilename() && normal.hasRelativePart()) {
            normal = normal.parent();
        }
        return normal;
    }

    Path ResolveInFolder(const Path& folder, std::string_view relative)
    {
        Path result = folder;
        for (std::size_t start = 0; start < relative.size();) {
            const std::size_t end = std::min(relative.find_first_of("/\\", start), relative.size());
            if (end > start) {
                result = FindPart(result, relative.substr(start, end - start));
            }
            start = end + 1;
        }
        return result;
    }
}
