// The English translation file with every key that the settings can make
// the plugin show, and the .esl that makes the script extender load it.

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "checks/CheckSteps.h"
#include "MessageIndex.h"
#include "QuestItemWarning.h"
#include "Plugin.h"
#include "Settings.h"
#include "PlayerFiles.h"
#include "installation/DataFolder.h"
#include "system/FileText.h"
#include "installation/GameLanguage.h"
#include "system/AsciiCase.h"

namespace Checker::details
{
    namespace
    {
        // The highest wording index the plugin can draw with the settings
        // as read: every one up to it when the wording is random, else 00.
        std::uint32_t HighestIndex()
        {
            return Config::useRandomMessages.value ? ::details::upper_bound(Config::totalMessageCount.value) : 0;
        }

        // The wordings that come in the plugin's translation files.
        constexpr std::uint32_t ShippedWordings = 5;

        // `key`: one that the warning will show bare, in a language that the
        // plugin does not know the game runs in.
        std::string RawKeyEffect(std::string_view key)
        {
            return fmt::format("The plugin starts and rewrites both paths, but the warning shows a bare key such as "
                               "{}{{Main Quest}} instead of a sentence.",
                               key);
        }
    }

    namespace
    {
        constexpr std::string_view TranslationFolder = "Data/Interface/Translations/";

        // What one language's file holds of the wordings the settings can show.
        struct Judged
        {
            std::string language;
            std::string relative;  // from the game folder
            Path path;
            FileKind kind{ FileKind::missing };
            bool present{ false };                     // read whole
            bool empty{ false };
            bool readable{ false };                    // UTF-16 LE with its byte-order mark, as the game reads it
            PlayerFiles::TranslationFile file;         // its entries in whatever encoding it is in
            std::uint32_t held{ 0 };                   // wordings from 00 up without a gap, at most the ones needed
            std::optional<std::string> firstMissing;   // the first key the settings can show that it lacks
        };

        Judged Judge(const std::string& language, std::uint32_t highest)
        {
            Judged judged;
            judged.language = language;
            judged.relative = fmt::format("{}{}_{}.txt", TranslationFolder, PluginName, language);
            judged.path = InGame(judged.relative);
            judged.kind = KindAt(judged.path);
            const auto bytes = judged.kind == FileKind::file ? ReadFileText(judged.path) : std::nullopt;
            judged.present = bytes.has_value();
            judged.empty = bytes && bytes->empty();
            judged.file = PlayerFiles::ReadTranslationFile(bytes.value_or(""));
            judged.readable = bytes && judged.file.game_reads();
            // Up to the first key missing: a count of billions costs no more
            // than the keys the file holds. Wordings beyond those are fine.
            while (judged.readable && judged.held <= highest &&
                   judged.file.wording(Hooks::details::MessageKey(judged.held))) {
                ++judged.held;
            }
            if (judged.held <= highest) {
                judged.firstMissing = Hooks::details::MessageKey(judged.held);
            }
            return judged;
        }

        // Every Brindlewick_<LANGUAGE>.txt in the Data folder, English first when it is there.
        std::vector<std::string> ShippedLanguages()
        {
            const std::string prefix = fmt::format("{}_", PluginName);
            std::vector<std::string> languages;
            for (const std::string& name : CurrentDataFolder().list(TranslationFolder.substr(5))) {
                const std::string upper = AsciiUpper(name);
                if (upper.size() > prefix.size() + 4 && upper.starts_with(AsciiUpper(prefix)) && upper.ends_with(".TXT")) {
                    languages.push_back(upper.substr(prefix.size(), upper.size() - prefix.size() - 4));
                }
            }
            // English, the game's first language, leads, and is judged even
            // where its file is missing or a folder stands in its place.
            std::erase(languages, std::string{ "ENGLISH" });
            languages.insert(languages.begin(), "ENGLISH");
            languages.erase(std::unique(languages.begin(), languages.end()), languages.end());
            return languages;
        }

        // Saved in an encoding that an editor can save it from again as the one the game reads.
        bool SavedInAnotherEncoding(const Judged& judged)
        {
            return judged.present && !judged.readable && !judged.empty;
        }

        // Why the game reads nothing from a file; none when it reads the file.
        std::optional<std::string> Unread(const Judged& judged)
        {
            if (!judged.present) {
                return fmt::format("{} {}", Shown(judged.path),
                                   judged.kind == FileKind::file ? "cannot be read" : Absence(judged.kind));
            }
            if (judged.readable) {
                return std::nullopt;
            }
            if (judged.empty) {
                return fmt::format("{} is empty", Shown(judged.path));
            }
            return fmt::format("{} is saved as {}, not as UTF-16 LE with its byte-order mark, the only form the "
                               "script extender reads",
                               Shown(judged.path), PlayerFiles::EncodingName(judged.file.encoding));
        }

