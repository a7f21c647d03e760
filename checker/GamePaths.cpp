/*
 * Turns names as the game spells them into paths as the disk spells them, and converts between
 * UTF-8 text and paths. A relative path is walked part by part, each part looked up in the folder
 * found so far, so one wrongly cased folder does not hide what lies below it. A part that is not
 * found is appended as given, so the result may name something that does not exist and callers
 * have to test it.
 */
#include "GamePaths.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "AsciiCase.h"

namespace Checker
{
    namespace
    {
        // The entry of `folder` named `part` ignoring ASCII letter case, in
        // the spelling it has on disk; the exact spelling first.
        std::optional<std::filesystem::path> OnDisk(const std::filesystem::path& folder, std::string_view part)
        {
            // A folder that cannot be listed gives no result instead of an exception.
            std::error_code ec;
            std::optional<std::filesystem::path> found;
            for (std::filesystem::directory_iterator it{ folder.empty() ? "." : folder, ec }, end; !ec && it != end;
                 it.increment(ec)) {
                const std::string name = Utf8(it->path().filename());
                if (name == part) {
                    return it->path().filename();
                }
                // Only the first inexact match is kept, while the scan goes on for an exact one.
                // Directory order is unspecified, so between two inexact spellings either may win.
                if (!found && SameIgnoringAsciiCase(name, part)) {
                    found = it->path().filename();
                }
            }
            return found;
        }

        // Windows finds a name whatever its letter case, and so both builds
        // show the name that is on disk. Where Windows alone finds it (a
        // case beyond ASCII), the name stays as given.
        std::filesystem::path FindPart(const std::filesystem::path& folder, std::string_view part)
        {
            const std::filesystem::path exact = folder / PathFromUtf8(part);
            std::error_code ec;
#ifndef _WIN32
            // The link itself is tested, not its target, so a dangling link under the exact name
            // still counts as found.
            if (std::filesystem::exists(std::filesystem::symlink_status(exact, ec))) {
                return exact;
            }
#endif
            const auto found = OnDisk(folder, part);
            return found ? folder / *found : exact;
        }
    }

    std::filesystem::path PathFromUtf8(std::string_view text)
    {
        // Passing char8_t text marks it as UTF-8; plain char would be read in the system's narrow
        // encoding on Windows.
        return std::filesystem::path{ std::u8string{ text.begin(), text.end() } };
    }

    std::string Utf8(const std::filesystem::path& path)
    {
        // The generic form has forward slashes on Windows too, so shown paths look alike on both.
        const std::u8string text = path.generic_u8string();
        return { text.begin(), text.end() };
    }

    std::filesystem::path Normal(const std::filesystem::path& path)
    {
        std::error_code ec;
        std::filesystem::path normal = std::filesystem::absolute(path, ec).lexically_normal();
        // "/games/x/" has an empty file name and becomes "/games/x"; a bare root has no relative
        // part and is left alone.
        if (!normal.has_filename() && normal.has_relative_path()) {
            normal = normal.parent_path();
        }
        return normal;
    }

    std::filesystem::path ResolveInFolder(const std::filesystem::path& folder, std::string_view relative)
    {
        std::filesystem::path result = folder;
        for (std::size_t start = 0; start < relative.size();) {
            const std::size_t end = std::min(relative.find_first_of("/\\", start), relative.size());
            // Skips the empty parts that doubled or leading separators make, so "Data//SKSE" gives
            // two parts.
            if (end > start) {
                result = FindPart(result, relative.substr(start, end - start));
            }
            start = end + 1;
        }
        return result;
    }

    std::filesystem::path DefaultGameFolder(const std::filesystem::path& current, const std::filesystem::path& checkerFolder,
                                            std::string_view executable)
    {
        std::error_code ec;
        if (std::filesystem::is_regular_file(ResolveInFolder(current, executable), ec)) {
            return current;
        }
        // From "G/Data/SKSE/Plugins" the three steps give "G". A separator at the end would use up
        // one step, so the folder must come without it.
        return checkerFolder.parent_path().parent_path().parent_path();
    }
}
