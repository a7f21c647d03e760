#pragma once
// What one run of the checks found (struct Report): one finding per check,
// in the order a player reads them, and the verdict drawn from them. The
// text printed from it: report/ReportText.h.

#include <optional>
#include <string>
#include <vector>

#include "system/Json.h"
#include "system/Path.h"

namespace Checker
{
    enum class Status
    {
        ok,
        problem,
        not_checked,  // an earlier problem leaves nothing to check
        warning       // the plugin works, but the player should know
    };

    // The places where the game, the script extender and the plugin meet a
    // problem, in the order they meet them at start-up. The plugin's own
    // steps follow its start-up: settings, the game's name and version, the
    // address library, then each ID it resolves and the code it finds there.
    enum class Stage
    {
        mod_organizer,    // the mod manager that starts the game cannot find it
        game_folder,      // no game executable where the checker looked
        game_file,        // the executable cannot be read, or is no program
        // Another game version: the script extender does not load the
        // plugin. It comes before the script extender, which is built for
        // one game version: no script extender makes the plugin run on
        // another one, and the right one follows from the version.
        game_version,
        script_extender,  // none for the game's version, to start the game and load the plugin
        plugin_file,      // no plugin file for the script extender to load
        settings,         // the plugin's first step
        game_module,      // the running game's name and its version resource
        address_library,  // the address library of that version
        warning_ids,      // the four IDs the warning calls into
        drop_id,          // the drop path's ID,
        drop_code,        // then the drop path's code
        store_id,         // the store path's ID,
        store_code,       // then the store path's code
        translations,     // met only when the game shows the warning
        esl,
        load_order        // the .esl not enabled: the translations do not load
    };

    // What a problem means for the plugin.
    enum class Consequence
    {
        stops,     // it does not start, or stops the game
        bare_key,  // it works, but the warning shows a bare translation key
        unknown    // the checker could not tell
    };

    struct Finding
    {
        Finding(std::string name, Stage met, Status result = Status::ok, std::string text = {}) :
            check(std::move(name)), stage(met), status(result), line(std::move(text))
        {}

        std::string check;           // "game", "plugin", "address_library", ...
        Stage stage;                 // where start-up meets a problem of this check
        Consequence consequence{ Consequence::stops };
        Status status{ Status::ok };
        std::string line;            // the plain words a player reads
        std::string advice;          // for a problem: what to do about it
        std::string effect;          // for a problem: what the game does meanwhile
        std::string pluginMessage;   // the plugin's own words for it, when it has some
        // For a bare key (a language that the plugin does not know the game
        // runs in): one that the warning will show.
        std::string bareKey{ "$BRWK_Msg00" };
        JsonObject facts;            // the details, for --json
    };

    struct Report
    {
        Path folder;
        std::vector<Finding> findings;
        // The plugin's start-up warning where it shows its own wording, since
        // the game cannot translate the key: the line it will log.
        std::optional<std::string> pluginWarning;

        // The problem met first at start-up (the earliest stage; of two at
        // one stage, the first listed), which is the reason the plugin
        // gives; none when the plugin will start and rewrite both paths.
        [[nodiscard]] const Finding* reason() const;
        [[nodiscard]] bool works() const { return reason() == nullptr; }
    };
}
