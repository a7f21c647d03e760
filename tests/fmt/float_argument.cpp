// A log call with a floating-point argument, as a plugin developer might
// write one: it must not compile in this build (fmt would print nothing
// for it), while the same call with an integer does.

#include <string>

#include <fmt/format.h>

std::string Share(int used, int capacity)
{
#ifdef FORMAT_A_FLOAT
    // A bare "{}" with no width or precision: the case that fmt itself
    // would let through unchecked.
    return fmt::format("{}%", 100.0 * used / capacity);
#else
    return fmt::format("{}%", 100 * used / capacity);
#endif
}
