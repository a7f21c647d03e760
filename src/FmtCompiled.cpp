// fmt's compiled half, in one object for every program built here.
//
// Header-only fmt has each source file that formats compile all of fmt's
// implementation again: two to three seconds a file, most of the build's
// time. Compiled, the headers declare its functions and this file defines
// them once, with the settings every source file is compiled with (see
// cmake/Dependencies.cmake). Debian ships fmt's headers but no library for
// Windows, hence this file rather than a library to link.

#include <fmt/format-inl.h>

FMT_BEGIN_NAMESPACE
namespace detail
{
    // What fmt/format.h declares `extern template` when fmt is compiled.
    template FMT_API auto thousands_sep_impl(locale_ref) -> thousands_sep_result<char>;
    template FMT_API auto thousands_sep_impl(locale_ref) -> thousands_sep_result<wchar_t>;
    template FMT_API auto decimal_point_impl(locale_ref) -> char;
    template FMT_API auto decimal_point_impl(locale_ref) -> wchar_t;
}
FMT_END_NAMESPACE
