#pragma once
// fmt as this project builds it: without its floating-point formatting,
// which would be a twelfth of the plugin's size, for one percentage in a
// debug line. The build defines FMT_USE_FLOAT, FMT_USE_DOUBLE and
// FMT_USE_LONG_DOUBLE as 0 and puts this header before every source file.
//
// With those alone fmt would print a float argument as nothing at all. The
// formatters below stop that at compile time instead: the check of a format
// string instantiates the parse() of each argument's formatter, and theirs
// cannot be instantiated. Format such a value as integers (see
// Trampoline::log_stats).

#include <fmt/core.h>

namespace NoFloat::details
{
    template <class T>
    struct Formatter
    {
        template <class ParseContext>
        constexpr auto parse(ParseContext& context) -> decltype(context.begin())
        {
            static_assert(sizeof(ParseContext) == 0,
                          "this build formats no floating-point numbers: format the value as integers");
            return context.begin();
        }

        template <class FormatContext>
        auto format(T, FormatContext& context) const -> decltype(context.out())
        {
            return context.out();
        }
    };
}

template <>
struct fmt::formatter<float, char> : NoFloat::details::Formatter<float>
{};
template <>
struct fmt::formatter<double, char> : NoFloat::details::Formatter<double>
{};
template <>
struct fmt::formatter<long double, char> : NoFloat::details::Formatter<long double>
{};
