// The script extender in the game folder: its loader, which starts the
// game, and its runtime DLL for this game version, which loads the plugin.
// Started without them, the game runs as ever: the plugin is not loaded at
// all, so it writes no log and shows no message box. Each build of the
// script extender runs on one game version, the one its runtime DLL is
// named for: the right one is the game's own.

#include <fmt/format.h>

#include "checks/CheckSteps.h"
#include "Plugin.h"

namespace Checker::details
{
    namespace
    {
        constexpr const char* Loader = "skse64_loader.exe";

        // "1.6.353", as the script extender names the runtimes it is built for.
        std::string Runtime(REL::GameVersion version, char separator)
        {
            return fmt::format("{1}{0}{2}{0}{3}", separator, version.major, version.minor, version.patch);
        }
    }

    Finding CheckScriptExtender(const GameFacts& game)
    {
        // A game whose version cannot be read needs the one the plugin is made for.
        const REL::GameVersion version = game.version.value_or(SupportedRuntime);
        const std::string runtime = fmt::format("skse64_{}.dll", Runtime(version, '_'));
        const Finding loader = FilePresence("script_extender", Stage::script_extender, InGame(Loader));
        const Finding dll = FilePresence("script_extender", Stage::script_extender, InGame(runtime));
        Finding finding{ "script_extender", Stage::script_extender };
        finding.facts.add("loader", Loader).add("loader_present", loader.status == Status::ok)
            .add("runtime_dll", runtime).add("runtime_dll_present", dll.status == Status::ok);
        const std::string runtimeVersion = Runtime(version, '.');
        if (loader.status == Status::ok && dll.status == Status::ok) {
            finding.line = fmt::format("Script extender: {} and {} are there; start the game through {} (this check "
                                       "cannot see how the game is started).",
                                       Loader, runtime, Loader);
            return finding;
        }
        std::vector<std::string> missing;
        for (const auto* name : { loader.status == Status::ok ? "" : Loader, dll.status == Status::ok ? "" : runtime.c_str() }) {
            if (*name) {
                missing.emplace_back(name);
            }
        }
        finding.status = Status::problem;
        finding.line = fmt::format("Script extender: {} {} missing from the game folder.", Listed(missing),
                                   missing.size() == 1 ? "is" : "are");
        finding.advice = fmt::format("Install the script extender SKSE64 built for game runtime {0} ({1} and {2} go "
                                     "into the game folder, beside the game's executable), and start the game through "
                                     "{1} or your mod manager's SKSE entry.",
                                     runtimeVersion, Loader, runtime);
        finding.effect = fmt::format("The game starts without {}: it is not loaded, so it writes no log and shows no "
                                     "message box, and the game keeps its own warning.",
                                     PluginName);
        return finding;
    }
}
