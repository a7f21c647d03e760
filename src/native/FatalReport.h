#pragma once
// The fatal report of the native build. There is no message box and no game
// to end: report_fatal_error logs the message as the plugin does, then throws
// a fatal_report, which ends only the call that raised it. A fuzz target
// catches it as the defined outcome of a bad input (so one bad input does not
// end the fuzzer), and a native tool shows it to its user.
//
// It derives from no standard exception on purpose: the portable code's own
// handlers (for a file that cannot be opened, say) must not take it for
// one of theirs, as they could never see it in the plugin.

#include <cstdint>
#include <string>

namespace details
{
    struct fatal_report
    {
        std::string message;   // as the caller formatted it
        std::string body;      // "path(line): message", what the message box would show
        std::string function;  // the raising function, as the log line names it
        std::uint32_t line{ 0 };
    };
}
