#pragma once
// What the plugin decides at start-up for the warning's text, from the files
// that the game's process sees: where the game cannot translate the key
// (no enabled Brindlewick.esl, a translation file that the script extender
// does not read, or one that lacks a wording), the plugin shows the sentence
// itself and logs one warning line. The checker runs the plugin's own
// decision on the same files, so that the two agree.

#include <string>

#include "OwnWording.h"
#include "installation/PlayerFolders.h"

namespace Checker
{
    struct PluginWording
    {
        // The language that the plugin takes: sLanguage of the game's ini
        // files alone, ENGLISH where neither names one (no Steam language).
        std::string language;
        // Whether the script extender loads the translations at all: the
        // .esl is there and enabled.
        bool translationsLoad{ false };
        Hooks::WordingPlan plan;
    };

    // With the settings as read (or the built-in ones), in the game folder.
    [[nodiscard]] PluginWording PlanPluginWording(const PlayerFolders& folders);

    namespace details
    {
        // A finding's advice where the plugin covers for the game: the plugin
        // works and shows its own wording; `fix` (a sentence that starts with
        // a verb) puts the game's translation back.
        [[nodiscard]] std::string OwnWordingAdvice(std::string_view fix);
        // What the player then reads, for --json.
        inline constexpr std::string_view OwnWordingEffect =
            "The warning shows a sentence that the plugin makes itself, from the translation files read in any "
            "encoding or from its own English wording, instead of the game's translation.";
    }
}
