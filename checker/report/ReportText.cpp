/*
 * Turns one Report into the text the checker prints, either as lines for a player or as a JSON
 * object. Both forms walk report.findings in order and then give a verdict, whose sentence comes
 * from VerdictText in either case, so its wording is changed in one place. report.reason() steers
 * the end of both: null means that the plugin will work, otherwise the finding it points to
 * supplies the advice, the effect and the plugin's message.
 */
#include "report/ReportText.h"

#include <fmt/format.h>

#include "installation/GamePaths.h"
#include "Plugin.h"

namespace Checker
{
    namespace
    {
        // The name, one space, then the version. JsonReport cuts the version out of this string by
        // the length of the name plus that space, so a change of the format here must be matched
        // there.
        std::string PluginTitle()
        {
            return fmt::format("{} {}.{}.{}", PluginName, PluginVersion.major, PluginVersion.minor, PluginVersion.patch);
        }

        const char* Mark(Status status)
        {
            // Each mark is padded to seven characters, so that the findings' texts start in one
            // column in PlainReport.
            switch (status) {
            case Status::ok: return "ok     ";
            case Status::problem: return "PROBLEM";
            case Status::not_checked: return "-      ";
            case Status::warning: return "WARNING";
            }
            return "";
        }

        const char* StatusName(Status status)
        {
            switch (status) {
            case Status::ok: return "ok";
            case Status::problem: return "problem";
            case Status::not_checked: return "not_checked";
            case Status::warning: return "warning";
            }
            return "";
        }

        // Every line of `text` after `indent`.
        std::string Indented(std::string_view text, std::string_view indent)
        {
            std::string out;
            // With `<=` an empty text still gives one line, and a text that ends in a newline
            // gives a last line of indent alone. "a\nb" has size 3: start 0 writes "a", start 2
            // writes "b", and start 4 ends the loop. When no newline is left, find gives npos,
            // which min turns into the size.
            for (std::size_t start = 0; start <= text.size();) {
                const std::size_t end = std::min(text.find('\n', start), text.size());
                out += std::string{ indent } + std::string{ text.substr(start, end - start) } + "\n";
                start = end + 1;
            }
            return out;
        }

        // A sentence that goes on after "Until then,": its first word in
        // lower case, unless it is a name such as Mod Organizer 2.
        std::string AfterComma(std::string sentence)
        {
            // The space in the pattern keeps words such as "Then" and "These" as they are.
            if (sentence.starts_with("The ")) {
                sentence[0] = 't';
            }
            return sentence;
        }

        std::string VerdictText(const Report& report)
        {
            const Finding* reason = report.reason();
            if (!reason) {
                return fmt::format("{} will work: it will start and rewrite both the drop path and the store path.",
                                   PluginName);
            }
            switch (reason->consequence) {
            case Consequence::bare_key:
                // fmt writes doubled braces as single ones: a bareKey of "$Key" comes out as
                // "$Key{Main Quest}".
                return fmt::format("{} will work, but the warning will show a bare key such as {}{{Main Quest}} "
                                   "until this is put right. {}",
                                   PluginName, reason->bareKey, reason->advice);
            case Consequence::unknown:
                return fmt::format("{} could not be checked. {}", PluginName, reason->advice);
            case Consequence::stops: break;
            }
            return fmt::format("{} will not work. {}", PluginName, reason->advice);
        }
    }

    std::string PlainReport(const Report& report)
    {
        std::string out = fmt::format("{} check of the game in {}\n\n", PluginTitle(), Utf8(report.folder));
        for (const Finding& finding : report.findings) {
            out += fmt::format("  {}  {}\n", Mark(finding.status), finding.line);
        }
        out += "\nVerdict: " + VerdictText(report) + "\n";
        if (const Finding* reason = report.reason()) {
            if (!reason->effect.empty()) {
                out += "Until then, " + AfterComma(reason->effect) + "\n";
            }
            if (!reason->pluginMessage.empty()) {
                out += "The plugin's own message:\n" + Indented(reason->pluginMessage, "    ");
            }
        }
        for (const Finding& finding : report.findings) {
            if (finding.status == Status::warning) {
                out += "Warning: " + finding.advice + "\n";
            }
        }
        // Independent of the reason: this message can follow the reason's own one, while
        // JsonReport takes it only when there is no reason.
        if (report.pluginWarning) {
            out += "The plugin's own message:\n" + Indented(*report.pluginWarning, "    ");
        }
        return out;
    }

    std::string JsonReport(const Report& report)
    {
        std::vector<std::string> checks;
        for (const Finding& finding : report.findings) {
            JsonObject check;
            check.add("check", finding.check).add("status", StatusName(finding.status)).add("text", finding.line);
            // The facts are values already written as JSON, so they go in through raw; add would
            // quote them a second time.
            for (const auto& [name, value] : finding.facts.members()) {
                check.raw(name, value);
            }
            if (finding.status == Status::problem || finding.status == Status::warning) {
                check.add("advice", finding.advice).add("effect", finding.effect);
            }
            if (!finding.pluginMessage.empty()) {
                check.add("plugin_message", finding.pluginMessage);
            }
            checks.push_back(check.text());
        }
        const Finding* reason = report.reason();
        std::vector<std::string> warnings;
        for (const Finding& finding : report.findings) {
            if (finding.status == Status::warning) {
                // JsonArray joins its values as they are, so the name has to be quoted here.
                warnings.push_back(JsonString(finding.check));
            }
        }
        JsonObject verdict;
        verdict.add("works", reason == nullptr).add("text", VerdictText(report)).raw("warnings", JsonArray(warnings));
        // plugin_message is written here even when it is empty, while a check above leaves it out
        // then.
        if (reason) {
            verdict.add("reason", reason->check).add("effect", reason->effect).add("plugin_message", reason->pluginMessage);
        } else if (report.pluginWarning) {
            verdict.add("plugin_message", *report.pluginWarning);
        }
        JsonObject all;
        // A title "Abcde 1.2.3" with a name of 5 letters is cut at 6, which leaves "1.2.3".
        all.add("plugin", PluginName).add("plugin_version", PluginTitle().substr(PluginName.size() + 1))
            .add("folder", Utf8(report.folder)).raw("checks", JsonArray(checks)).add("verdict", verdict);
        return all.text() + "\n";
    }
}
