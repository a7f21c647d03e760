// Mod Organizer 2's instance, and where each file that the checks read
// came from in the Data folder it shows the game: a copy in a mod of
// higher priority (or in overwrite) hides every copy below it. Only a
// copy of other bytes matters: the same file twice is one file.

#include <algorithm>
#include <map>
#include <optional>

#include <fmt/format.h>

#include "system/AsciiCase.h"
#include "checks/CheckSteps.h"
#include "installation/DataFolder.h"
#include "installation/GamePaths.h"
#include "installation/ModOrganizer.h"
#include "Plugin.h"

namespace Checker::details
{
    namespace
    {
        bool IsMod(std::string_view layer)
        {
            return !layer.empty() && layer != OverwriteLayer && layer != GameDataLayer;
        }

        // "mod X", "overwrite", "the game's Data folder"
        std::string LayerName(std::string_view layer)
        {
            return IsMod(layer) ? fmt::format("mod {}", layer) : layer.empty() ? std::string{ GameDataLayer } : std::string{ layer };
        }

        std::string SourceName(const DataFile& file)
        {
            return LayerName(file.from);
        }

        std::string FileName(const DataFile& file)
        {
            return Utf8(PathFromUtf8(file.relative).filename());
        }

        // "Brindlewick.dll and Brindlewick.toml from mod Brindlewick; ..."
        std::string Origins(const std::vector<DataFile>& files)
        {
            std::map<std::string, std::vector<std::string>> bySource;
            std::vector<std::string> order;
            for (const DataFile& file : files) {
                if (file.found) {
                    auto& names = bySource[SourceName(file)];
                    if (names.empty()) {
                        order.push_back(SourceName(file));
                    }
                    names.push_back(FileName(file));
                }
            }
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

        bool IsPluginDll(const DataFile& file)
        {
            return SameIgnoringAsciiCase(FileName(file), fmt::format("{}.dll", PluginName));
        }

        // The plugin's DLL, and the settings, translations and .esl that come with it.
        bool ComesWithThePlugin(const DataFile& file)
        {
            const std::string name = FileName(file);
            return name.size() > PluginName.size() &&
                   SameIgnoringAsciiCase(std::string_view{ name }.substr(0, PluginName.size()), PluginName) &&
                   (name[PluginName.size()] == '.' || name[PluginName.size()] == '_');
        }

        // The mod that the game takes the plugin's DLL from: the one that
        // holds Brindlewick, whose files belong with it, the DLL among them.
        // A DLL in overwrite belongs to the first mod below it that holds one too.
        std::string PluginMod(const std::vector<DataFile>& files)
        {
            const auto dll = std::find_if(files.begin(), files.end(), IsPluginDll);
            if (dll == files.end() || !dll->found || IsMod(dll->from)) {
                return dll == files.end() ? std::string{} : dll->from;
            }
            for (const LowerCopy& copy : dll->below) {
                if (IsMod(copy.layer)) {
                    return copy.layer;
                }
            }
            return {};
        }

        // Run from Mod Organizer 2's list of executables, the checker sees
        // the Data folder that MO2 shows the game: every file that a mod or
        // overwrite gives shows in the game's Data folder too, the same bytes.
        bool RunInsideModOrganizer(const std::vector<DataFile>& files)
        {
            bool seen = false;
            for (const DataFile& file : files) {
                if (file.found && !file.from.empty()) {
                    const bool shown = std::any_of(file.below.begin(), file.below.end(), [](const LowerCopy& copy) {
                        return copy.same && copy.layer == GameDataLayer;
                    });
                    if (!shown) {
                        return false;
                    }
                    seen = true;
                }
            }
            return seen;
        }

        // A file that the game reads from one layer while another, below,
        // holds other bytes; `home` is the mod it belongs in, when known.
        struct Hiding
        {
            std::string from;
            std::string home;
            bool withPlugin{ false };  // the plugin's own file, whose mod is known to be the right one
            std::vector<std::string> files;
        };

        // None when the copy the game reads is the plugin's own, or no other differs.
        std::optional<Hiding> HidingOf(const DataFile& file, const std::string& pluginMod)
        {
            const std::vector<std::string> hidden = file.hidden();
            if (!file.found || hidden.empty()) {
                return std::nullopt;
            }
            Hiding hiding{ file.from, {}, ComesWithThePlugin(file) && !pluginMod.empty(), { FileName(file) } };
            if (hiding.withPlugin) {
                if (file.from == pluginMod) {
                    return std::nullopt;
                }
                hiding.withPlugin = std::find(hidden.begin(), hidden.end(), pluginMod) != hidden.end();
            }
            if (hiding.withPlugin) {
                hiding.home = pluginMod;
            } else if (const auto mod = std::find_if(hidden.begin(), hidden.end(), IsMod); mod != hidden.end()) {
                hiding.home = *mod;
            }
            return hiding;
        }

        // "Brindlewick.toml in overwrite hides a different copy in mod Brindlewick"
        std::string Hides(const Hiding& hiding)
        {
            const bool one = hiding.files.size() == 1;
            const std::string home = hiding.home.empty() ? std::string{ GameDataLayer } : LayerName(hiding.home);
            return fmt::format("{} {} {} {} {} {}", Listed(hiding.files), hiding.from == OverwriteLayer ? "in" : "from",
                               LayerName(hiding.from), one ? "hides" : "hide", one ? "a different copy in" : "different copies in",
                               home);
        }

        // No priority outranks overwrite: the copy there is to go, or to move
        // into the mod it belongs in.
        std::string OverwriteAdvice(const Hiding& hiding, const ModOrganizerInstance& instance)
        {
            const std::string it = hiding.files.size() == 1 ? "it" : "them";
            return fmt::format("{}. Mod Organizer 2 keeps overwrite above every mod, so no priority in its list of mods "
                               "changes that: delete {} from {}{}.",
                               Hides(hiding), it, Shown(instance.overwrite),
                               hiding.home.empty() ? ""
                                                   : fmt::format(", or move {} into {} to keep {}", it, LayerName(hiding.home), it));
        }

        // What to do about one or more files hidden alike, in plain words.
        std::string HidingAdvice(const Hiding& hiding, const ModOrganizerInstance& instance)
        {
            if (hiding.from == OverwriteLayer) {
                return OverwriteAdvice(hiding, instance);
            }
            const std::string winner = LayerName(hiding.from);
            const std::string remove = fmt::format("remove {} from {}", hiding.files.size() == 1 ? "it" : "them", winner);
            if (hiding.home.empty()) {
                return fmt::format("{}, and the game reads the one from {}. If the game should read the one in the "
                                   "game's Data folder, {}.",
                                   Hides(hiding), winner, remove);
            }
            const std::string home = LayerName(hiding.home);
            const std::string priority = fmt::format("give {} the higher priority (in Mod Organizer 2's list of mods, "
                                                     "drag it below {})",
                                                     home, winner);
            if (hiding.withPlugin) {
                return fmt::format("{}, which holds {}.dll: {}, or {}.", Hides(hiding), PluginName, remove, priority);
            }
            return fmt::format("{}, and the game reads the one from {}. If the one in {} is what you want, {}, or {}.",
                               Hides(hiding), winner, home, priority, remove);
        }

        // Files hidden alike (the same layers, the same kind) under one piece of advice.
        std::vector<Hiding> Hidings(const std::vector<DataFile>& files)
        {
            const std::string pluginMod = PluginMod(files);
            std::vector<Hiding> hidings;
            for (const DataFile& file : files) {
                const auto hiding = HidingOf(file, pluginMod);
                if (!hiding) {
                    continue;
                }
                const auto alike = std::find_if(hidings.begin(), hidings.end(), [&](const Hiding& known) {
                    return known.from == hiding->from && known.home == hiding->home && known.withPlugin == hiding->withPlugin;
                });
                if (alike == hidings.end()) {
                    hidings.push_back(*hiding);
                } else {
                    alike->files.push_back(hiding->files.front());
                }
            }
            return hidings;
        }

        std::string FileFacts(const DataFile& file)
        {
            JsonObject entry;
            entry.add("file", file.relative).add("found", file.found).add("from", file.found ? SourceName(file) : "")
                .add("path", Shown(file.path));
            std::vector<std::string> hidden;
            std::vector<std::string> same;
            for (const LowerCopy& copy : file.below) {
                (copy.same ? same : hidden).push_back(JsonString(copy.layer));
            }
            entry.raw("hidden", JsonArray(hidden)).raw("same_below", JsonArray(same));
            return entry.text();
        }
    }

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
        for (const DataFile& file : LookedUp()) {
            files.push_back(FileFacts(file));
        }
        const bool inside = RunInsideModOrganizer(LookedUp());
        finding.facts.raw("files", JsonArray(files)).add("run_inside_mod_organizer", inside);
        const std::size_t enabled = instance.enabledMods.size();
        const std::string mods = instance.modListRead
                                     ? fmt::format("{} mod{} enabled, {} disabled", enabled, enabled == 1 ? "" : "s",
                                                   instance.disabledMods)
                                     : fmt::format("no {} in the profile, so no mod is enabled",
                                                   Shown(instance.profileFolder() / "modlist.txt"));
        finding.line = fmt::format("Mod Organizer 2: instance {}, profile {}, {}; {}{}.", Shown(instance.folder),
                                   instance.profile, mods, Origins(LookedUp()),
                                   inside ? "; the game's Data folder shows each of them too, with the same content: "
                                            "the check runs inside Mod Organizer 2, from its list of executables"
                                          : "");
        std::string advice;
        for (const Hiding& hiding : Hidings(LookedUp())) {
            advice += (advice.empty() ? "" : " ") + HidingAdvice(hiding, instance);
        }
        if (!advice.empty()) {
            finding.status = Status::warning;
            finding.advice = advice;
        }
        return finding;
    }
}
