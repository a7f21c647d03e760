#pragma once
// What the checker asks of the system it runs on: its own place, the
// environment, and its console.

#include <optional>
#include <string>

#include "system/Path.h"

namespace Checker
{
    // The folder that holds the checker's own executable.
    [[nodiscard]] Path OwnFolder();

    // An environment variable's value, UTF-8; no result when it is not set.
    [[nodiscard]] std::optional<std::string> Environment(const char* name);

    // The user's Documents folder, as Windows names it; none elsewhere.
    [[nodiscard]] std::optional<Path> DocumentsFolder();

    // Output in UTF-8 on a Windows console; nothing elsewhere.
    void PrepareConsole();

    // True when the checker has a console window to itself, as after a
    // double-click in Windows, which closes the window as soon as it ends.
    [[nodiscard]] bool OwnsConsoleWindow();
}
