#pragma once
// The 848-byte record the script extender reads from the exported symbol
// SKSEPlugin_Version before it calls the entry point.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Plugin.h"

struct PluginVersionRecord
{
    std::uint32_t layoutVersion;           // 0x000
    std::uint32_t pluginVersion;           // 0x004, packed
    char pluginName[256];                  // 0x008
    char author[256];                      // 0x108
    char supportEmail[252];                // 0x208
    std::uint32_t flagsA;                  // 0x304
    std::uint32_t flagsB;                  // 0x308
    std::uint32_t compatibleVersions[16];  // 0x30C, filled slots first
    std::uint32_t minimumHostVersion;      // 0x34C, 0: no minimum
};
static_assert(sizeof(PluginVersionRecord) == 0x350);
static_assert(offsetof(PluginVersionRecord, author) == 0x108);
static_assert(offsetof(PluginVersionRecord, supportEmail) == 0x208);
static_assert(offsetof(PluginVersionRecord, flagsA) == 0x304);
static_assert(offsetof(PluginVersionRecord, compatibleVersions) == 0x30C);
static_assert(offsetof(PluginVersionRecord, minimumHostVersion) == 0x34C);

consteval PluginVersionRecord MakeVersionRecord()
{
    PluginVersionRecord record{};
    record.layoutVersion = 1;
    record.pluginVersion = PluginVersion.packed();
    std::copy(PluginName.begin(), PluginName.end(), record.pluginName);
    record.flagsA = 0;
    record.flagsB = 1;
    record.compatibleVersions[0] = SupportedRuntime.packed();
    record.minimumHostVersion = 0;
    return record;
}
