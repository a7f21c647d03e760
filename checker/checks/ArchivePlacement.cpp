// Brindlewick's archive unpacked one level off. Its top level is what the
// Data folder holds (SKSE, Interface, the .esl), so unpacked into a folder
// of its own inside Data ("Data/Data", "Data/Brindlewick-1.4.0"), or into
// the game folder beside the executable, its files are where neither the
// game nor the script extender looks.

#include <fmt/format.h>

#include "checks/CheckSteps.h"
#include "system/FileSystem.h"
#include "installation/GamePaths.h"
#include "Plugin.h"

namespace Checker::details
{
    namespace
    {
        // `folder` holds the plugin where the archive puts it.
        bool HoldsThePlugin(const Path& folder)
        {
            return IsFile(ResolveInFolder(folder, fmt::format("SKSE/Plugins/{}.dll", PluginName)));
        }

        // What of the archive's top level is in `folder`, as spelt on disk.
        std::string TopLevelIn(const Path& folder)
        {
            std::vector<std::string> names;
            const std::string esl = fmt::format("{}.esl", PluginName);
            for (const std::string& name : { std::string{ "SKSE" }, std::string{ "Interface" }, esl }) {
                const Path path = ResolveInFolder(folder, name);
                if (Exists(path)) {
                    names.push_back(Utf8(path.filename()));
                }
            }
            return Listed(names);
        }

        constexpr const char* Merging = "merging each folder with the one of the same name there: the top level of "
                                        "the archive is what the Data folder holds";

        Misplacement InGameFolder()
        {
            return { fmt::format("it is in {} of the game folder, beside the game's executable",
                                 Shown(ResolveInFolder({}, "SKSE/Plugins"))),
                     fmt::format("Move {} from the game folder into its Data folder, {}.", TopLevelIn({}), Merging) };
        }

        Misplacement InsideData(const Path& data, const Path& folder)
        {
            return { fmt::format("it is in {}, one level too deep", Shown(ResolveInFolder(folder, "SKSE/Plugins"))),
                     fmt::format("Move {} from {} into {}, one level up, {}.", TopLevelIn(folder), Shown(folder),
                                 Shown(data), Merging) };
        }
    }

    std::optional<Misplacement> UnpackedOneLevelOff()
    {
        const Path data = ResolveInFolder({}, "Data");
        if (HoldsThePlugin({})) {
            return InGameFolder();
        }
        for (const FolderEntry& entry : ListFolder(data)) {
            const Path folder = data / entry.name;
            if (entry.type != FileType::file && IsFolder(folder) && HoldsThePlugin(folder)) {
                return InsideData(data, folder);
            }
        }
        return std::nullopt;
    }
}
