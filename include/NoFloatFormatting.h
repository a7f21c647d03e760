#pragma once
// fmt as this project builds it: without its floating-point formatting,
// which would be a twelfth of the plugin's size, for one percentage in a
// debug line. The build defines FMT_USE_FLOAT, FMT_USE_DOUBLE and
// FMT_USE_LONG_DOUBLE as 0 and puts this header before every source file.
//
// With those alone fmt would print a float argument as nothing at all.
// Declared here and never defined, the formatters of the three types are
// incomplete, so that the compile-time check of every format string that
// holds a float argument fails to compile instead: format such a value as
// integers (see Trampoline::log_stats).

#include <fmt/core.h>

template <>
struct fmt::formatter<float, char>;
template <>
struct fmt::formatter<double, char>;
template <>
struct fmt::formatter<long double, char>;
