#include <string>
#include <vector>

#include <fmt/format.h>

#include "FatalError.h"

namespace
{
    bool is_separator(char c) { return c == '/' || c == '\\'; }

    // The length of a path's drive: 2 for "D:", the whole of "//server"
    // for a network root, 0 for none.
    std::size_t drive_length(std::string_view path)
    {
        if (path.size() >= 2 && path[1] == ':' && !is_separator(path[0])) {
            return 2;
        }
        if (path.size() > 2 && is_separator(path[0]) && is_separator(path[1]) && !is_separator(path[2])) {
            std::size_t end = 2;
            while (end < path.size() && !is_separator(path[end])) {
                ++end;
            }
            return end;
        }
        return 0;
    }

    // Lexical normalisation as the file system's path type does it on
    // Windows: "." dropped, ".." folded into its parent, separators merged,
    // and "/" written between the components. A root ("D:", "/" or both,
    // or a network root "//server") is kept, and ".." never climbs above it.
    std::string normalise(std::string_view path)
    {
        std::string drive{ path.substr(0, drive_length(path)) };
        path.remove_prefix(drive.size());
        if (!drive.empty() && is_separator(drive[0])) {
            drive[0] = drive[1] = '/';
        }
        const bool absolute = !path.empty() && is_separator(path.front());

        std::vector<std::string_view> parts;
        while (!path.empty()) {
            std::size_t end = 0;
            while (end < path.size() && !is_separator(path[end])) {
                ++end;
            }
            const auto part = path.substr(0, end);
            path.remove_prefix(end < path.size() ? end + 1 : end);
            if (part.empty() || part == ".") {
                continue;
            }
            if (part == ".." && !parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (part != ".." || !absolute) {
                parts.push_back(part);
            }
        }

        std::string result{ drive };
        if (absolute) {
            result += '/';
        }
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i > 0) {
                result += '/';
            }
            result += parts[i];
        }
        return result.empty() ? std::string{ "." } : result;
    }
}

namespace details
{
    std::string normalise_source_path(std::string_view file)
    {
        return normalise(file);
    }

    std::string trim_source_path(std::string_view file)
    {
        const std::string path = normalise_source_path(file);
        // Leftmost "include/" or "src/" that starts the path or follows a separator.
        for (std::size_t at = 0; at < path.size(); ++at) {
            if (at != 0 && path[at - 1] != '/') {
                continue;
            }
            for (const std::string_view folder : { "include/", "src/" }) {
                if (path.compare(at, folder.size(), folder) == 0) {
                    return path.substr(at + folder.size());
                }
            }
        }
        return path;
    }

    std::string fatal_body(std::string_view message, const SourceLocation& location)
    {
        return fmt::format("{}({}): {}", trim_source_path(location.file), location.line, message);
    }
}
