// The two exports the script extender reads: the version record and the
// entry point, which runs the start-up in its fixed order.

#include <exception>

#include "FatalError.h"
#include "Hooks.h"
#include "Log.h"
#include "OwnWording.h"
#include "Plugin.h"
#include "Settings.h"
#include "SKSE/API.h"
#include "SKSE/Logger.h"
#include "SKSE/Trampoline.h"
#include "VersionRecord.h"

extern "C" constinit const PluginVersionRecord SKSEPlugin_Version = MakeVersionRecord();

namespace
{
    // The host unloads a plugin whose entry point fails, and a game path
    // already rewritten would then jump into freed memory. So once the
    // patches start, a failure ends the game instead of reaching the host.
    void InstallPatches() noexcept
    {
        try {
            Hooks::Install();
        } catch (const std::exception& e) {
            report_fatal_error(e.what());
        } catch (...) {
            report_fatal_error("unknown exception while installing the patches");
        }
    }
}

extern "C" bool SKSEPlugin_Load(const SKSE::HostLoadInterface* loadInterface)
{
    // An exception that reached the host could take the game down while it
    // loads. Caught here, it costs only the plugin: the game keeps its own
    // warning text. Fatal reports end the process before they get here.
    // The steps run in this order: the log first, so that everything after
    // it (a settings error included) reaches the file; the settings before
    // the patches, whose handler reads them; the host binding before the
    // trampoline, which asks the host's branch pool with the plugin handle;
    // the trampoline before the patches, which branch through it. Last, the
    // plugin's own wording where the game cannot translate the key, which
    // never fails and needs the settings.
    try {
        InitializeLog();
        SKSE::log::info("{} v{}", PluginName, PluginVersion.text());
        Config::load();
        SKSE::Init(loadInterface);
        SKSE::ReserveTrampoline(64, true);
        InstallPatches();
        Hooks::UseOwnWordingWhereNeeded();
        return true;
    } catch (const std::exception& e) {
        SKSE::log::critical("{}", e.what());
    } catch (...) {
        SKSE::log::critical("unknown exception during start-up");
    }
    return false;
}
