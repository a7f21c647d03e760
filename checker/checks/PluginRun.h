#pragma once
// The plugin's own code runs inside the checker to decide what the plugin
// would decide. Built as for the native build, its fatal report raises
// ::details::fatal_report (src/native/FatalReport.h) where the game would
// stop, and whatever it would write to its log is kept here for the
// checker to show.

#include <string>
#include <vector>

#include "native/FatalReport.h"

namespace Checker
{
    // Makes the log library's default logger keep the plugin's messages, at
    // the plugin's own threshold.
    void CapturePluginLog();

    // The messages logged since the last call, oldest first.
    [[nodiscard]] std::vector<std::string> TakePluginLog();
}
