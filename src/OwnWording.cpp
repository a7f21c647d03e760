/*
 * Builds the table that tells the warning, for a wording index, whether to hand the game its key
 * or a finished sentence. PlanWordings lays the built-in sentences down first, then the English
 * file, then the language's file, so that a later layer replaces an earlier one index by index.
 * Texts are split at the argument's place while the table is made, which leaves the warning
 * nothing to search. If any index is left to the plugin, the plan also gets a log line, whose
 * presence is what game_translates_all tests. The finished plan is published through one atomic
 * pointer, so it must be complete before UseWordings and stay unchanged after it.
 */
#include "OwnWording.h"

#include <algorithm>
#include <atomic>

#include <fmt/format.h>

#include "MessageIndex.h"
#include "QuestItemWarning.h"

// Everything here but UseWordings and CurrentWordings runs once, at
// start-up, and is marked cold: GCC then optimises it for size rather than
// speed (its time goes to reading a few small files) and keeps it apart from
// the warning's code: the DLL is 7 KB smaller so.
namespace Hooks
{
    namespace
    {
        using PlayerFiles::TranslationFile;

        // The index of a key as the plugin writes it ("$BRWK_Msg{:02}"):
        // "$BRWK_Msg05" is 5, while "$BRWK_Msg5" and "$BRWK_Msg005" are no
        // keys the warning ever shows.
        [[gnu::cold]] std::optional<std::uint32_t> KeyIndex(std::string_view key)
        {
            constexpr std::string_view Prefix = "$BRWK_Msg";
            if (!key.starts_with(Prefix)) {
                return std::nullopt;
            }
            const std::string_view digits = key.substr(Prefix.size());
            // Ten digits are enough for 4294967295, the largest 32-bit index, and keep the 64-bit
            // sum below from overflowing. A leading zero passes in a two-digit number alone, so
            // each index has one spelling.
            if (digits.size() < 2 || digits.size() > 10 || (digits.size() > 2 && digits[0] == '0')) {
                return std::nullopt;
            }
            std::uint64_t index = 0;
            for (const char c : digits) {
                if (c < '0' || c > '9') {
                    return std::nullopt;
                }
                index = index * 10 + static_cast<std::uint64_t>(c - '0');
            }
            // Ten digits can still exceed 32 bits: without this test 4294967301 would wrap round
            // to index 5 and replace that wording.
            return index <= 0xFFFFFFFFu ? std::optional{ static_cast<std::uint32_t>(index) } : std::nullopt;
        }

        // Writes the file's wordings of the indices decided over those of
        // the sources before it: its last line first, so that a key's first
        // line stays, as the game takes it.
        [[gnu::cold]] void Overwrite(std::vector<Wording>& wordings, const TranslationFile& file, WordingSource source)
        {
            for (auto entry = file.entries.rbegin(); entry != file.entries.rend(); ++entry) {
                const auto index = KeyIndex(entry->key);
                // Other keys, and indices past the table, are skipped; an index the file does not
                // name keeps what an earlier source gave it.
                if (index && *index < wordings.size()) {
                    // For the game's own source the file's text is dropped and the key stored,
                    // since the game looks the sentence up itself.
                    wordings[*index] = source == WordingSource::game ? KeyWording(*index) : WordingParts(source, entry->wording);
                }
            }
        }

        // The first index the game does not translate.
        [[gnu::cold]] std::size_t FirstUntranslated(const std::vector<Wording>& wordings)
        {
            // Gives the table's size when the game translates every entry, so callers compare the
            // result with the size.
            const auto found = std::find_if(wordings.begin(), wordings.end(),
                                            [](const Wording& each) { return each.source != WordingSource::game; });
            return static_cast<std::size_t>(found - wordings.begin());
        }

