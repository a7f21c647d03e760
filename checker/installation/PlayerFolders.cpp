/*
 * Works out where the player's load order and ini files are by letting each more specific source
 * overwrite the one before. The system's folders come first, then those in the game's Proton
 * prefix, then the Mod Organizer 2 profile. The prefix is found from the Steam library, so that
 * has to be settled before it. A place that no source names stays empty.
 */
#include "installation/PlayerFolders.h"

#include "system/FileSystem.h"
#include "system/FileText.h"
#include "installation/GamePaths.h"
#include "installation/ModOrganizer.h"

namespace Checker
{
    namespace
    {
        constexpr const char* SteamAppId = "489830";

        // <steamapps>/common/<game>.
        std::optional<Path> SteamLibrary(const Path& gameFolder)
        {
            // A game in /s/steamapps/common/Skyrim gives /s/steamapps; one in /games/Skyrim gives
            // none, and then no Proton prefix is looked for either.
            const Path common = gameFolder.parent();
            const std::string name = Utf8(common.filename());
            if (name.size() != 6 || (name != "common" && name != "Common" && name != "COMMON")) {
                return std::nullopt;
            }
            return common.parent();
        }

        // Proton's prefix for the game, where the game's Windows user is steamuser.
        std::optional<Path> ProtonUser(const std::optional<Path>& steamApps)
        {
            if (!steamApps) {
                return std::nullopt;
            }
            const auto user = *steamApps / "compatdata" / SteamAppId / "pfx" / "drive_c" / "users" / "steamuser";
            // Without this folder the caller keeps the system's own folders.
            return Exists(user) ? std::optional{ user } : std::nullopt;
        }

        // MO2 gives the game the profile's own Skyrim.ini and
        // SkyrimCustom.ini when the profile says so in its settings.ini.
        bool ProfileHasOwnIni(const ModOrganizerInstance& instance)
        {
            const auto text = ReadFileText(instance.profileFolder() / "settings.ini");
            if (!text) {
                return false;
            }
            const auto ini = details::ReadIni(*text);
            const std::string* local = details::IniValue(ini, "General", "LocalSettings");
            // Only the exact spelling "true" counts; a missing key, "True" or "1" leaves the game
            // with its usual ini folder.
            return local && *local == "true";
        }
    }

    std::string GameFolderName(const Path& gameFolder)
    {
        // A folder that lists no entries gets the name without GOG.
        for (const FolderEntry& entry : ListFolder(gameFolder)) {
            const std::string name = Utf8(entry.name);
            if (name.starts_with("goggame-") && name.ends_with(".info")) {
                return "Skyrim Special Edition GOG";
            }
        }
        return "Skyrim Special Edition";
    }

    PlayerFolders FindPlayerFolders(const GameLocation& location, const std::optional<Path>& localAppData,
                                    const std::optional<Path>& documents)
    {
        PlayerFolders folders;
        // The library is found by climbing parents, which a relative path may not have.
        const Path game = Absolute(location.game);
        const std::string name = GameFolderName(game);
        folders.steamApps = SteamLibrary(game);
        std::optional<Path> appData = localAppData;
        std::optional<Path> myGames = documents ? std::optional{ *documents / "My Games" } : std::nullopt;
        // Both places move together, so the load order and the ini files come from the same
        // Windows user.
        if (const auto user = ProtonUser(folders.steamApps)) {
            appData = *user / "AppData" / "Local";
            myGames = *user / "Documents" / "My Games";
        }
        if (appData) {
            // The path is set without a look at whether the file exists.
            folders.loadOrder = *appData / name / "plugins.txt";
        }
        if (myGames) {
            folders.gameIniFolder = *myGames / name;
        }
        if (location.instance) {
            // MO2 hands the game its profile's load order, whatever the system's.
            folders.loadOrder = location.instance->profileFolder() / "plugins.txt";
            if (ProfileHasOwnIni(*location.instance)) {
                folders.gameIniFolder = location.instance->profileFolder();
            }
        }
        return folders;
    }
}
