#pragma once
// Where a call came from: what a log line and a fatal report name.

#include <cstdint>
#if !defined(__clang__)
#include <source_location>
#endif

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