        // "the FRENCH wordings, the ENGLISH wordings and its built-in English wordings"
        [[gnu::cold]] std::string Sources(const WordingPlan& plan, std::uint64_t drawable, std::string_view language)
        {
            // One flag per WordingSource, indexed by its numeric value; names below follows the
            // same order without game, hence i - 1. Reordering the enum would mislabel the
            // sources.
            bool used[4]{};
            for (const Wording& each : plan.wordings) {
                used[static_cast<std::size_t>(each.source)] = true;
            }
            // Indices past the table show plan.beyond, a built-in wording, even when no entry in
            // the table is built in.
            used[static_cast<std::size_t>(WordingSource::builtin)] |= drawable > plan.wordings.size();
            const std::string names[] = { fmt::format("the {} wordings", language), "the ENGLISH wordings",
                                          "its built-in English wordings" };
            std::string text;
            auto left = std::count(std::begin(used) + 1, std::end(used), true);
            for (std::size_t i = 1; i < 4; ++i) {
                if (used[i]) {
                    text += names[i - 1];
                    --left;
                    // left now counts the names still to come: with three sources it is 2, 1, 0,
                    // giving a comma, then "and", then nothing.
                    text += left > 1 ? ", " : left == 1 ? " and " : "";
                }
            }
            return text;
        }

        struct Why
        {
            std::string reason;
            // Views a string literal, so it needs no owner, unlike the formatted reason. It has no
            // full stop because PlanWordings continues it with "to use the game's translation."
            std::string_view advice;
        };

        // The first thing, in the order the game meets them, that keeps it
        // from translating an index, and what the player can do about it.
        [[gnu::cold]] Why WhyNotTranslated(const WordingFiles& files, PlayerFiles::PluginState esl, const TranslationFile& language,
                             const WordingPlan& plan)
        {
            const std::string file = fmt::format("Data/Interface/Translations/Brindlewick_{}.txt", files.language);
            if (!files.eslPresent) {
                return { "Data/Brindlewick.esl is missing", "Reinstall Brindlewick and enable Brindlewick.esl" };
            }
            if (!files.pluginsTxt) {
                return { "%LOCALAPPDATA%\\Skyrim Special Edition\\plugins.txt is missing",
                         "Enable Brindlewick.esl in the load order" };
            }
            if (esl != PlayerFiles::PluginState::enabled) {
                return { "Brindlewick.esl is not enabled in plugins.txt", "Enable Brindlewick.esl" };
            }
            if (!files.languageFile) {
                return { file + " is missing", "Reinstall Brindlewick to put it back" };
            }
            if (!language.game_reads()) {
                return { fmt::format("{} is saved as {}, which the game does not read", file,
                                     PlayerFiles::EncodingName(language.encoding)),
                         "Save it as UTF-16 LE with its byte-order mark (in Notepad: Save As, Encoding \"UTF-16 LE\")" };
            }
            // Reached when the four conditions of translated in PlanWordings all hold, so a single
            // key is at fault. If the whole table is translated but more indices can be drawn, the
            // index found is the table's size, the first one beyond it.
            return { fmt::format("{} lacks {}, which the settings can show", file,
                                 details::MessageKey(static_cast<std::uint32_t>(FirstUntranslated(plan.wordings)))),
                     "Add the missing wordings to it, or lower totalMessageCount in Data/SKSE/Plugins/Brindlewick.toml," };
        }

        // Null until UseWordings is called; it does not own the plan.
        std::atomic<const WordingPlan*> current{ nullptr };
    }

    namespace details
    {
        [[gnu::cold]] std::string_view BuiltInWording(std::uint32_t index) noexcept
        {
            constexpr std::string_view Wordings[BuiltInWordings] = {
                "You cannot drop or store this item. The quest {} needs it.",
                "This item is needed for the quest {}. You cannot drop or store it.",
                "You must keep this for now. The quest {} depends on it.",
                "The quest {} still requires this item. You cannot part with it yet.",
                "This item cannot leave your inventory while the quest {} needs it.",
            };
            return Wordings[index < BuiltInWordings ? index : 0];
        }

        [[gnu::cold]] std::uint64_t DrawableWordings(std::int64_t totalMessageCount, bool useRandomMessages) noexcept
        {
            // Widened before adding 1: an upper bound of 4294967295 gives 4294967296, which 32
            // bits cannot hold. A count of 5 gives 5, and a count of 0 still gives 1.
            return useRandomMessages ? std::uint64_t{ ::details::upper_bound(totalMessageCount) } + 1 : 1;
        }
    }

