#pragma once
// Checks made on the settings file's bytes before toml++ parses them.
//
// toml++ reads a file of any size whole and builds one nested table for each
// part of a dotted key ("a.b.c = 1", "[a.b.c]"); the tree is built and freed
// by recursion, so a key of some ten thousand parts overflows a 1 MiB stack,
// even when the file then fails to parse. Nested arrays and inline tables it
// limits by itself (256 levels); dotted keys and file size it does not.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace Config::details
{
    // Why the bytes are refused, and where (line and column from 1; 0 when
    // the whole file is meant), as a parse error would say it.
    struct Refusal
    {
        std::string_view description;
        std::uint32_t line{ 0 };
        std::uint32_t column{ 0 };

        friend bool operator==(const Refusal&, const Refusal&) = default;
    };

    // toml++'s own words for a file it cannot open.
    inline constexpr std::string_view CannotOpen = "File could not be opened for reading";
    inline constexpr std::string_view FolderNotFile = "Path names a folder, not a file";
    inline constexpr std::string_view CannotRead = "File could not be read";
    inline constexpr std::string_view TooLarge = "File is larger than 1 MiB";
    inline constexpr std::string_view TooDeep = "Dotted keys nest deeper than 64 levels";

    inline constexpr std::size_t MaxFileSize = 1024 * 1024;
    inline constexpr std::size_t MaxKeyDepth = 64;

    // Reads the rest of `in` into `text`, stopping one byte past MaxFileSize.
    // A C file rather than a stream: iostreams would bring the run-time
    // library's locale code into the DLL, several hundred kilobytes.
    [[nodiscard]] std::optional<Refusal> read_bounded(std::FILE* in, std::string& text);

    // Counts the dots that separate key parts in each statement (a table
    // header, or a key with all that its value spans), passing over strings
    // and comments, and refuses the text at the first dot past MaxKeyDepth.
    // Dots in values (floats, times) do not count.
    [[nodiscard]] std::optional<Refusal> check_key_depth(std::string_view text);
}
