#pragma once
// A Mod Organizer 2 instance: its ModOrganizer.ini, the selected profile's
// mod list, and the Data folder that it shows the game. Portable and global
// instances alike keep ModOrganizer.ini in the instance folder, beside the
// mods folder (unless the ini moves that elsewhere).

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DataFolder.h"

namespace Checker
{
    inline constexpr std::string_view ModOrganizerIni = "ModOrganizer.ini";

    struct ModOrganizerInstance
    {
        std::filesystem::path folder;                 // the one holding ModOrganizer.ini
        std::optional<std::filesystem::path> game;    // [General] gamePath
        std::string profile;                          // [General] selected_profile, else "Default"
        std::filesystem::path mods, profiles, overwrite;
        bool modListRead{ false };
        std::vector<std::string> enabledMods;         // highest priority first
        std::size_t disabledMods{ 0 };
        std::vector<std::string> disabledModNames;

        [[nodiscard]] std::filesystem::path profileFolder() const;
        // The overwrite folder, the enabled mods, then the game's own Data folder.
        [[nodiscard]] DataFolder dataFolder() const;
    };

    // The instance whose ModOrganizer.ini is in `folder`; none without one.
    [[nodiscard]] std::optional<ModOrganizerInstance> ReadInstance(const std::filesystem::path& folder);

    // The instance folder of a program in <instance>/mods/<mod>/SKSE/Plugins,
    // when ModOrganizer.ini is there.
    [[nodiscard]] std::optional<std::filesystem::path> InstanceAboveModFolder(const std::filesystem::path& programFolder);

    // The first global instance (in <LOCALAPPDATA>/ModOrganizer, by name)
    // whose game is `gameFolder`.
    [[nodiscard]] std::optional<ModOrganizerInstance> GlobalInstanceOf(const std::filesystem::path& gameFolder,
                                                                      const std::filesystem::path& localAppData);

    namespace details
    {
        // "[Section] key" -> value, Qt's quoting, escapes and @ByteArray(...) undone.
        [[nodiscard]] std::map<std::string, std::string> ReadIni(std::string_view text);
        // A Windows path from the ini as this system opens it. On Linux,
        // under Wine or Proton: Z: is the root, another drive the prefix's
        // dosdevices link, found from `near` upwards.
        [[nodiscard]] std::filesystem::path WindowsPath(std::string_view text, const std::filesystem::path& near);
        // The mods of a modlist.txt that are enabled ("+"), highest priority
        // first; counts the disabled ones ("-").
        [[nodiscard]] std::vector<std::string> EnabledMods(std::string_view modList, std::vector<std::string>& disabled);
    }
}