    [[gnu::cold]] Wording WordingParts(WordingSource source, std::string_view text)
    {
        if (text.size() > details::MostWordingBytes) {
            std::size_t cut = details::MostWordingBytes;
            // text[cut] is the first byte left out. While it is a UTF-8 continuation byte, the cut
            // lies inside a character and moves back: a two-byte character at bytes 2047 and 2048
            // is dropped whole.
            while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
                --cut;
            }
            text = text.substr(0, cut);
        }
        const std::size_t at = text.find("{}");
        if (at == std::string_view::npos) {
            // With split at the end, before() is the whole text and after() is empty.
            return { source, false, static_cast<std::uint32_t>(text.size()), std::string{ text } };
        }
        std::string joined{ text };
        joined.erase(at, 2);
        // "The quest {} needs it" has its place at 10, so before() is "The quest " and after() is
        // " needs it".
        return { source, true, static_cast<std::uint32_t>(at), std::move(joined) };
    }

    [[gnu::cold]] Wording KeyWording(std::uint32_t index)
    {
        std::string key = details::MessageKey(index);
        // Taken before key is moved from. "$BRWK_Msg05" has 11 characters, so split is 12, just
        // past the opening brace.
        const auto split = static_cast<std::uint32_t>(key.size() + 1);
        return { WordingSource::game, true, split, std::move(key) + "{}" };
    }

    [[gnu::cold]] WordingPlan PlanWordings(const WordingFiles& files, std::uint64_t drawable)
    {
        const TranslationFile language = PlayerFiles::ReadTranslationFile(files.languageFile.value_or(""));
        const PlayerFiles::PluginState esl = files.pluginsTxt
                                                 ? PlayerFiles::StateInLoadOrder(*files.pluginsTxt, "Brindlewick.esl")
                                                 : PlayerFiles::PluginState::absent;
        // When one of these fails, the entries of the language's file are still used, but as
        // sentences the plugin shows itself.
        const bool translated = files.eslPresent && esl == PlayerFiles::PluginState::enabled && files.languageFile &&
                                language.game_reads();

        // Sources from the last asked to the first: each one's wordings
        // take the place of those before it.
        WordingPlan plan;
        plan.beyond = WordingParts(WordingSource::builtin, details::BuiltInWording(0));
        // Filling with the first built-in wording covers indices from 5 up that no file names. The
        // minimum is taken in 64 bits, so a huge drawable is capped before it is narrowed.
        plan.wordings.assign(static_cast<std::size_t>(std::min<std::uint64_t>(drawable, details::MostWordings)), plan.beyond);
        for (std::uint32_t index = 1; index < details::BuiltInWordings && index < plan.wordings.size(); ++index) {
            plan.wordings[index] = WordingParts(WordingSource::builtin, details::BuiltInWording(index));
        }
        // Must come before the language's file, which would otherwise lose to English.
        // UseOwnWording leaves this empty on its first call and plans again with it when the
        // language is another.
        if (files.englishFile) {
            Overwrite(plan.wordings, PlayerFiles::ReadTranslationFile(*files.englishFile), WordingSource::english);
        }
        Overwrite(plan.wordings, language, translated ? WordingSource::game : WordingSource::language);

        if (drawable > plan.wordings.size() || FirstUntranslated(plan.wordings) < plan.wordings.size()) {
            const Why why = WhyNotTranslated(files, esl, language, plan);
            plan.warning = fmt::format("{}, so the game cannot translate the warning; Brindlewick shows {} itself. {} to "
                                       "use the game's translation.",
                                       why.reason, Sources(plan, drawable, files.language), why.advice);
        }
        return plan;
    }

    void UseWordings(const WordingPlan* plan) noexcept
    {
        // Release order makes the plan's strings visible to a thread that reads the pointer with
        // the acquire load in CurrentWordings.
        current.store(plan, std::memory_order_release);
    }

    const WordingPlan* CurrentWordings() noexcept
    {
        return current.load(std::memory_order_acquire);
    }
}
