#pragma once
// The Data folder as the game sees it: its own, or the one that Mod
// Organizer 2 lays over it when it starts the game, from the overwrite
// folder, the enabled mods and the game's own Data folder, the first copy
// of each file winning. Every check finds its files through it.

#include <string>
#include <string_view>
#include <vector>

#include "system/Path.h"

namespace Checker
{
    struct DataLayer
    {
        std::string name;  // "overwrite" or a mod's name; empty for the game's own Data folder
        Path folder;
    };

    // How the layers are named where a file comes from: a mod's name, or these.
    inline constexpr std::string_view OverwriteLayer = "overwrite";
    inline constexpr std::string_view GameDataLayer = "the game's Data folder";

    // A copy in a layer below the one the game reads.
    struct LowerCopy
    {
        std::string layer;
        bool same{ false };  // the same bytes as the copy the game reads: no second copy at all
    };

    struct DataFile
    {
        std::string relative;            // as asked, from the Data folder
        Path path;                       // the copy the game reads, or where the game's own would be
        bool found{ false };
        std::string from;                // the layer it comes from; empty for the game's Data folder
        std::vector<LowerCopy> below;    // the layers below that hold a copy too, highest first
        std::vector<std::string> disabled; // the disabled mods that hold a copy, which the game does not see
        Path disabledCopy;               // the first of those copies; empty without one

        // The layers below whose copy differs from the one the game reads.
        [[nodiscard]] std::vector<std::string> hidden() const;
    };

    class DataFolder
    {
    public:
        // The game's own Data folder, "Data" in the current folder.
        DataFolder();
        // Highest priority first; the game's own Data folder comes after them.
        explicit DataFolder(std::vector<DataLayer> layers, std::vector<DataLayer> disabled = {});

        [[nodiscard]] DataFile find(std::string_view relative) const;
        // The names of the files in `folder` (from the Data folder) of every layer, each once.
        [[nodiscard]] std::vector<std::string> list(std::string_view folder) const;
        [[nodiscard]] bool composed() const noexcept { return _layers.size() > 1; }

    private:
        std::vector<DataLayer> _layers;
        std::vector<DataLayer> _disabled;
    };

    // The Data folder that the checks read; the game's own until one is set.
    [[nodiscard]] const DataFolder& CurrentDataFolder();
    void UseDataFolder(DataFolder folder);

    // `relative` ("Data/SKSE/Plugins/x.bin", "SkyrimSE.exe") as the game finds
    // it from the game folder, which is the current folder: a path under
    // Data through the Data folder in use, which notes the look-up.
    [[nodiscard]] Path FindForGame(std::string_view relative);
    // The files under Data looked up since the Data folder was set, each once.
    [[nodiscard]] const std::vector<DataFile>& LookedUp();
}
