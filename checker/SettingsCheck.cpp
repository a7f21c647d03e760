// The settings file, read by the plugin's own settings code.

#include <cstdio>
#include <memory>
#include <system_error>

#include <fmt/format.h>

#include "CheckSteps.h"
#include "Plugin.h"
#include "PluginRun.h"
#include "Settings.h"

namespace Checker::details
{
    namespace
    {
        std::string Text(bool value) { return value ? "true" : "false"; }

        // The break goes only between lines: a and b become two lines with nothing after b. No
        // lines give an empty text, which ExplainFile takes as nothing logged.
        std::string Joined(const std::vector<std::string>& lines)
        {
            std::string text;
            for (const std::string& line : lines) {
                text += (text.empty() ? "" : "\n") + line;
            }
            return text;
        }
    }

    namespace
    {
        // The plugin's own `load` when the file is where it looks; under a
        // name that differs in letter case, which only a system that tells
        // cases apart can see, the same reading from that file.
        void LoadSettings(const std::filesystem::path& path)
        {
#if defined(_WIN32)
            const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{ ::_wfopen(path.c_str(), L"rb"), &std::fclose };
#else
            const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{ std::fopen(path.c_str(), "rb"), &std::fclose };
#endif
            // A file that could not be opened also goes to Config::load, so the plugin's own code
            // decides what that means. The other branch is reached only with an open file, which
            // the unique_ptr closes even when the reading throws.
            if (path == std::filesystem::path{ Config::details::SettingsPath } || !file) {
                Config::load();
            } else {
                Config::details::load_from(file.get(), Shown(path));
            }
        }

        // A file that cannot be parsed: the plugin logs why, then gives up.
        void ExplainFile(Finding& finding, const std::filesystem::path& path, const Config::details::SettingsError& error)
        {
            // CheckSettings empties the log just before the reading, so what is taken here belongs
            // to this file. When nothing was logged, the exception's own text stands in.
            const std::string logged = Joined(TakePluginLog());
            finding.pluginMessage = logged.empty() ? error.what() : logged;
            finding.facts.add("message", finding.pluginMessage);
            std::error_code ec;
            // Tested before the line number, since a file that is not there has no line to fix and
            // needs other advice. The error code keeps the test itself from throwing.
            if (!std::filesystem::is_regular_file(path, ec)) {
                finding.line = fmt::format("Settings: {} is missing.", Shown(path));
                finding.advice = fmt::format("Put the settings file back: {} comes in {}'s archive; reinstall it.",
                                             Shown(path), PluginName);
            } else if (error.line > 0) {
                finding.line = fmt::format("Settings: {} cannot be read: {} (line {}, column {}).", Shown(path),
                                           error.description, error.line, error.column);
                finding.advice = fmt::format("Fix line {} of the settings file {}: {}.", error.line, Shown(path), error.description);
            } else {
                // A line of 0 gives no place in the file to point at, so the advice is to replace
                // the whole file instead of mending one line.
                finding.line = fmt::format("Settings: {} cannot be read: {}.", Shown(path), error.description);
                finding.advice = fmt::format("Replace the settings file {} with the one in {}'s archive.", Shown(path), PluginName);
            }
        }

        // A key that is missing or holds a value of another type: the
        // plugin's own words.
        void ExplainValue(Finding& finding, const std::filesystem::path& path, const Config::details::SettingsError& error)
        {
            // The exception's text is used directly and the log is not taken, so messages logged
            // during this reading stay there until the next TakePluginLog.
            finding.pluginMessage = error.what();
            finding.facts.add("message", finding.pluginMessage);
            finding.line = fmt::format("Settings: {}: {}.", Shown(path), error.what());
            finding.advice = fmt::format("{} the settings file {}: {}. Under [General] it needs printQuestFormID "
                                         "(true or false), totalMessageCount (a whole number) and useRandomMessages "
                                         "(true or false).",
                                         error.line > 0 ? fmt::format("Fix line {} of", error.line) : std::string{ "Fix" },
                                         Shown(path), error.what());
        }
    }

    // Runs the plugin's reading and turns its outcome into a finding: the values when it succeeds,
    // an explanation when it throws SettingsError. Other exceptions are not caught here and reach
    // the caller. After a success the values that were read stay in Config.
    Finding CheckSettings()
    {
        const auto path = InGame(Config::details::SettingsPath);
        Finding finding{ "settings" };
        finding.facts.add("path", Shown(path));
        (void)TakePluginLog();
        try {
            LoadSettings(path);
            finding.line = fmt::format("Settings: {}: printQuestFormID = {}, totalMessageCount = {}, useRandomMessages = {}.",
                                       Shown(path), Text(Config::printQuestFormID.value), Config::totalMessageCount.value,
                                       Text(Config::useRandomMessages.value));
            finding.facts.add("valid", true).add("printQuestFormID", Config::printQuestFormID.value)
                .add("totalMessageCount", std::int64_t{ Config::totalMessageCount.value })
                .add("useRandomMessages", Config::useRandomMessages.value);
            return finding;
        } catch (const Config::details::SettingsError& error) {
            finding.facts.add("valid", false).add("line", std::uint64_t{ error.line }).add("column", std::uint64_t{ error.column });
            // parsed separates a file that was understood but has a missing or unsuitable value
            // from one that could not be read at all. The two need different advice, but both go
            // on to the same status and effect below.
            if (error.parsed) {
                ExplainValue(finding, path, error);
            } else {
                ExplainFile(finding, path, error);
            }
        }
        finding.status = Status::problem;
        finding.effect = "The plugin stops before it changes anything: the game runs and keeps its own warning.";
        return finding;
    }
}