        // A disabled mod's copy that the game, once the mod is enabled, still
        // would not read for its encoding: the advice to enable the mod goes on.
        std::string ThenSaveDisabledCopy(const Judged& judged)
        {
            const Path copy = CurrentDataFolder().find(judged.relative.substr(5)).disabledCopy;
            const auto bytes = copy.empty() ? std::nullopt : ReadFileText(copy);
            const auto file = PlayerFiles::ReadTranslationFile(bytes.value_or(""));
            if (!bytes || bytes->empty() || file.game_reads()) {
                return {};
            }
            return fmt::format(" Then save {} again as UTF-16 LE with its byte-order mark (in Notepad: Save As, "
                               "Encoding \"UTF-16 LE\"): it is saved as {}, which the script extender does not read.",
                               Shown(copy), PlayerFiles::EncodingName(file.encoding));
        }

        // `several`: more languages' files lack wordings than this one.
        std::string Advice(const Judged& judged, std::uint32_t highest, bool several)
        {
            const std::string reinstall = fmt::format("Reinstall {} to put its translation file back", PluginName);
            if (judged.kind == FileKind::folder) {
                return fmt::format("Remove the folder {}. {}.", Shown(judged.path), reinstall);
            }
            if (!judged.present) {
                const auto enable = EnableModHolding(judged.relative, judged.kind);
                return enable ? *enable + ThenSaveDisabledCopy(judged) : reinstall + ".";
            }
            if (SavedInAnotherEncoding(judged)) {
                // Reinstalling first would throw away the player's own wordings.
                return fmt::format("Save {} again as UTF-16 LE with its byte-order mark (in Notepad: Save As, "
                                   "Encoding \"UTF-16 LE\"), which keeps the wordings in it. If you never edited it, "
                                   "you may instead reinstall {} to put its translation file back.",
                                   Shown(judged.path), PluginName);
            }
            if (!judged.readable) {
                return reinstall + ": the game cannot read the one installed.";
            }
            if (judged.held == 0) {
                return fmt::format("{}: the one installed lacks {}.", reinstall, *judged.firstMissing);
            }
            const std::string last = Hooks::details::MessageKey(judged.held - 1);
            if (judged.held < ShippedWordings) {
                // It lacks a wording that it came with: the file was damaged.
                return fmt::format("{}, or set totalMessageCount to {} in the settings file: it holds {} wordings, "
                                   "up to {}.",
                                   reinstall, judged.held, judged.held, last);
            }
            // It holds every wording it came with, so only the count is too
            // high; reinstalling would take the player's own wordings away.
            const std::string keys = judged.held == highest ? *judged.firstMissing
                                                            : fmt::format("{} to {}", *judged.firstMissing,
                                                                          Hooks::details::MessageKey(highest));
            const std::string where = several ? "the files of the languages you play in" : Shown(judged.path);
            return fmt::format("Set totalMessageCount to {0} in the settings file {1}, or add {2} to {3} (a "
                               "translation file must stay UTF-16 LE with its byte-order mark): {4} holds {0} "
                               "wordings, up to {5}.",
                               judged.held, Shown(InGame(Config::details::SettingsPath)), keys, where,
                               several ? Shown(judged.path) : "it", last);
        }
    }

    namespace
    {
        // Whether the game shows a bare key from the file: an index that the
        // settings can draw, that the plugin hands the game as its key, and
        // that the file, as the game reads it, lacks. That happens only in a
        // language other than the one the plugin takes from the ini files:
        // for that one's file, the plugin shows its own wording wherever
        // the game cannot translate.
        bool ShowsBareKey(const Judged& judged, std::uint32_t highest, const PluginWording& wording)
        {
            if (judged.language == wording.language) {
                return false;
            }
            const auto& wordings = wording.plan.wordings;
            for (std::uint32_t index = 0; index < wordings.size() && index <= highest; ++index) {
                if (wordings[index].source == Hooks::WordingSource::game &&
                    !(judged.readable && judged.file.wording(Hooks::details::MessageKey(index)))) {
                    return true;
                }
            }
            return false;
        }

        std::string FileFacts(const Judged& judged)
        {
            JsonObject file;
            file.add("language", judged.language).add("path", Shown(judged.path)).add("present", judged.present)
                .add("is_folder", judged.kind == FileKind::folder).add("byte_order_mark", judged.readable)
                .add("encoding", judged.present && !judged.empty ? PlayerFiles::EncodingName(judged.file.encoding) : "").add("complete", !judged.firstMissing.has_value());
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

        // What the files lack, those that lack the same first key together.
        // `settings`: what judged the wordings, the settings or the built-in ones.
        std::string Problems(const std::vector<const Judged*>& lacking, const std::string& range, const std::string& settings)
        {
            std::vector<std::string> parts;
            std::vector<std::pair<std::string, std::vector<const Judged*>>> byKey;
            for (const Judged* each : lacking) {
                if (const auto unread = Unread(*each)) {
                    parts.push_back(*unread);
                    continue;
                }
                const auto known = std::find_if(byKey.begin(), byKey.end(),
                                                [&](const auto& entry) { return entry.first == *each->firstMissing; });
                (known == byKey.end() ? byKey.emplace_back(*each->firstMissing, std::vector<const Judged*>{}).second
                                      : known->second).push_back(each);
            }
            for (const auto& [key, files] : byKey) {
                parts.push_back(files.size() == 1 ? fmt::format("{} lacks {}", Shown(files.front()->path), key)
                                                  : fmt::format("the files for {} lack {}", Listed(LanguagesOf(files)), key));
            }
            return Listed(parts) + (byKey.empty() ? "" : fmt::format("; {} can show {}", settings, range));
        }
    }

