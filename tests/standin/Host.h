#pragma once
// The stand-in script extender: loads the plugin from the game folder,
// reads its version record, calls its entry point with a load interface
// whose functions print every call they get, and hands out a branch pool.

#include <cstddef>
#include <cstdint>

namespace standin
{
    struct HostOptions
    {
        bool branchPool{ true };     // offer interface 7
        bool nullInterface{ false }; // call the entry point with a null pointer
        bool quiet{ false };         // print nothing, for timing
        bool watchStartup{ false };  // mark the start-up's steps (StartupMarks.h)
    };

    // Loads Data/SKSE/Plugins/Brindlewick.dll and starts it. False (after a
    // line saying why) when the file or one of its exports is missing.
    bool LoadPlugin(const HostOptions& options);

    // How long the plugin's entry point took in the last LoadPlugin.
    [[nodiscard]] double EntryPointMilliseconds();

    // Where the host's branch pool lies, for telling where the plugin's
    // trampoline went.
    [[nodiscard]] bool InBranchPool(std::uintptr_t address);
}
