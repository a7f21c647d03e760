#include "installation/ModOrganizer.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "system/FileSystem.h"
#include "system/FileText.h"
#include "installation/GamePaths.h"
#include "installation/QtSettings.h"

namespace Checker
{
    namespace details
    {
        namespace
        {
            std::string_view Trimmed(std::string_view text)
            {
                while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
                    text.remove_prefix(1);
                }
                while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
                    text.remove_suffix(1);
                }
                return text;
            }
        }

        IniSections ReadIni(std::string_view text)
        {
            IniSections values;
            auto* section = &values[""];
            ForEachLine(text, [&](std::string_view line) {
                line = Trimmed(line);
                if (line.starts_with('[') && line.ends_with(']')) {
                    section = &values[std::string{ line.substr(1, line.size() - 2) }];
                } else if (const auto equals = line.find('='); equals != std::string_view::npos && !line.starts_with(';')) {
                    section->emplace(Trimmed(line.substr(0, equals)), Trimmed(line.substr(equals + 1)));
                }
            });
            return values;
        }

        const std::string* IniValue(const IniSections& ini, std::string_view section, std::string_view key)
        {
            const auto keys = ini.find(section);
            if (keys == ini.end()) {
                return nullptr;
            }
            const auto found = keys->second.find(key);
            return found == keys->second.end() ? nullptr : &found->second;
        }

        Path WindowsPath(std::string_view text, const Path& near)
        {
#ifdef _WIN32
            (void)near;
            return PathFromUtf8(text);
#else
            std::string unix{ text };
            std::replace(unix.begin(), unix.end(), '\\', '/');
            const bool drive = unix.size() >= 2 && unix[1] == ':' && std::isalpha(static_cast<unsigned char>(unix[0]));
            if (!drive) {
                return PathFromUtf8(unix);
            }
            const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(unix[0])));
            const std::string rest = unix.substr(2);
            if (letter != 'z') {
                for (Path folder = Absolute(near); !folder.empty(); folder = folder.parent()) {
                    const Path device = folder / "dosdevices" / std::string{ letter, ':' };
                    if (Exists(device)) {
                        return device / PathFromUtf8(rest).relative();
                    }
                    if (folder == folder.parent()) {
                        break;
                    }
                }
            }
            return PathFromUtf8(rest.empty() ? "/" : rest);
