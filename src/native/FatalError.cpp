// report_fatal_error for the native build; see FatalReport.h.

#include "FatalError.h"
#include "SKSE/Logger.h"
#include "native/FatalReport.h"

void report_fatal_error(std::string_view message, const SourceLocation& location)
{
    SKSE::log::details::log(SKSE::log::level::critical, location, "{}", message);
    throw details::fatal_report{ std::string{ message }, details::fatal_body(message, location), location.function,
                                 location.line };
}
