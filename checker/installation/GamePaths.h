#pragma once
// Paths inside the game folder as the game's own file calls find them
// (where the game is: GameLocation.h).

#include <string>
#include <string_view>

#include "system/Path.h"

namespace Checker
{
    // The path that opening `relative` ("Data/SKSE/Plugins/x.bin") from
    // `folder` reaches. Windows file names ignore letter case, and so does
    // Wine, which runs the game under Proton on a file system that does
    // not: there each part missing under its exact name is looked up
    // ignoring ASCII letter case. A part found neither way stays as given.
    [[nodiscard]] Path ResolveInFolder(const Path& folder, std::string_view relative);

    // `path` made absolute, without "." and ".." parts or a separator at its end.
    [[nodiscard]] Path Normal(const Path& path);

    // UTF-8 text to a path and back, on every system.
    [[nodiscard]] Path PathFromUtf8(std::string_view text);
    [[nodiscard]] std::string Utf8(const Path& path);
}
