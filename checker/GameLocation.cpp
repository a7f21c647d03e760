#include "GameLocation.h"

#include <system_error>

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
            location.instance = std::move(instance);
            return location;
        }

        GameLocation FromGameFolder(const std::filesystem::path& folder, const std::optional<std::filesystem::path>& localAppData)
        {
            GameLocation location{ folder, std::nullopt };
            if (localAppData) {
                location.instance = GlobalInstanceOf(folder, *localAppData);
            }
            return location;
        }
    }

    GameLocation LocateGame(const std::optional<std::filesystem::path>& named, const std::filesystem::path& current,
                            const std::filesystem::path& checkerFolder, std::string_view executable,
                            const std::optional<std::filesystem::path>& localAppData)
    {
        if (named) {
            if (auto instance = ReadInstance(*named)) {
                return FromInstance(std::move(*instance));
            }
            return FromGameFolder(*named, localAppData);
        }
        std::error_code ec;
        if (std::filesystem::is_regular_file(ResolveInFolder(current, executable), ec)) {
            return FromGameFolder(current, localAppData);
        }
        if (const auto folder = InstanceAboveModFolder(checkerFolder)) {
            if (auto instance = ReadInstance(*folder)) {
                return FromInstance(std::move(*instance));
            }
        }
        return FromGameFolder(DefaultGameFolder(current, checkerFolder, executable), localAppData);
    }
}
