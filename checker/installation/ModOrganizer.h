#pragma once
// A Mod Organizer 2 instance: its ModOrganizer.ini, the selected profile's
// mod list, and the Data folder that it shows the game. Portable and global
// instances alike keep ModOrganizer.ini in the instance folder, beside the
// mods folder (unless the ini moves that elsewhere).

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "installation/DataFolder.h"
#include "system/Path.h"

namespace Checker
{
    inline constexpr std::string_view ModOrganizerIni = "ModOrganizer.ini";

    struct ModOrganizerInstance
    {
        Path folder;                                  // the one holding ModOrganizer.ini
        std::optional<Path> game;                     // [General] gamePath
        std::string profile;                          // [General] selected_profile, else "Default"
        Path mods, profiles, overwrite;
        bool modListRead{ false };
        std::vector<std::string> enabledMods;         // highest priority first
        std::size_t disabledMods{ 0 };
        std::vector<std::string> disabledModNames;

        [[nodiscard]] Path profileFolder() const;
        // The overwrite folder, the enabled mods, then the game's own Data
        // folder; of the mods, those whose folders are there now.
        [[nodiscard]] DataFolder dataFolder() const;
    };

    // The instance whose ModOrganizer.ini is in `folder`; none without one.
    [[nodiscard]] std::optional<ModOrganizerInstance> ReadInstance(const Path& folder);

    // The instance folder of a program in <instance>/mods/<mod>/SKSE/Plugins,
    // when ModOrganizer.ini is there.
    [[nodiscard]] std::optional<Path> InstanceAboveModFolder(const Path& programFolder);

    // The first global instance (in <LOCALAPPDATA>/ModOrganizer, by name)
    // whose game is `gameFolder`.
    [[nodiscard]] std::optional<ModOrganizerInstance> GlobalInstanceOf(const Path& gameFolder, const Path& localAppData);

    // The first global instance whose mods folder holds the mod of a program
    // in <mods>/<mod>/SKSE/Plugins: its mods may be anywhere its
    // base_directory or mod_directory says, another drive included.
    [[nodiscard]] std::optional<ModOrganizerInstance> GlobalInstanceWithModsOf(const Path& programFolder,
                                                                              const Path& localAppData);

    namespace details
    {
        // Section -> key -> value as it stands in the file, without the
        // spaces around it: as the game reads its own ini files, the first
        // of a key counting. Values that Qt wrote (ModOrganizer.ini) go
        // through QtValue. Each section's name is kept once, however many
        // keys it holds, so that what is read stays in proportion to the file.
        using IniSections = std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>>;
        [[nodiscard]] IniSections ReadIni(std::string_view text);
        // `key` of `section`, spelt as given; none when it is not there.
        [[nodiscard]] const std::string* IniValue(const IniSections& ini, std::string_view section, std::string_view key);
        // A Windows path from the ini as this system opens it. On Linux,
        // under Wine or Proton: Z: is the root, another drive the prefix's
        // dosdevices link, found from `near` upwards.
        [[nodiscard]] Path WindowsPath(std::string_view text, const Path& near);
        // The mods of a modlist.txt that are enabled ("+"), highest priority
        // first; the disabled ones ("-") in `disabled`. Their names as MO2
        // reads them: UTF-8, as Utf8Read takes it, each at its first line.
        [[nodiscard]] std::vector<std::string> EnabledMods(std::string_view modList, std::vector<std::string>& disabled);
    }
}
