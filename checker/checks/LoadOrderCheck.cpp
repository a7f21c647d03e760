// The load order, plugins.txt: the script extender loads a plugin's
// translations only for the plugins that it enables, the lines that start
// with "*". Mod Organizer 2 hands the game its profile's plugins.txt.

#include <fmt/format.h>

#include "checks/CheckSteps.h"
#include "system/FileText.h"
#include "installation/GamePaths.h"
#include "PlayerFiles.h"
#include "Plugin.h"
#include "checks/PluginWording.h"

namespace Checker::details
{
    Finding CheckLoadOrder(const std::optional<Path>& pluginsTxt, bool fromModOrganizer)
    {
        const std::string esl = fmt::format("{}.esl", PluginName);
        Finding finding{ "load_order", Stage::load_order };
        finding.effect = OwnWordingEffect;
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
            finding.advice = OwnWordingAdvice(fmt::format(
                "Tick {0} in Mod Organizer 2's list of plugins (the Plugins tab), which writes {1}; or, with Mod "
                "Organizer 2 closed, add the line *{0} to that file. There is no load order (plugins.txt) in the Mod "
                "Organizer 2 profile, so {0} is not enabled, and the script extender loads none of its translations.",
                esl, Shown(*pluginsTxt)));
            return finding;
        }
        if (!text) {
            // Without plugins.txt the game enables none of the player's
            // plugins, the .esl among them: the plugin shows its own
            // wording. Where it looked is in --json: the words stay the same
            // on every system.
            finding.status = Status::warning;
            finding.line = fmt::format("Load order: there is no plugins.txt where this check looked, so {} is not "
                                       "enabled.",
                                       esl);
            finding.advice = OwnWordingAdvice(fmt::format(
                "Tick {0} in your mod manager's plugin list or in the game's main menu under Mods, Load Order, or add "
                "the line *{0} to the game's plugins.txt (the mod page says where the game keeps it). There is no load "
                "order (plugins.txt) where this check looked, so {0} is not enabled, and the script extender loads "
                "none of its translations.",
                esl));
            return finding;
        }
        using PlayerFiles::PluginState;
        const PluginState state = PlayerFiles::StateInLoadOrder(*text, esl);
        finding.facts.add("enabled", state == PluginState::enabled).add("listed", state != PluginState::absent);
        if (state == PluginState::enabled) {
            finding.line = fmt::format("Load order: {} enables {}.", Shown(*pluginsTxt), esl);
            return finding;
        }
        finding.status = Status::warning;
        finding.line = fmt::format("Load order: {} {} {}.", Shown(*pluginsTxt),
                                   state == PluginState::disabled ? "lists, but does not enable," : "does not list", esl);
        finding.advice = OwnWordingAdvice(fmt::format(
            "Enable {0} in the load order: tick it in your mod manager's plugin list, or in the game's main menu under "
            "Mods, Load Order; or add the line *{0} to {1}. The script extender loads the translations only for "
            "enabled plugins.",
            esl, Shown(*pluginsTxt)));
        return finding;
    }
}
