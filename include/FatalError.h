#pragma once
// The one way to report an error that start-up cannot survive.

#include <string>
#include <string_view>

#include "SourceLocation.h"

// Shows a message box naming the source file and line, logs the message at
// critical level and ends the process with exit code 1.
[[noreturn]] void report_fatal_error(std::string_view message,
                                     const SourceLocation& location = SourceLocation::current());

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
