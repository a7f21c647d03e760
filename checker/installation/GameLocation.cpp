#include "installation/GameLocation.h"

#include "system/AsciiCase.h"
#include "system/FileSystem.h"
#include "installation/GamePaths.h"

namespace Checker
{
    namespace
    {
        GameLocation FromInstance(ModOrganizerInstance instance)
        {
            GameLocation location;
            // Without its gamePath the instance's own folder is checked, and found without the game.
            location.game = instance.game.value_or(instance.folder);
            location.from = GameFrom::instance;
            location.instance = std::move(instance);
            return location;
        }

        GameLocation FromGameFolder(const Path& folder, GameFrom from, const GameSearch& search)
        {
            GameLocation location{ folder, std::nullopt, from };
            if (search.modOrganizer && search.localAppData) {
                location.instance = GlobalInstanceOf(folder, *search.localAppData);
            }
            return location;
        }

        // The instance whose mods folder holds the checker: the portable one
        // around it, or a global one that keeps its mods there.
        std::optional<ModOrganizerInstance> InstanceAroundChecker(const GameSearch& search)
        {
            if (const auto folder = InstanceAboveModFolder(search.checkerFolder)) {
                if (auto instance = ReadInstance(*folder)) {
                    return instance;
                }
            }
            return search.localAppData ? GlobalInstanceWithModsOf(search.checkerFolder, *search.localAppData) : std::nullopt;
        }

        // A checker installed by hand sits in the game's Data/SKSE/Plugins;
        // in a mod manager's mod folder, <mod>/SKSE/Plugins, the folder above
        // SKSE has the mod's name.
        bool InModFolder(const Path& checkerFolder)
        {
            const auto named = [](const Path& folder, std::string_view name) {
                return SameIgnoringAsciiCase(Utf8(folder.filename()), name);
            };
            return named(checkerFolder, "Plugins") && named(checkerFolder.parent(), "SKSE") &&
                   !named(checkerFolder.parent().parent(), "Data");
        }
    }

    Path DefaultGameFolder(const Path& current, const Path& checkerFolder, std::string_view executable)
    {
        if (IsFile(ResolveInFolder(current, executable))) {
            return current;
        }
        return checkerFolder.parent().parent().parent();
    }

    GameLocation LocateGame(const GameSearch& search)
    {
        if (search.named) {
            if (search.modOrganizer) {
                if (auto instance = ReadInstance(*search.named)) {
                    return FromInstance(std::move(*instance));
                }
            }
            return FromGameFolder(*search.named, GameFrom::named, search);
        }
        if (IsFile(ResolveInFolder(search.current, search.executable))) {
            return FromGameFolder(search.current, GameFrom::current, search);
        }
        if (search.modOrganizer) {
            if (auto instance = InstanceAroundChecker(search)) {
                return FromInstance(std::move(*instance));
            }
        }
        const bool modFolder = search.modOrganizer && InModFolder(search.checkerFolder);
        const GameFrom from = modFolder ? GameFrom::modFolder : GameFrom::aboveChecker;
        return FromGameFolder(DefaultGameFolder(search.current, search.checkerFolder, search.executable), from, search);
    }
}
