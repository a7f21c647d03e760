// The English translation file with every key that the settings can make
// the plugin show, and the .esl that makes the script extender load it.

#include <fstream>
#include <iterator>
#include <system_error>

#include <fmt/format.h>

#include "CheckSteps.h"
#include "MessageIndex.h"
#include "QuestItemWarning.h"
#include "Plugin.h"
#include "Settings.h"
#include "TranslationFile.h"

namespace Checker::details
{
    namespace
    {
        std::optional<std::string> ReadText(const std::filesystem::path& path)
        {
            std::ifstream in{ path, std::ios::binary };
            if (!in) {
                return std::nullopt;
            }
            return std::string{ std::istreambuf_iterator<char>{ in }, std::istreambuf_iterator<char>{} };
        }

        // The highest wording index the plugin can draw with the settings
        // as read: every one up to it when the wording is random, else 00.
        std::uint32_t HighestIndex()
        {
            return Config::useRandomMessages.value ? ::details::upper_bound(Config::totalMessageCount.value) : 0;
        }

        constexpr const char* RawKeyEffect =
            "The plugin starts and rewrites both paths, but the warning shows a bare key such as $BRWK_Msg00{Main Quest} "
            "instead of a sentence.";
    }

    Finding CheckTranslations()
    {
        const auto path = InGame(fmt::format("Data/Interface/Translations/{}_ENGLISH.txt", PluginName));
        const std::uint32_t highest = HighestIndex();
        const std::string range = highest == 0 ? Hooks::details::MessageKey(0)
                                               : fmt::format("{} to {}", Hooks::details::MessageKey(0),
                                                             Hooks::details::MessageKey(highest));
        Finding finding{ "translations" };
        finding.facts.add("path", Shown(path)).add("first_key", Hooks::details::MessageKey(0))
            .add("last_key", Hooks::details::MessageKey(highest));
        const std::string reinstall = fmt::format("Reinstall {} to put its translation file back", PluginName);
        const auto bytes = ReadText(path);
        const auto keys = bytes ? ReadTranslationKeys(*bytes) : TranslationKeys{};
        finding.facts.add("present", bytes.has_value()).add("byte_order_mark", keys.has_byte_order_mark);
        if (!bytes || !keys.has_byte_order_mark) {
            finding.status = Status::problem;
            finding.line = bytes ? fmt::format("Translations: {} is not UTF-16 text with a byte-order mark, the only "
                                               "form the script extender reads.", Shown(path))
                                 : fmt::format("Translations: {} is missing.", Shown(path));
            finding.advice = reinstall + (bytes ? ": the game cannot read the one installed." : ".");
            finding.effect = RawKeyEffect;
            return finding;
        }
        // Up to the first key missing: a count of billions costs no more
        // than the keys the file holds.
        std::uint32_t index = 0;
        while (keys.keys.contains(Hooks::details::MessageKey(index)) && index < highest) {
            ++index;
        }
        if (keys.keys.contains(Hooks::details::MessageKey(index))) {
            finding.line = fmt::format("Translations: {} holds {}, every wording the settings can show.", Shown(path), range);
            finding.facts.add("complete", true);
            return finding;
        }
        const std::string missing = Hooks::details::MessageKey(index);
        finding.status = Status::problem;
        finding.facts.add("complete", false).add("first_missing", missing);
        finding.line = fmt::format("Translations: {} lacks {}; the settings can show {}.", Shown(path), missing, range);
        finding.advice = index == 0 ? fmt::format("{}: the one installed lacks {}.", reinstall, missing)
                                    : fmt::format("{}, or set totalMessageCount to {} in the settings file: the "
                                                  "translations hold {} wordings, up to {}.",
                                                  reinstall, index, index, Hooks::details::MessageKey(index - 1));
        finding.effect = RawKeyEffect;
        return finding;
    }

    Finding CheckEsl()
    {
        const auto path = InGame(fmt::format("Data/{}.esl", PluginName));
        Finding finding = FilePresence("esl", path);
        if (finding.status == Status::ok) {
            finding.line = fmt::format("Plugin file: {} is there; keep it enabled in the load order.", Shown(path));
            return finding;
        }
        finding.line = fmt::format("Plugin file: {} is missing.", Shown(path));
        finding.advice = fmt::format("Reinstall {0} and enable {0}.esl in the load order: the script extender loads "
                                     "the translations only for enabled plugins.",
                                     PluginName);
        finding.effect = RawKeyEffect;
        return finding;
    }
}
