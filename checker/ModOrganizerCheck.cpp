// Mod Organizer 2's instance, and where each file that the checks read
// came from in the Data folder it shows the game: a copy in a mod of
// higher priority (or in overwrite) hides every copy below it.

#include <map>

#include <fmt/format.h>

#include "CheckSteps.h"
#include "DataFolder.h"
#include "GamePaths.h"
#include "ModOrganizer.h"

namespace Checker::details
{
    namespace
    {
        // An empty `from` stands for the game's own folder, so this makes sense only for a file
        // that was found.
        std::string SourceName(const DataFile& file)
        {
            return file.from.empty() ? "the game's Data folder" : file.from == "overwrite" ? "overwrite" : "mod " + file.from;
        }

        std::string FileName(const DataFile& file)
        {
            return Utf8(PathFromUtf8(file.relative).filename());
        }

        // "Brindlewick.dll and Brindlewick.toml from mod Brindlewick; ..."
        std::string Origins(const std::vector<DataFile>& files)
        {
            // The map gathers the names by source but would sort the sources by name; `order`
            // keeps them as they first turn up among the files.
            std::map<std::string, std::vector<std::string>> bySource;
            std::vector<std::string> order;
            for (const DataFile& file : files) {
                if (file.found) {
                    auto& names = bySource[SourceName(file)];
                    // The list of a source is empty only at its first file, so each source enters
                    // `order` once.
                    if (names.empty()) {
                        order.push_back(SourceName(file));
                    }
                    names.push_back(FileName(file));
                }
            }
            // With a.dll and a.toml found in mod A and b.ini in overwrite, the text is "a.dll,
            // a.toml from mod A; b.ini from overwrite".
            std::string text;
            for (const std::string& source : order) {
                std::string names;
                for (const std::string& name : bySource[source]) {
                    names += (names.empty() ? "" : ", ") + name;
                }
                text += (text.empty() ? "" : "; ") + names + " from " + source;
            }
            return text.empty() ? "none of the plugin's files is in it" : text;
        }
    }

    // Reports the instance as facts and one line of text. The outcome is a problem when the ini
    // names no game folder, and a warning when a file that was looked up has other copies below
    // it. The facts about the instance are added before the first return, so the problem case
    // carries them too; the list of files is added only after it.
    Finding CheckModOrganizer(const ModOrganizerInstance& instance)
    {
        Finding finding{ "mod_organizer", Stage::mod_organizer };
        const std::string ini = Shown(instance.folder / ModOrganizerIni);
        finding.facts.add("instance", Shown(instance.folder)).add("game", instance.game ? Shown(*instance.game) : std::string{})
            .add("profile", instance.profile).add("mod_list_read", instance.modListRead)
            .add("enabled_mods", std::uint64_t{ instance.enabledMods.size() })
            .add("disabled_mods", std::uint64_t{ instance.disabledMods });
        if (!instance.game) {
            finding.status = Status::problem;
            finding.line = fmt::format("Mod Organizer 2: {} names no game folder ([General] gamePath).", ini);
            finding.advice = "Start Mod Organizer 2 once and choose the game, or name the game folder: "
                             "brindlewick-check \"path of the game folder\".";
            finding.effect = "Mod Organizer 2 cannot start the game from this instance.";
            return finding;
        }
        std::vector<std::string> files;
        std::vector<std::string> hiding;
        // One pass fills two lists: `files` with a JSON object for each file, and `hiding` with a
        // sentence for each hidden copy. A file with two copies below it gives two sentences.
        for (const DataFile& file : LookedUp()) {
            JsonObject entry;
            // The source is left empty for a file that was not found; SourceName() would name the
            // game's Data folder for it.
            entry.add("file", file.relative).add("found", file.found).add("from", file.found ? SourceName(file) : "")
                .add("path", Shown(file.path));
            std::vector<std::string> hidden;
            for (const std::string& below : file.hidden) {
                hidden.push_back(JsonString(below));
            }
            // The array is JSON text already, its strings put through JsonString() above, so it
            // goes in with raw().
            entry.raw("hidden", JsonArray(hidden));
            files.push_back(entry.text());
            for (const std::string& below : file.hidden) {
                // The game's folder appears in `hidden` under its full wording and is shown as it
                // is; other names get "mod " in front. Overwrite needs no case of its own, as
                // dataFolder() puts it on top, where nothing can hide it.
                hiding.push_back(fmt::format("{} from {} hides the one in {}", FileName(file), SourceName(file),
                                             below == "the game's Data folder" ? below : "mod " + below));
            }
        }
        finding.facts.raw("files", JsonArray(files));
        // A list that was read gives counts, such as "12 mods enabled, 3 disabled". Otherwise the
        // text names the missing file, since "0 enabled" would hide the reason.
        const std::string mods = instance.modListRead
                                     ? fmt::format("{} mods enabled, {} disabled", instance.enabledMods.size(), instance.disabledMods)
                                     : fmt::format("no {} in the profile, so no mod is enabled",
                                                   Shown(instance.profileFolder() / "modlist.txt"));
        finding.line = fmt::format("Mod Organizer 2: instance {}, profile {}, {}; {}.", Shown(instance.folder),
                                   instance.profile, mods, Origins(LookedUp()));
        // Without a hidden copy the status stays as the finding was created and no advice is
        // given.
        if (!hiding.empty()) {
            std::string list;
            for (const std::string& each : hiding) {
                list += (list.empty() ? "" : "; ") + each;
            }
            finding.status = Status::warning;
            finding.advice = fmt::format("{}. The game reads the copy of higher priority; if it is an older or "
                                         "another one, remove it, or give Brindlewick's mod the higher priority in Mod "
                                         "Organizer 2's list of mods.",
                                         list);
        }
        return finding;
    }
}
