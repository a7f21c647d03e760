#pragma once
// Paths inside the game folder as the game's own file calls find them, and
// the choice of the folder to check.

#include <filesystem>
#include <string>
#include <string_view>

namespace Checker
{
    // The path that opening `relative` ("Data/SKSE/Plugins/x.bin") from
    // `folder` reaches. Windows file names ignore letter case, and so does
    // Wine, which runs the game under Proton on a file system that does
    // not: there each part missing under its exact name is looked up
    // ignoring ASCII letter case. A part found neither way stays as given.
    [[nodiscard]] std::filesystem::path ResolveInFolder(const std::filesystem::path& folder, std::string_view relative);

    // The folder to check when none is named: the current folder when it
    // holds the game's executable, otherwise the folder three levels above
    // the checker's own (Data/SKSE/Plugins -> the game folder).
    [[nodiscard]] std::filesystem::path DefaultGameFolder(const std::filesystem::path& current,
                                                         const std::filesystem::path& checkerFolder,
                                                         std::string_view executable);

    // `path` made absolute, without "." and ".." parts or a separator at its end.
    [[nodiscard]] std::filesystem::path Normal(const std::filesystem::path& path);

    // UTF-8 text to a path and back, on every system.
    [[nodiscard]] std::filesystem::path PathFromUtf8(std::string_view text);
    [[nodiscard]] std::string Utf8(const std::filesystem::path& path);
}
