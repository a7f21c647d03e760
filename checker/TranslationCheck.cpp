// The English translation file with every key that the settings can make
// the plugin show, and the .esl that makes the script extender load it.

#include <algorithm>
#include <cctype>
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
#include "DataFolder.h"
#include "GameLanguage.h"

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

    namespace
    {
        constexpr std::string_view TranslationFolder = "Data/Interface/Translations/";

        // What one language's file holds of the wordings the settings can show.
        struct Judged
        {
            std::string language;
            std::filesystem::path path;
            bool present{ false };
            bool readable{ false };                    // UTF-16 with its byte-order mark
            std::uint32_t held{ 0 };                   // wordings from 00 up without a gap, at most the ones needed
            std::optional<std::string> firstMissing;   // the first key the settings can show that it lacks
        };

        Judged Judge(const std::string& language, std::uint32_t highest)
        {
            Judged judged;
            judged.language = language;
            judged.path = InGame(fmt::format("{}{}_{}.txt", TranslationFolder, PluginName, language));
            const auto bytes = ReadText(judged.path);
            judged.present = bytes.has_value();
            const auto keys = bytes ? ReadTranslationKeys(*bytes) : TranslationKeys{};
            judged.readable = keys.has_byte_order_mark;
            // Up to the first key missing: a count of billions costs no more
            // than the keys the file holds. Wordings beyond those are fine.
            while (judged.readable && judged.held <= highest &&
                   keys.keys.contains(Hooks::details::MessageKey(judged.held))) {
                ++judged.held;
            }
            if (judged.held <= highest) {
                judged.firstMissing = Hooks::details::MessageKey(judged.held);
            }
            return judged;
        }

        std::string Upper(std::string text)
        {
            std::transform(text.begin(), text.end(), text.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            return text;
        }

        // Every Brindlewick_<LANGUAGE>.txt in the Data folder, English first when it is there.
        std::vector<std::string> ShippedLanguages()
        {
            const std::string prefix = fmt::format("{}_", PluginName);
            std::vector<std::string> languages;
            for (const std::string& name : CurrentDataFolder().list(TranslationFolder.substr(5))) {
                const std::string upper = Upper(name);
                if (upper.size() > prefix.size() + 4 && upper.starts_with(Upper(prefix)) && upper.ends_with(".TXT")) {
                    languages.push_back(upper.substr(prefix.size(), upper.size() - prefix.size() - 4));
                }
            }
            // English, the game's first language, leads.
            std::stable_partition(languages.begin(), languages.end(),
                                  [](const std::string& each) { return each == "ENGLISH"; });
            languages.erase(std::unique(languages.begin(), languages.end()), languages.end());
            return languages.empty() ? std::vector<std::string>{ "ENGLISH" } : languages;
        }

        std::string Listed(const std::vector<std::string>& words)
        {
            std::string list;
            for (std::size_t i = 0; i < words.size(); ++i) {
                list += (i == 0 ? "" : i + 1 == words.size() ? " and " : ", ") + words[i];
            }
            return list;
        }

        std::string Problem(const Judged& judged, const std::string& range)
        {
            if (!judged.present) {
                return fmt::format("{} is missing", Shown(judged.path));
            }
            if (!judged.readable) {
                return fmt::format("{} is not UTF-16 text with a byte-order mark, the only form the script extender reads",
                                   Shown(judged.path));
            }
            return fmt::format("{} lacks {}; the settings can show {}", Shown(judged.path), *judged.firstMissing, range);
        }

        // `several`: more languages' files lack wordings than this one.
        std::string Advice(const Judged& judged, std::uint32_t highest, bool several)
        {
            const std::string reinstall = fmt::format("Reinstall {} to put its translation file back", PluginName);
            if (!judged.present) {
                return reinstall + ".";
            }
            if (!judged.readable) {
                return reinstall + ": the game cannot read the one installed.";
            }
            if (judged.held == 0) {
                return fmt::format("{}: the one installed lacks {}.", reinstall, *judged.firstMissing);
            }
            // Reinstalling would take the player's own wordings away with the file.
            const std::string keys = judged.held == highest ? *judged.firstMissing
                                                            : fmt::format("{} to {}", *judged.firstMissing,
                                                                          Hooks::details::MessageKey(highest));
            const std::string where = several ? "the files of the languages you play in"
                                              : Shown(judged.path);
            return fmt::format("Set totalMessageCount to {0} in the settings file, or add {1} to {2} (a translation "
                               "file must stay UTF-16 LE with its byte-order mark): {3} holds {0} wordings, up to {4}.",
                               judged.held, keys, where, several ? Shown(judged.path) : "it",
                               Hooks::details::MessageKey(judged.held - 1));
        }
    }

    namespace
    {
        std::string FileFacts(const Judged& judged)
        {
            JsonObject file;
            file.add("language", judged.language).add("path", Shown(judged.path)).add("present", judged.present)
                .add("byte_order_mark", judged.readable).add("complete", !judged.firstMissing.has_value());
            if (judged.firstMissing) {
                file.add("first_missing", *judged.firstMissing);
            }
            return file.text();
        }

        std::vector<std::string> LanguagesOf(const std::vector<const Judged*>& judged)
        {
            std::vector<std::string> languages;
            for (const Judged* each : judged) {
                languages.push_back(each->language);
            }
            return languages;
        }
    }

    Finding CheckTranslations(const std::optional<GameLanguage>& language)
    {
        const std::uint32_t highest = HighestIndex();
        const std::string range = highest == 0 ? Hooks::details::MessageKey(0)
                                               : fmt::format("{} to {}", Hooks::details::MessageKey(0),
                                                             Hooks::details::MessageKey(highest));
        std::vector<Judged> judged;
        for (const std::string& each : language ? std::vector<std::string>{ language->name } : ShippedLanguages()) {
            judged.push_back(Judge(each, highest));
        }
        std::vector<const Judged*> all;
        std::vector<const Judged*> lacking;
        std::vector<std::string> files;
        for (const Judged& each : judged) {
            all.push_back(&each);
            if (each.firstMissing) {
                lacking.push_back(&each);
            }
            files.push_back(FileFacts(each));
        }
        Finding finding{ "translations" };
        finding.facts.add("language", language ? language->name : std::string{})
            .add("language_from", language ? language->source : std::string{})
            .add("first_key", Hooks::details::MessageKey(0)).add("last_key", Hooks::details::MessageKey(highest))
            .add("complete", lacking.empty()).raw("files", JsonArray(files));
        const bool several = judged.size() > 1;
        const std::string which = language ? fmt::format(" (the game's language, from {})", language->source)
                                  : several ? " (the game's language is not known: every language's file was read)"
                                            : "";
        if (lacking.empty()) {
            finding.line = several ? fmt::format("Translations: the files for {} hold {}, every wording the settings "
                                                 "can show{}.",
                                                 Listed(LanguagesOf(all)), range, which)
                                   : fmt::format("Translations: {} holds {}, every wording the settings can show{}.",
                                                 Shown(judged.front().path), range, which);
            return finding;
        }
        std::vector<std::string> problems;
        for (const Judged* each : lacking) {
            problems.push_back(Problem(*each, range));
        }
        finding.status = Status::problem;
        finding.line = fmt::format("Translations: {}{}.", Listed(problems), which);
        const std::string where =
            several ? fmt::format("In {} the warning will show a bare key. ", Listed(LanguagesOf(lacking))) : "";
        finding.advice = where + Advice(*lacking.front(), highest, lacking.size() > 1);
        finding.effect = several ? fmt::format("{} In the other languages it shows the sentence.", RawKeyEffect)
                                 : RawKeyEffect;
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
