/*
 * Finds files as the game would see them when its Data folder is made up of several layers, where
 * the first layer that holds a file wins and the game's own folder comes last. One static state
 * holds the folder in use and the lookups made through FindForGame. UseDataFolder replaces both,
 * so it belongs before the lookups whose record is wanted. Calls to find and list on a folder
 * leave no record.
 */
#include "installation/DataFolder.h"

#include <algorithm>
#include <optional>
#include <set>

#include "system/AsciiCase.h"
#include "system/FileSystem.h"
#include "system/FileText.h"
#include "installation/GamePaths.h"

namespace Checker
{
    namespace
    {
        constexpr std::string_view DataPrefix = "Data";

        // The part after "Data/" of a path under Data, in any letter case.
        std::optional<std::string_view> UnderData(std::string_view relative)
        {
            // The size test comes first so that the separator can be read: "Data" alone gives
            // none, "Database/x" fails at the separator, and "data\x.esp" gives "x.esp".
            if (relative.size() > DataPrefix.size() &&
                SameIgnoringAsciiCase(relative.substr(0, DataPrefix.size()), DataPrefix) &&
                (relative[DataPrefix.size()] == '/' || relative[DataPrefix.size()] == '\\')) {
                // A view into the caller's text, valid only as long as that text is.
                return relative.substr(DataPrefix.size() + 1);
            }
            return std::nullopt;
        }

        struct State
        {
            DataFolder folder;
            std::vector<DataFile> lookedUp;
        };

        State& Current()
        {
            static State state;
            return state;
        }

        // The game's own Data folder keeps the spelling "Data/..." that the
        // plugin's messages use.
        Path InLayer(const DataLayer& layer, std::string_view relative)
        {
            // An empty name is the mark of the game's own folder.
            return layer.name.empty() ? ResolveInFolder({}, std::string{ DataPrefix } + "/" + std::string{ relative })
                                      : ResolveInFolder(layer.folder, relative);
        }
    }

    // Names the layers whose copy loses to the winner and has other bytes; identical copies change
    // nothing for the game.
    std::vector<std::string> DataFile::hidden() const
    {
        std::vector<std::string> layers;
        for (const LowerCopy& copy : below) {
            if (!copy.same) {
                layers.push_back(copy.layer);
            }
        }
        return layers;
    }

    DataFolder::DataFolder() : DataFolder(std::vector<DataLayer>{}) {}

    DataFolder::DataFolder(std::vector<DataLayer> layers, std::vector<DataLayer> disabled) :
        _layers(std::move(layers)), _disabled(std::move(disabled))
    {
        // Added last, so it has the lowest priority and the list is never empty. Callers pass
        // their layers highest priority first.
        _layers.push_back({ "", PathFromUtf8(DataPrefix) });
    }

    DataFile DataFolder::find(std::string_view relative) const
    {
        DataFile file;
        file.relative = std::string{ relative };
        for (const DataLayer& layer : _layers) {
            const Path path = InLayer(layer, relative);
            if (!IsFile(path)) {
                // When no layer has the file, the path still says where the game's own folder
                // would hold it, so messages can name a place.
                if (layer.name.empty() && !file.found) {
                    file.path = path;
                }
                continue;
            }
            if (file.found) {
                // Inside Mod Organizer 2's virtual file system every mod's
                // file shows in the game's Data folder too, the same bytes.
                file.below.push_back({ layer.name.empty() ? std::string{ GameDataLayer } : layer.name,
                                       SameBytes(file.path, path) });
            } else {
                file.found = true;
                file.path = path;
                file.from = layer.name;
            }
        }
        // Disabled layers never affect which file is found; they only tell where a copy could be
        // enabled.
        for (const DataLayer& layer : _disabled) {
            const Path path = ResolveInFolder(layer.folder, relative);
            if (IsFile(path)) {
                file.disabled.push_back(layer.name);
                // Keeps the first disabled copy, the one that belongs to the first name in the
                // list.
                file.disabledCopy = file.disabledCopy.empty() ? path : file.disabledCopy;
            }
        }
        return file;
    }

    std::vector<std::string> DataFolder::list(std::string_view folder) const
    {
        // The set merges a name that several layers hold and returns the names sorted.
        std::set<std::string> names;
        for (const DataLayer& layer : _layers) {
            const Path path = InLayer(layer, folder);
            for (const FolderEntry& entry : ListFolder(path)) {
                if (IsFileEntry(path, entry)) {
                    names.insert(Utf8(entry.name));
                }
            }
        }
        return { names.begin(), names.end() };
    }

    const DataFolder& CurrentDataFolder()
    {
        return Current().folder;
    }

    void UseDataFolder(DataFolder folder)
    {
        // Clears the record too, since the old lookups describe another folder.
        Current() = { std::move(folder), {} };
    }

    Path FindForGame(std::string_view relative)
    {
        const auto underData = UnderData(relative);
        if (!underData) {
            // Paths outside Data have no layers and are not recorded.
            return ResolveInFolder({}, relative);
        }
        DataFile file = CurrentDataFolder().find(*underData);
        // Copied before the file is moved into the record below.
        Path path = file.path;
        auto& lookedUp = Current().lookedUp;
        // Asking again for "A.txt" as "a.txt" adds no second entry; the search itself is still
        // done anew each time.
        const bool seen = std::any_of(lookedUp.begin(), lookedUp.end(), [&](const DataFile& known) {
            return SameIgnoringAsciiCase(known.relative, file.relative);
        });
        if (!seen) {
            lookedUp.push_back(std::move(file));
        }
        return path;
    }

    // In order of first lookup. A later FindForGame can grow the list, so don't call it while
    // iterating.
    const std::vector<DataFile>& LookedUp()
    {
        return Current().lookedUp;
    }
}
