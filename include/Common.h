#pragma once
// Declarations shared by every layer: where a call came from, the fatal
// report, and the UTF-8 / UTF-16 conversions that Windows calls need.

#include <cstdint>
#include <optional>
#if !defined(__clang__)
#include <source_location>
#endif
#include <string>
#include <string_view>

// The call site that a log line or a fatal report names. `current()` is
// evaluated at the caller when used as a default argument; the function is
// the bare name ("load"), not the signature.
struct SourceLocation
{
    std::uint32_t line{ 0 };
    std::uint32_t column{ 0 };
    const char* file{ "" };
    const char* function{ "" };

    static constexpr SourceLocation current(
        std::uint32_t line = __builtin_LINE(),
#if defined(__clang__)
        // clang 14 cannot build libstdc++'s std::source_location; its own
        // builtin gives the caller's column as well.
        std::uint32_t column = __builtin_COLUMN(),
#else
        std::uint32_t column = std::source_location::current().column(),
#endif
        const char* file = __builtin_FILE(),
        const char* function = __builtin_FUNCTION()) noexcept
    {
        return { line, column, file, function };
    }
};

// Shows a message box naming the source file and line, logs the message at
// critical level and ends the process with exit code 1.
[[noreturn]] void report_fatal_error(std::string_view message,
                                     const SourceLocation& location = SourceLocation::current());

// Conversions through the UTF-8 code page. No result on failure (an empty
// input included); each caller supplies its own fallback text.
std::optional<std::wstring> utf8_to_utf16(std::string_view text);
std::optional<std::string> utf16_to_utf8(std::wstring_view text);

namespace details
{
    // The fatal report's pieces, apart for testing.

    // The path normalised lexically as Windows paths are ("." dropped, ".."
    // folded into its parent, separators merged), with "/" as its only separator.
    [[nodiscard]] std::string normalise_source_path(std::string_view file);

    // The path normalised, and cut to what follows the leftmost directory
    // named exactly include or src.
    [[nodiscard]] std::string trim_source_path(std::string_view file);

    // "{path}({line}): {message}" with the trimmed path.
    [[nodiscard]] std::string fatal_body(std::string_view message, const SourceLocation& location);

    // File name (last component) of a loaded module's path, asking again with
    // a doubled buffer while the path comes back cut off; empty on failure.
    [[nodiscard]] std::wstring module_file_name(void* module);
}
