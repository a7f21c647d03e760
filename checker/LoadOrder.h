#pragma once
// One plugin's place in a load order, plugins.txt: UTF-8 (with or without
// a byte-order mark), CR LF or LF, "#" lines are notes, and "*" before a
// name enables it.

#include <string_view>

namespace Checker
{
    enum class PluginState
    {
        enabled,
        disabled,  // listed without "*"
        absent
    };

    [[nodiscard]] PluginState StateInLoadOrder(std::string_view pluginsTxt, std::string_view plugin);
}
