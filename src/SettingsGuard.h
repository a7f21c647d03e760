#pragma once
// Checks made on the settings file's bytes before toml++ parses them.
//
// toml++ reads a file of any size whole and builds one nested table for each
// part of a dotted key ("a.b.c = 1", "[a.b.c]"); the tree is built and freed
// by recursion, so a key of some ten thousand parts overflows a 1 MiB stack,
// even when the file then fails to parse. Nested arrays and inline tables it
// limits by itself (256 levels); dotted keys and file size it does not.
//
// toml++ 3.3 asks of some characters whether they are white space wherever
// white space may stand, and for U+00A1-U+0499, U+2C5E-U+2FFF, U+3001-U+3057
// and U+FB26-U+FEFE its table sends that question into code marked
// unreachable: behaviour the compiler is free to make anything at all (a
// clang build stops there). It asks outside quoted text and comments, where
// no character beyond ASCII is valid anyway, and in a multi-line string just
// after a backslash and after the white space that follows one.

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
    inline constexpr std::string_view OutsideQuotes = "This character may stand only inside quotes or in a comment";
    inline constexpr std::string_view AfterBackslash =
        "A backslash in quoted text must be followed by an escape code such as \\n";
    inline constexpr std::string_view AfterLineEndingBackslash =
        "Text continued after a line-ending backslash must start with an ASCII character";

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

    // The characters toml++ misjudges (above), where it would judge them.
    [[nodiscard]] bool misjudged_by_parser(char32_t c) noexcept;

    // check_key_depth, and in the same pass the refusal of a character that
    // toml++ misjudges, at the first place it would judge one: everything
    // toml++ must not see.
    [[nodiscard]] std::optional<Refusal> check_text(std::string_view text);
}