#endif
        }

        std::vector<std::string> EnabledMods(std::string_view modList, std::vector<std::string>& disabled)
        {
            std::vector<std::string> enabled;
            disabled.clear();
            std::set<std::string, std::less<>> listed;
            ForEachLine(modList, [&](std::string_view line) {
                // "*" marks what MO2 does not manage (the game's DLC): its
                // files are in the game's own Data folder.
                const bool on = line.starts_with('+');
                if (line.size() < 2 || (!on && !line.starts_with('-'))) {
                    return;
                }
                // MO2 reads the names as UTF-8, and Windows makes paths only
                // of UTF-8 here: a byte that is no part of a character (a
                // name saved in a Windows code page) is U+FFFD, as MO2 reads
                // it. A mod listed again is the same folder, at its first place.
                std::string name = Utf8Read(line.substr(1));
                if (listed.insert(name).second) {
                    (on ? enabled : disabled).push_back(std::move(name));
                }
            });
            return enabled;
        }
    }

    namespace
    {
        using details::ReadIni;
        using details::WindowsPath;

        // A value as Mod Organizer 2 reads it through Qt: its folders as byte
        // arrays of UTF-8, the others as text.
        std::optional<std::string> Value(const details::IniSections& ini, std::string_view section, std::string_view key)
        {
            const std::string* found = details::IniValue(ini, section, key);
            if (!found) {
                return std::nullopt;
            }
            std::string value = details::Utf8Read(details::QtValue(*found));
            return value.empty() ? std::nullopt : std::optional{ std::move(value) };
        }

        // The longest path that opens here: Windows takes 32,767 UTF-16
        // units (each at most three bytes of UTF-8), Linux PATH_MAX bytes.
#ifdef _WIN32
        constexpr std::size_t LongestPath = 3 * 32767;
#else
        constexpr std::size_t LongestPath = 4096;
#endif

        // A folder setting of [Settings], with %BASE_DIR% put in; relative
        // folders are taken from the instance folder. Each %BASE_DIR% puts in
        // the whole base folder, so a line of them could make a text of the
        // ini's size squared: past the longest path the folder is none
        // however many more are put in, and the rest stay as they are.
        Path Folder(const details::IniSections& ini, std::string_view key, const std::string& fallback,
                    const std::string& base, const Path& instance)
        {
            std::string text = Value(ini, "Settings", key).value_or(fallback);
            constexpr std::string_view BaseDir = "%BASE_DIR%";
            for (auto at = text.find(BaseDir); at != std::string::npos && text.size() <= LongestPath;
                 at = text.find(BaseDir, at + base.size())) {
                text.replace(at, BaseDir.size(), base);
            }
            const Path path = WindowsPath(text, instance);
            return path.isAbsolute() || path.hasRootName() ? path : instance / path;
        }
    }

    Path ModOrganizerInstance::profileFolder() const
    {
        return profiles / PathFromUtf8(profile);
    }

    DataFolder ModOrganizerInstance::dataFolder() const
    {
        // A mod without its folder holds no file. Left out, it costs no look-ups:
        // a mod list may name thousands, and the mods folder's path, with
        // %BASE_DIR% put in again and again, may be many times the ini's size.
        const bool modsThere = IsFolder(mods);
        const auto layersOf = [&](const std::vector<std::string>& names) {
            std::vector<DataLayer> there;
            for (std::size_t i = 0; modsThere && i < names.size(); ++i) {
                if (Path modFolder = mods / PathFromUtf8(names[i]); IsFolder(modFolder)) {
                    there.push_back({ names[i], std::move(modFolder) });
                }
            }
            return there;
        };
        std::vector<DataLayer> layers{ { "overwrite", overwrite } };
        for (DataLayer& layer : layersOf(enabledMods)) {
            layers.push_back(std::move(layer));
        }
        return DataFolder{ std::move(layers), layersOf(disabledModNames) };
    }

    std::optional<ModOrganizerInstance> ReadInstance(const Path& folder)
    {
        const auto text = ReadFileText(folder / ModOrganizerIni);
        if (!text) {
            return std::nullopt;
        }
        const auto ini = ReadIni(*text);
        ModOrganizerInstance instance;
        instance.folder = folder;
        if (const auto game = Value(ini, "General", "gamePath")) {
            instance.game = WindowsPath(*game, folder);
        }
        instance.profile = Value(ini, "General", "selected_profile").value_or("Default");
        const std::string base = Utf8(Folder(ini, "base_directory", Utf8(folder), "", folder));
        instance.mods = Folder(ini, "mod_directory", "%BASE_DIR%/mods", base, folder);
        instance.profiles = Folder(ini, "profiles_directory", "%BASE_DIR%/profiles", base, folder);
        instance.overwrite = Folder(ini, "overwrite_directory", "%BASE_DIR%/overwrite", base, folder);
        if (const auto modList = ReadFileText(instance.profileFolder() / "modlist.txt")) {
            instance.modListRead = true;
            instance.enabledMods = details::EnabledMods(*modList, instance.disabledModNames);
            instance.disabledMods = instance.disabledModNames.size();
        }
        return instance;
    }

    std::optional<Path> InstanceAboveModFolder(const Path& programFolder)
    {
        // <instance>/mods/<mod>/SKSE/Plugins: four folders up.
        Path folder = programFolder;
        for (int i = 0; i < 4 && !folder.empty(); ++i) {
            folder = folder.parent();
        }
        if (folder.empty() || !Exists(folder / ModOrganizerIni)) {
            return std::nullopt;
        }
        return folder;
    }

    namespace
    {
        // The first global instance, by the name of its folder, that `wanted` takes.
        std::optional<ModOrganizerInstance> FirstGlobalInstance(const Path& localAppData, const auto& wanted)
        {
            const Path parent = localAppData / "ModOrganizer";
            std::vector<Path> folders;
            for (const FolderEntry& entry : ListFolder(parent)) {
                folders.push_back(parent / entry.name);
            }
            std::sort(folders.begin(), folders.end());
            for (const auto& folder : folders) {
                auto instance = ReadInstance(folder);
                if (instance && wanted(*instance)) {
                    return instance;
                }
            }
            return std::nullopt;
        }
    }

    std::optional<ModOrganizerInstance> GlobalInstanceOf(const Path& gameFolder, const Path& localAppData)
    {
        // However the ini spells the game folder (another letter case, a
        // link, "..") it names the game when it leads to the same folder.
        const Path game = Resolved(gameFolder);
        return FirstGlobalInstance(localAppData, [&](const ModOrganizerInstance& instance) {
            return instance.game && SameFile(*instance.game, game);
        });
    }

    std::optional<ModOrganizerInstance> GlobalInstanceWithModsOf(const Path& programFolder, const Path& localAppData)
    {
        const Path mods = Resolved(programFolder.parent().parent().parent());
        return FirstGlobalInstance(localAppData, [&](const ModOrganizerInstance& instance) {
            return SameFile(Resolved(instance.mods), mods);
        });
    }
}
