// The two exports the script extender reads: the version record and the
// entry point, which runs the start-up in its fixed order.

#include <exception>

#include "Log.h"
#include "Plugin.h"
#include "Settings.h"
#include "SKSE/API.h"
#include "SKSE/Logger.h"
#include "SKSE/Trampoline.h"
#include "VersionRecord.h"

extern "C" constinit const PluginVersionRecord SKSEPlugin_Version = MakeVersionRecord();

namespace
{
    void StartUp(const SKSE::HostLoadInterface* loadInterface)
    {
        InitializeLog();
        SKSE::log::info("{} v{}", PluginName, PluginVersion.text());
        Config::load();
        SKSE::Init(loadInterface);
        SKSE::ReserveTrampoline(64, true);
    }
}

extern "C" bool SKSEPlugin_Load(const SKSE::HostLoadInterface* loadInterface)
{
    // An exception that reached the host could take the game down while it
    // loads. Caught here, it costs only the plugin: the game keeps its own
    // warning text. Fatal reports end the process before they get here.
    try {
        StartUp(loadInterface);
        return true;
    } catch (const std::exception& e) {
        SKSE::log::critical("{}", e.what());
    } catch (...) {
        SKSE::log::critical("unknown exception during start-up");
    }
    return false;
}
