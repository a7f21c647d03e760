/*
 * Works out where the game keeps its load order and settings by layering three sources, the later
 * one winning: the system's folders, the game's Proton prefix, then the Mod Organizer 2 profile. A
 * source that is absent leaves the earlier answer in place, and a path that no source gives stays
 * empty. The paths are put together without a check that the files exist, so readers must expect a
 * missing one.
 */
#include "PlayerFolders.h"

#include <system_error>

#include "FileText.h"
#include "GamePaths.h"
#include "ModOrganizer.h"

namespace Checker
{
    namespace
    {
        constexpr const char* SteamAppId = "489830";

        bool Exists(const std::filesystem::path& path)
        {
            std::error_code ec;
            return std::filesystem::exists(path, ec);
        }

        // <steamapps>/common/<game>.
        std::optional<std::filesystem::path> SteamLibrary(const std::filesystem::path& gameFolder)
        {
            // For /steam/steamapps/common/Skyrim this gives /steam/steamapps. A game outside a
            // folder named common counts as no Steam library, and then no Proton prefix is looked
            // for either.
            const std::filesystem::path common = gameFolder.parent_path();
            const std::string name = Utf8(common.filename());
            if (name.size() != 6 || (name != "common" && name != "Common" && name != "COMMON")) {
                return std::nullopt;
            }
            return common.parent_path();
        }

        // Proton's prefix for the game, where the game's Windows user is steamuser.
        std::optional<std::filesystem::path> ProtonUser(const std::optional<std::filesystem::path>& steamApps)
        {
            if (!steamApps) {
                return std::nullopt;
            }
            const auto user = *steamApps / "compatdata" / SteamAppId / "pfx" / "drive_c" / "users" / "steamuser";
            // Without this folder the caller keeps the system's own folders.
            return Exists(user) ? std::optional{ user } : std::nullopt;
        }

        // MO2 gives the game the profile's own Skyrim.ini when the profile
        // says so in its settings.ini.
        bool ProfileHasOwnIni(const ModOrganizerInstance& instance)
        {
            const auto text = ReadFileText(instance.profileFolder() / "settings.ini");
            if (!text) {
                return false;
            }
            const auto ini = details::ReadIni(*text);
            const auto local = ini.find("[General] LocalSettings");
            // Only the exact word true counts; with another value or no such key, the Skyrim.ini
            // under My Games stays the answer.
            return local != ini.end() && local->second == "true";
        }
    }

    std::string GameFolderName(const std::filesystem::path& gameFolder)
    {
        std::error_code ec;
        // The error code is tested before each entry is used, so a folder that cannot be read ends
        // the loop instead of throwing, and the name without GOG is returned.
        for (std::filesystem::directory_iterator it{ gameFolder, ec }, end; !ec && it != end; it.increment(ec)) {
            const std::string name = Utf8(it->path().filename());
            if (name.starts_with("goggame-") && name.ends_with(".info")) {
                return "Skyrim Special Edition GOG";
            }
        }
        return "Skyrim Special Edition";
    }

    PlayerFolders FindPlayerFolders(const GameLocation& location, const std::optional<std::filesystem::path>& localAppData,
                                    const std::optional<std::filesystem::path>& documents)
    {
        PlayerFolders folders;
        std::error_code ec;
        // A relative path such as Skyrim has no parent to look at; made absolute, it shows
        // SteamLibrary the folders above it.
        const std::filesystem::path game = std::filesystem::absolute(location.game, ec);
        const std::string name = GameFolderName(game);
        folders.steamApps = SteamLibrary(game);
        std::optional<std::filesystem::path> appData = localAppData;
        std::optional<std::filesystem::path> myGames = documents ? std::optional{ *documents / "My Games" } : std::nullopt;
        // Both folders are replaced together, before any path is built from them, so the load
        // order and the ini come from the same Windows user.
        if (const auto user = ProtonUser(folders.steamApps)) {
            appData = *user / "AppData" / "Local";
            myGames = *user / "Documents" / "My Games";
        }
        if (appData) {
            folders.loadOrder = *appData / name / "plugins.txt";
        }
        if (myGames) {
            folders.gameIni = *myGames / name / "Skyrim.ini";
        }
        if (location.instance) {
            // MO2 hands the game its profile's load order, whatever the system's.
            folders.loadOrder = location.instance->profileFolder() / "plugins.txt";
            if (ProfileHasOwnIni(*location.instance)) {
                folders.gameIni = location.instance->profileFolder() / "Skyrim.ini";
            }
        }
        return folders;
    }
}