    Finding CheckTranslations(const std::optional<GameLanguage>& language, bool settingsRead, const PluginWording& wording)
    {
        const std::uint32_t highest = HighestIndex();
        const std::string range = highest == 0 ? Hooks::details::MessageKey(0)
                                               : fmt::format("{} to {}", Hooks::details::MessageKey(0),
                                                             Hooks::details::MessageKey(highest));
        // The settings' own values, or without them the built-in ones.
        const std::string settings = settingsRead ? "the settings"
                                                  : "the built-in settings (the settings file could not be read)";
        std::vector<Judged> judged;
        for (const std::string& each : language ? std::vector<std::string>{ language->name } : ShippedLanguages()) {
            judged.push_back(Judge(each, highest));
        }
        std::vector<const Judged*> all;
        std::vector<const Judged*> lacking;
        std::vector<const Judged*> bare;
        std::vector<std::string> files;
        for (const Judged& each : judged) {
            all.push_back(&each);
            if (each.firstMissing) {
                lacking.push_back(&each);
                if (ShowsBareKey(each, highest, wording)) {
                    bare.push_back(&each);
                }
            }
            files.push_back(FileFacts(each));
        }
        Finding finding{ "translations", Stage::translations };
        finding.facts.add("settings_read", settingsRead).add("language", language ? language->name : std::string{})
            .add("language_from", language ? language->source : std::string{})
            .add("first_key", Hooks::details::MessageKey(0)).add("last_key", Hooks::details::MessageKey(highest))
            .add("complete", lacking.empty()).raw("files", JsonArray(files));
        const bool several = judged.size() > 1;
        const std::string which = language ? fmt::format(" (the game's language, from {})", language->source)
                                  : several ? " (the game's language is not known: every language's file was read)"
                                            : "";
        if (lacking.empty() && language && language->name != wording.language && wording.translationsLoad &&
            !wording.plan.game_translates_all()) {
            // The game's language's file is complete, but the plugin, which
            // knows no language but the ini files', judges another one's.
            finding.status = Status::warning;
            finding.advice = OwnWordingAdvice(fmt::format(
                "Set sLanguage={0} under [General] in SkyrimCustom.ini (in the folder of Skyrim.ini): the plugin learns "
                "the game's language from sLanguage alone, and without it takes {1}, whose translation file lacks "
                "wordings that the settings can show.",
                language->name, wording.language));
            finding.effect = OwnWordingEffect;
        }
        if (lacking.empty()) {
            finding.line = several ? fmt::format("Translations: the files for {} hold {}, every wording {} "
                                                 "can show{}.",
                                                 Listed(LanguagesOf(all)), range, settings, which)
                                   : fmt::format("Translations: {} holds {}, every wording {} can show{}.",
                                                 Shown(judged.front().path), range, settings, which);
            return finding;
        }
        finding.line = fmt::format("Translations: {}{}.", Problems(lacking, range, settings), which);
        if (bare.empty()) {
            finding.status = Status::warning;
            finding.advice = OwnWordingAdvice(Advice(*lacking.front(), highest, lacking.size() > 1));
            finding.effect = OwnWordingEffect;
            return finding;
        }
        finding.status = Status::problem;
        finding.consequence = Consequence::bare_key;
        finding.bareKey = *bare.front()->firstMissing;
        const std::string where =
            several ? fmt::format("In {} the warning will show a bare key. ", Listed(LanguagesOf(bare))) : "";
        finding.advice = where + Advice(*bare.front(), highest, bare.size() > 1);
        finding.effect = fmt::format("{}{}", RawKeyEffect(finding.bareKey),
                                     several ? " In the other languages it shows the sentence." : "");
        return finding;
    }

    Finding CheckEsl()
    {
        const std::string relative = fmt::format("Data/{}.esl", PluginName);
        const auto path = InGame(relative);
        Finding finding = FilePresence("esl", Stage::esl, path);
        if (finding.status == Status::ok) {
            finding.line = fmt::format("Plugin file: {} is there; keep it enabled in the load order.", Shown(path));
            return finding;
        }
        // Without it the game loads none of the translations: the plugin
        // shows its own wording, whatever the load order says.
        finding.status = Status::warning;
        finding.line = fmt::format("Plugin file: {} {}.", Shown(path), Absence(KindAt(path)));
        const auto enable = EnableModHolding(relative, KindAt(path));
        finding.advice = OwnWordingAdvice(
            enable ? *enable
                   : fmt::format("Reinstall {0} and enable {0}.esl in the load order: the script extender loads the "
                                 "translations only for enabled plugins.",
                                 PluginName));
        finding.effect = OwnWordingEffect;
        return finding;
    }
}
