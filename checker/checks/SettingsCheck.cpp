// The settings file, read by the plugin's own settings code.

#include <system_error>

#include <fmt/format.h>

#include "checks/CheckSteps.h"
#include "system/FileText.h"
#include "Plugin.h"
#include "checks/PluginRun.h"
#include "Settings.h"
#include "PlayerFiles.h"

namespace Checker::details
{
    namespace
    {
        std::string Text(bool value) { return value ? "true" : "false"; }

        // Puts a line break between messages and none after the last. No messages give an empty
        // string, which ExplainFile takes as its cue to use the error's own text.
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
        // A settings file saved as UTF-16 (as an editor may, when told to
        // save "Unicode"), which the plugin's TOML reader takes as UTF-8 and
        // refuses at its first line; none for another encoding.
        std::optional<PlayerFiles::TextEncoding> Utf16Encoding(const Path& path)
        {
            using PlayerFiles::TextEncoding;
            // A file that cannot be read here counts as UTF-8, so ExplainFile goes on to report
            // the parser's own error.
            const auto bytes = ReadFileText(path);
            const TextEncoding encoding = bytes ? PlayerFiles::DetectEncoding(*bytes) : TextEncoding::utf8;
            const bool utf8 = encoding == TextEncoding::utf8 || encoding == TextEncoding::utf8_bom;
            return utf8 ? std::nullopt : std::optional{ encoding };
        }

        // The plugin's own reading, from the file under its name on disk,
        // with the messages naming it as the plugin does.
        void LoadSettings(const Path& path)
        {
            // The values land in the global Config settings, not in a return value; a failure
            // arrives as a SettingsError, which CheckSettings catches.
            Config::details::load_file(Shown(path), std::string{ Config::details::SettingsPath });
        }

        // A file that cannot be parsed: the plugin logs why, then gives up.
        void ExplainFile(Finding& finding, const Path& path, const Config::details::SettingsError& error)
        {
            // Taking the log empties it, so the text is kept in a local for both uses. When
            // nothing was logged, the exception's text stands in.
            const std::string logged = Joined(TakePluginLog());
            finding.pluginMessage = logged.empty() ? error.what() : logged;
            finding.facts.add("message", finding.pluginMessage);
            // The order of the branches matters: what stands at the path comes first, since a
            // missing file or a folder has no text to diagnose. Next comes the encoding, as it
            // explains a parse error better than the position alone, then an error with a line,
            // and last one without.
            if (const FileKind kind = KindAt(path); kind != FileKind::file) {
                finding.line = fmt::format("Settings: {} {}.", Shown(path), Absence(kind));
                finding.advice = fmt::format("{}Put the settings file back: {} comes in {}'s archive; reinstall it.",
                                             kind == FileKind::folder ? fmt::format("Remove the folder {}. ", Shown(path)) : "",
                                             Shown(path), PluginName);
                // Advice returned here replaces the advice to reinstall that was just written;
                // with none, that one stays.
                if (auto enable = EnableModHolding(Config::details::SettingsPath, kind)) {
                    finding.advice = std::move(*enable);
                }
            } else if (const auto utf16 = error.line > 0 ? Utf16Encoding(path) : std::nullopt) {
                finding.line = fmt::format("Settings: {} is saved as {}, and the plugin reads its settings in UTF-8 "
                                           "only: {} (line {}, column {}).",
                                           Shown(path), PlayerFiles::EncodingName(*utf16), error.description, error.line, error.column);
                finding.advice = fmt::format("Save the settings file {} again as UTF-8 (in Notepad: Save As, Encoding "
                                             "\"UTF-8\").",
                                             Shown(path));
            } else if (error.line > 0) {
                finding.line = fmt::format("Settings: {} cannot be read: {} (line {}, column {}).", Shown(path),
                                           error.description, error.line, error.column);
                finding.advice = fmt::format("Fix line {} of the settings file {}: {}.", error.line, Shown(path), error.description);
            } else {
                // There is no line to point to, so the advice is to replace the whole file.
                finding.line = fmt::format("Settings: {} cannot be read: {}.", Shown(path), error.description);
                finding.advice = fmt::format("Replace the settings file {} with the one in {}'s archive.", Shown(path), PluginName);
            }
        }

        // A key that is missing or holds a value of another type: the
        // plugin's own words.
        void ExplainValue(Finding& finding, const Path& path, const Config::details::SettingsError& error)
        {
            // Uses the exception's text and leaves the log alone: messages kept so far stay there
            // until the next TakePluginLog.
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

    // Runs the plugin's loader and judges by how it ends: a normal return means valid settings, a
    // SettingsError means a problem. Other exceptions pass through to the caller. ExplainFile
    // finds logged messages only if CapturePluginLog ran earlier.
    Finding CheckSettings()
    {
        const auto path = InGame(Config::details::SettingsPath);
        Finding finding{ "settings", Stage::settings };
        finding.facts.add("path", Shown(path));
        (void)TakePluginLog();
        // The log was emptied just before, so what ExplainFile takes from it comes from this load
        // and not from an earlier step.
        try {
            LoadSettings(path);
            finding.line = fmt::format("Settings: {}: printQuestFormID = {}, totalMessageCount = {}, useRandomMessages = {}.",
                                       Shown(path), Text(Config::printQuestFormID.value), Config::totalMessageCount.value,
                                       Text(Config::useRandomMessages.value));
            // The braces around the count make the compiler refuse a narrowing conversion, should
            // the setting's type ever change to one that int64 cannot hold.
            finding.facts.add("valid", true).add("printQuestFormID", Config::printQuestFormID.value)
                .add("totalMessageCount", std::int64_t{ Config::totalMessageCount.value })
                .add("useRandomMessages", Config::useRandomMessages.value);
            return finding;
        } catch (const Config::details::SettingsError& error) {
            finding.facts.add("valid", false).add("line", std::uint64_t{ error.line }).add("column", std::uint64_t{ error.column });
            // `parsed` tells the two failures apart: the text was valid but a value was not, or
            // there was no usable text at all, as with a missing file.
            if (error.parsed) {
                ExplainValue(finding, path, error);
            } else {
                ExplainFile(finding, path, error);
            }
        }
        // Only failures get here, since success has returned above. Status and effect are the same
        // for both kinds, so the two helpers leave them unset.
        finding.status = Status::problem;
        finding.effect = "The plugin stops before it changes anything: the game runs and keeps its own warning.";
        return finding;
    }
}
