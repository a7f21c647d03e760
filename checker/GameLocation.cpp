/*
 * Settles which folder to check by trying the sources in a fixed order, the first that fits
 * winning. A source that reads as an instance goes through FromInstance, which takes the game
 * folder out of it; a plain folder goes through FromGameFolder, which looks the other way, for an
 * instance that belongs to it.
 */
#include "GameLocation.h"

#include "FileSystem.h"
#include "GamePaths.h"

namespace Checker
{
    namespace
    {
        GameLocation FromInstance(ModOrganizerInstance instance)
        {
            GameLocation location;
            // Without its gamePath the instance's own folder is checked, and found without the game.
            location.game = instance.game.value_or(instance.folder);
            // Moved only now, since the game folder above is still read from it.
            location.instance = std::move(instance);
            return location;
        }

        GameLocation FromGameFolder(const Path& folder, const std::optional<Path>& localAppData)
        {
            GameLocation location{ folder, std::nullopt };
            if (localAppData) {
                location.instance = GlobalInstanceOf(folder, *localAppData);
            }
            return location;
        }
    }

    GameLocation LocateGame(const std::optional<Path>& named, const Path& current, const Path& checkerFolder,
                            std::string_view executable, const std::optional<Path>& localAppData)
    {
        // A named folder is final: even if it holds no game, the current folder and the checker's
        // own are not tried.
        if (named) {
            if (auto instance = ReadInstance(*named)) {
                return FromInstance(std::move(*instance));
            }
            return FromGameFolder(*named, localAppData);
        }
        if (IsFile(ResolveInFolder(current, executable))) {
            return FromGameFolder(current, localAppData);
        }
        if (const auto folder = InstanceAboveModFolder(checkerFolder)) {
            if (auto instance = ReadInstance(*folder)) {
                return FromInstance(std::move(*instance));
            }
        }
        // The current folder has already failed the same test, so this comes down to the folder
        // three levels up, which is returned without a look at what it holds.
        return FromGameFolder(DefaultGameFolder(current, checkerFolder, executable), localAppData);
    }
}
