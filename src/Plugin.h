#pragma once
// Who the plugin is, and which game runtime it was built for.

#include <string_view>

#include "REL/Version.h"

inline constexpr std::string_view PluginName = "Brindlewick";
inline constexpr REL::GameVersion PluginVersion{ 1, 4, 0, 0 };
inline constexpr REL::GameVersion SupportedRuntime{ 1, 6, 353, 0 };
