// The English translation file with every key that the settings can make
// the plugin show, and the .esl that makes the script extender load it.

#include <array>
#include <fstream>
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
            std::string text;
            std::array<char, 64 * 1024> chunk{};
            while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0) {
                text.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
            }
            if (!in.eof()) {
                return std::nullopt;  // not opened, or a read error
            }
            return text;
        }

        // The highest wording index the plugin can draw with the settings
        // as read: every one up to it when the wording is random, else 00.
        std::uint32_t HighestIndex()
        {
            return Config::useRandomMessages.value ? ::details::upper_bound(Config::totalMessageCount.value) : 0;
        }

        // The wordings that come in the plugin's translation files.
        constexpr std::uint32_t ShippedWordings = 5;

        constexpr const char* RawKeyEffect =
            "The plugin starts and rewrites both paths, but the warning shows a bare key such as $BRWK_Msg00{Main Quest} "
            "instead of a sentence.";
    }

    namespace
    {
        // The advice for a file that lacks the wording at `index`: a file
        // that holds every wording the plugin comes with has only too high
        // a count in the settings; any other was damaged.
        std::string MissingWordingAdvice(std::uint32_t index, const std::string& reinstall)
        {
            const std::string missing = Hooks::details::MessageKey(index);
            if (index == 0) {
                return fmt::format("{}: the one installed lacks {}.", reinstall, missing);
            }
            const std::string last = Hooks::details::MessageKey(index - 1);
            if (index >= ShippedWordings) {
                return fmt::format("Set totalMessageCount to {0} in the settings file {1}: the translations hold {0} "
                                   "wordings, up to {2}. (Or add {3} and the wordings after it to the translation file.)",
                                   index, Shown(InGame(Config::details::SettingsPath)), last, missing);
            }
            return fmt::format("{}, or set totalMessageCount to {} in the settings file: the translations hold {} "
                               "wordings, up to {}.",
                               reinstall, index, index, last);
        }
    }

    Finding CheckTranslations(bool settingsRead)
    {
        const auto path = InGame(fmt::format("Data/Interface/Translations/{}_ENGLISH.txt", PluginName));
        const std::uint32_t highest = HighestIndex();
        const std::string range = highest == 0 ? Hooks::details::MessageKey(0)
                                               : fmt::format("{} to {}", Hooks::details::MessageKey(0),
                                                             Hooks::details::MessageKey(highest));
        // The settings' own values, or without them the built-in ones.
        const std::string settings = settingsRead ? "the settings"
                                                  : "the built-in settings (the settings file could not be read)";
        Finding finding{ "translations", Stage::translations };
        finding.consequence = Consequence::bare_key;
        finding.effect = RawKeyEffect;
        finding.facts.add("path", Shown(path)).add("first_key", Hooks::details::MessageKey(0))
            .add("last_key", Hooks::details::MessageKey(highest)).add("settings_read", settingsRead);
        const std::string reinstall = fmt::format("Reinstall {} to put its translation file back", PluginName);
        const FileKind kind = KindAt(path);
        const auto bytes = kind == FileKind::file ? ReadText(path) : std::nullopt;
        const auto keys = bytes ? ReadTranslationKeys(*bytes) : TranslationKeys{};
        finding.facts.add("present", bytes.has_value()).add("byte_order_mark", keys.has_byte_order_mark);
        if (!bytes || !keys.has_byte_order_mark) {
            finding.status = Status::problem;
            finding.line = bytes ? fmt::format("Translations: {} is not UTF-16 text with a byte-order mark, the only "
                                               "form the script extender reads.", Shown(path))
                                 : fmt::format("Translations: {} {}.", Shown(path),
                                               kind == FileKind::file ? "cannot be read" : Absence(kind));
            finding.advice = (kind == FileKind::folder ? fmt::format("Remove the folder {}. ", Shown(path)) : "") +
                             reinstall + (bytes ? ": the game cannot read the one installed." : ".");
            return finding;
        }
        // Up to the first key missing: a count of billions costs no more
        // than the keys the file holds.
        std::uint32_t index = 0;
        while (keys.keys.contains(Hooks::details::MessageKey(index)) && index < highest) {
            ++index;
        }
        if (keys.keys.contains(Hooks::details::MessageKey(index))) {
            finding.line = fmt::format("Translations: {} holds {}, every wording {} can show.", Shown(path), range, settings);
            finding.facts.add("complete", true);
            return finding;
        }
        const std::string missing = Hooks::details::MessageKey(index);
        finding.status = Status::problem;
        finding.facts.add("complete", false).add("first_missing", missing);
        finding.line = fmt::format("Translations: {} lacks {}; {} can show {}.", Shown(path), missing, settings, range);
        finding.advice = MissingWordingAdvice(index, reinstall);
        return finding;
    }

    Finding CheckEsl()
    {
        const auto path = InGame(fmt::format("Data/{}.esl", PluginName));
        Finding finding = FilePresence("esl", Stage::esl, path);
        finding.consequence = Consequence::bare_key;
        if (finding.status == Status::ok) {
            finding.line = fmt::format("Plugin file: {} is there; keep it enabled in the load order.", Shown(path));
            return finding;
        }
        finding.line = fmt::format("Plugin file: {} {}.", Shown(path), Absence(KindAt(path)));
        finding.advice = fmt::format("Reinstall {0} and enable {0}.esl in the load order: the script extender loads "
                                     "the translations only for enabled plugins.",
                                     PluginName);
        finding.effect = RawKeyEffect;
        return finding;
    }
}
