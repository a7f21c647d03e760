// The fatal report's source path: normalised lexically as a Windows path,
// then cut after the leftmost directory named include or src. The cut must
// be the one the regular expression (?:^|[\\/])(?:include|src)[\\/](.*)$
// finds in the normalised path, and the normalised path must be normal:
// "/" only, no "." (unless it is the whole path) and no empty components,
// ".." only at the front, one for each ".." of the input that has no named
// folder before it to fold into, and unchanged when normalised again.
//
// Input: a 32-bit line number, then the path.

#include <regex>
#include <string>
#include <vector>

#include "Common.h"
#include "FuzzSupport.h"

namespace
{
    std::vector<std::string_view> components(std::string_view path)
    {
        std::vector<std::string_view> parts;
        std::size_t start = 0;
        for (std::size_t i = 0; i <= path.size(); ++i) {
            if (i == path.size() || path[i] == '/') {
                parts.push_back(path.substr(start, i - start));
                start = i + 1;
            }
        }
        return parts;
    }

    // What follows the root: a drive ("D:"), a network root ("//server"),
    // then one "/" when the path is absolute.
    std::string_view after_root(std::string_view path)
    {
        if (path.size() >= 2 && path[1] == ':' && path[0] != '/') {
            path.remove_prefix(2);
        } else if (path.starts_with("//")) {
            const auto end = path.find('/', 2);
            path.remove_prefix(end == std::string_view::npos ? path.size() : end);
        }
        if (path.starts_with("/")) {
            path.remove_prefix(1);
        }
        return path;
    }

    bool is_separator(char c) { return c == '/' || c == '\\'; }

    // How many ".." must lead the normal form of `input`: one for each ".."
    // with no named folder left before it to fold into, none above a root.
    std::size_t climbs_above_start(std::string_view input)
    {
        if (input.size() >= 2 && input[1] == ':' && !is_separator(input[0])) {
            input.remove_prefix(2);
        } else if (input.size() > 2 && is_separator(input[0]) && is_separator(input[1]) && !is_separator(input[2])) {
            std::size_t end = 2;
            while (end < input.size() && !is_separator(input[end])) {
                ++end;
            }
            input.remove_prefix(end);
        }
        if (!input.empty() && is_separator(input.front())) {
            return 0;
        }
        std::size_t named = 0, climbs = 0;
        while (!input.empty()) {
            std::size_t end = 0;
            while (end < input.size() && !is_separator(input[end])) {
                ++end;
            }
            const auto part = input.substr(0, end);
            input.remove_prefix(end < input.size() ? end + 1 : end);
            if (part == ".." && named > 0) {
                --named;
            } else if (part == "..") {
                ++climbs;
            } else if (!part.empty() && part != ".") {
                ++named;
            }
        }
        return climbs;
    }

    void expect_normal(const std::string& input, const std::string& path)
    {
        fuzz::expect(!path.empty(), "a normalised path is never empty", input);
        fuzz::expect(path.find('\\') == std::string::npos, "\"/\" the only separator", path);
        // Folding ".." can bring a component like "D:" to the front, which
        // read again is a drive, for the file system's own normalisation too.
        const bool driveFromFolding = path.size() >= 2 && path[1] == ':' && path[0] != '/' &&
                                      !(input.size() >= 2 && input[1] == ':' && input[0] != '/' && input[0] != '\\');
        if (!driveFromFolding) {
            fuzz::expect(details::normalise_source_path(path) == path, "normalising twice changes nothing", path);
        }
        const std::size_t climbs = climbs_above_start(input);
        const std::string_view rest = driveFromFolding ? std::string_view{ path } : after_root(path);
        // A path of nothing but "." components and their parents is ".".
        if (rest.empty() || path == ".") {
            fuzz::expect(climbs == 0, "a \"..\" with nothing to fold into is kept", path);
            return;
        }
        bool named = false;
        std::size_t leading = 0;
        for (const auto part : components(rest)) {
            fuzz::expect(!part.empty() && part != ".", "no empty or \".\" components", path);
            fuzz::expect(part != ".." || !named, "\"..\" only before every named component", path);
            named = named || part != "..";
            leading += part == ".." ? 1 : 0;
        }
        fuzz::expect(leading == climbs, "one \"..\" for each that has nothing to fold into", path);
    }

    std::string cut_by_regex(const std::string& path)
    {
        static const std::regex pattern{ R"((?:^|[\\\/])(?:include|src)[\\\/](.*)$)", std::regex::ECMAScript };
        std::smatch match;
        return std::regex_search(path, match, pattern) ? match[1].str() : path;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::ByteSource input{ data, size };
    const auto line = input.take<std::uint32_t>();
    const auto rest = input.rest();
    // A file path as the compiler records it holds no NUL.
    const std::string file(reinterpret_cast<const char*>(rest.data()), rest.size());
    if (file.find('\0') != std::string::npos) {
        return 0;
    }
    const std::string normalised = details::normalise_source_path(file);
    expect_normal(file, normalised);

    const std::string trimmed = details::trim_source_path(file);
    // libstdc++'s regex recurses once per character it matches. Its "." stops
    // at a line break, which leaves such a path whole where the plugin cuts
    // it anyway; no compiler records a file name with one.
    if (normalised.size() <= 1024 && normalised.find_first_of("\r\n") == std::string::npos) {
        fuzz::expect(trimmed == cut_by_regex(normalised), "the cut the regular expression makes", normalised);
    }

    const SourceLocation location{ line, 0, file.c_str(), "f" };
    const std::string body = details::fatal_body("m", location);
    fuzz::expect(body == trimmed + "(" + std::to_string(line) + "): m", "\"path(line): message\"", body);
    return 0;
}
