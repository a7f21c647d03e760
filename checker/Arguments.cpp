/*
 * Turns the command line into one Arguments value in a single left-to-right pass, and supplies the
 * help text. Parsing opens no files and prints nothing: a usage mistake comes back as a sentence
 * in `error`, and the first one ends the pass. Options may stand before or after the folder, and a
 * repeated --exe keeps the last name.
 */
#include "Arguments.h"

#include <string_view>

namespace Checker
{
    // Expects the arguments without the program's own name, which would otherwise be taken as the
    // game folder. Fields set before a mistake keep their values, so `error` has to be looked at
    // first.
    Arguments ParseArguments(const std::vector<std::string>& arguments)
    {
        Arguments parsed;
        for (std::size_t i = 0; i < arguments.size() && parsed.error.empty(); ++i) {
            const std::string_view argument = arguments[i];
            if (argument == "--json") {
                parsed.json = true;
            } else if (argument == "--no-mod-organizer") {
                parsed.noModOrganizer = true;
            } else if (argument == "--help" || argument == "-h" || argument == "/?") {
                parsed.help = true;
            } else if (argument == "--exe" || argument.starts_with("--exe=")) {
                const bool joined = argument.starts_with("--exe=");
                // Has to come before the ++i below, which would otherwise read past the end of the
                // vector.
                if (!joined && i + 1 == arguments.size()) {
                    parsed.error = "--exe needs the name of the game's executable, for example --exe SkyrimSE.exe";
                    break;
                }
                // The 6 is the length of "--exe=", so "--exe=Game.exe" gives "Game.exe" and a bare
                // "--exe=" gives an empty name, refused below. The separate form steps over the
                // next argument, so the loop does not take it for a folder.
                const std::string name = joined ? std::string{ argument.substr(6) } : arguments[++i];
                if (name.empty() || name.find_first_of("/\\") != std::string::npos) {
                    parsed.error = "--exe takes a file name only, such as SkyrimSE.exe; name the folder on its own";
                } else {
                    parsed.executable = name;
                }
            } else if (argument.size() > 1 && argument.starts_with("-")) {
                // A lone "-" is too short to get here and counts as a folder name. A folder whose
                // name begins with a dash can be given as "./-name".
                parsed.error = "unknown option \"" + std::string{ argument } +
                               "\"; the options are --exe NAME, --no-mod-organizer, --json and --help";
            } else if (argument.empty()) {
                // Refused here so that a folder that is set is never empty.
                parsed.error = "the game folder named is empty (\"\"); name the folder that holds the game";
            } else if (parsed.folder) {
                parsed.error = "name one game folder only (put a folder name with spaces in quotes)";
            } else {
                parsed.folder = std::string{ argument };
            }
        }
        return parsed;
    }

    std::string UsageText()
    {
        // The single percent signs around LOCALAPPDATA mean this text must be printed as data, not
        // used as a printf format.
        return "Usage: brindlewick-check [GAME_FOLDER] [--exe NAME] [--no-mod-organizer] [--json]\n"
               "Tells whether Brindlewick will work with the game in GAME_FOLDER, from its files alone.\n"
               "  GAME_FOLDER  the folder that holds the game's executable, the executable itself, or a Mod\n"
               "               Organizer 2 instance folder (the one that holds ModOrganizer.ini); without it, the\n"
               "               current folder when the executable is there, the MO2 instance when this program\n"
               "               sits in one of its mods, otherwise the folder three levels above this program (it\n"
               "               sits in Data/SKSE/Plugins). Mod Organizer 2's global instances (in\n"
               "               %LOCALAPPDATA%\\ModOrganizer) are looked through too: one whose mods folder holds\n"
               "               this program gives the game, and one that names the game folder is taken as the\n"
               "               way the game starts, unless --no-mod-organizer is given\n"
               "  --exe NAME   the game's executable, when renamed (default: SKSE_RUNTIME, else SkyrimSE.exe)\n"
               "  --no-mod-organizer\n"
               "               check the game as it starts without Mod Organizer 2: no instance, the load order\n"
               "               and game settings in the system's own folders\n"
               "  --json       print the findings as one JSON object\n"
               "Exit code: 0 the plugin will work, 1 it will not (or could not be checked), 2 a usage error,\n"
               "3 the report could not be written. In a window of its own (a double-click) it waits for Enter\n"
               "before it ends, unless --json is given.\n";
    }
}
