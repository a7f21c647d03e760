// The load order, plugins.txt: the script extender loads a plugin's
// translations only for the plugins that it enables, the lines that start
// with "*". Mod Organizer 2 hands the game its profile's plugins.txt.

#include <fmt/format.h>

#include "AsciiCase.h"
#include "CheckSteps.h"
#include "FileText.h"
#include "GamePaths.h"
#include "LoadOrder.h"
#include "Plugin.h"

namespace Checker
{
    PluginState StateInLoadOrder(std::string_view pluginsTxt, std::string_view plugin)
    {
        PluginState state = PluginState::absent;
        ForEachLine(pluginsTxt, [&](std::string_view line) {
            if (line.starts_with('#') || state == PluginState::enabled) {
                return;
            }
            const bool enabled = line.starts_with('*');
            // The game takes plugin names in any letter case, as Windows does.
            if (SameIgnoringAsciiCase(enabled ? line.substr(1) : line, plugin)) {
                state = enabled ? PluginState::enabled : PluginState::disabled;
            }
        });
        return state;
    }
}

namespace Checker::details
{
    Finding CheckLoadOrder(const std::optional<Path>& pluginsTxt, bool fromModOrganizer)
    {
        const std::string esl = fmt::format("{}.esl", PluginName);
        Finding finding{ "load_order", Stage::load_order };
        finding.consequence = Consequence::bare_key;
        const auto text = pluginsTxt ? ReadFileText(*pluginsTxt) : std::nullopt;
        finding.facts.add("path", pluginsTxt ? Shown(*pluginsTxt) : std::string{}).add("found", text.has_value());
        if (!text && fromModOrganizer && pluginsTxt) {
            // MO2 gives the game its profile's plugins.txt, so the system's
            // own one or the game's menu would not help: MO2 writes this one
            // when the plugin is ticked in its list.
            finding.status = Status::warning;
            finding.line = fmt::format("Load order: there is no {}, the load order that Mod Organizer 2 gives the game, "
                                       "so {} is not enabled.",
                                       Shown(*pluginsTxt), esl);
            finding.advice = fmt::format(
                "There is no load order (plugins.txt) in the Mod Organizer 2 profile, so {0} is not enabled: the "
                "script extender loads none of its translations, and the warning shows a bare key such as "
                "$BRWK_Msg00{{Main Quest}} instead of a sentence. Tick {0} in Mod Organizer 2's list of plugins (the "
                "Plugins tab), which writes {1}; or, with Mod Organizer 2 closed, add the line *{0} to that file.",
                esl, Shown(*pluginsTxt));
            return finding;
        }
        if (!text) {
            // Without plugins.txt the game enables none of the player's
            // plugins, the .esl among them. The plugin itself still works,
            // so this is a warning, not a problem. Where it looked is in
            // --json: the words stay the same on every system.
            finding.status = Status::warning;
            finding.line = fmt::format("Load order: there is no plugins.txt where this check looked, so {} is not "
                                       "enabled.",
                                       esl);
            finding.advice = fmt::format(
                "There is no load order (plugins.txt) where this check looked, so {0} is not enabled: the script "
                "extender loads none of its translations, and the warning shows a bare key such as "
                "$BRWK_Msg00{{Main Quest}} instead of a sentence. Tick {0} in your mod manager's plugin list or in the "
                "game's main menu under Mods, Load Order, or add the line *{0} to the game's plugins.txt (the mod page "
                "says where the game keeps it).",
                esl);
            return finding;
        }
        const PluginState state = StateInLoadOrder(*text, esl);
        finding.facts.add("enabled", state == PluginState::enabled).add("listed", state != PluginState::absent);
        if (state == PluginState::enabled) {
            finding.line = fmt::format("Load order: {} enables {}.", Shown(*pluginsTxt), esl);
            return finding;
        }
        finding.status = Status::problem;
        finding.line = fmt::format("Load order: {} {} {}.", Shown(*pluginsTxt),
                                   state == PluginState::disabled ? "lists, but does not enable," : "does not list", esl);
        finding.advice = fmt::format("Enable {0} in the load order: tick it in your mod manager's plugin list, or in "
                                     "the game's main menu under Mods, Load Order; or add the line *{0} to {1}. The "
                                     "script extender loads the translations only for enabled plugins.",
                                     esl, Shown(*pluginsTxt));
        finding.effect = "The plugin starts and rewrites both paths, but the warning shows a bare key such as "
                         "$BRWK_Msg00{Main Quest} instead of a sentence.";
        return finding;
    }
}
