#pragma once
// Where the log library's default logger writes, for the plugin's start and
// for the programs that run the plugin's code (the tests, the checker, the
// fuzz targets). Only src/SKSE/Logger.cpp includes the log library: its
// headers cost seconds of compile time in every file that includes them.

#include <functional>
#include <string>
#include <string_view>

#include "SKSE/Logger.h"

namespace SKSE::log::details
{
    // The system's file-name text: UTF-16 on Windows, so that a log folder
    // outside the ANSI code page can be opened; bytes elsewhere.
#ifdef _WIN32
    using file_name = std::wstring;
#else
    using file_name = std::string;
#endif

    // A new default logger writes to `file`, emptied first: level info, each
    // line of level info or above flushed at once, so that a crash of the
    // game loses none of it.
    void use_file_logger(const file_name& file);

    // Handed each message's level and text (without the line pattern).
    using message_callback = std::function<void(level, std::string_view)>;

    // A new default logger, at level info as the plugin's own log, hands its
    // messages to `callback` and writes nowhere else.
    void use_message_logger(message_callback callback);

    // The current default logger hands every message it writes to `callback`
    // as well, after its other outputs.
    void add_message_sink(message_callback callback);

    // The current default logger's level.
    void set_level(level lvl);

    // Writes out what the current default logger holds back.
    void flush();

    // The line pattern (the log library's syntax), in local time, for every
    // logger made so far, the default one among them: set it after the
    // default logger.
    void set_pattern(const std::string& pattern);

    // The level's name as the log library writes it: "warning", "critical".
    [[nodiscard]] std::string_view level_name(level lvl) noexcept;
}
