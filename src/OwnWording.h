#pragma once
// The warning's own wording, for where the game cannot translate its key.
// The game puts a sentence in place of "$BRWK_Msg00{Main Quest}" only when
// the script extender has loaded Brindlewick's translation file, and it
// loads it only for an enabled Brindlewick.esl, only in UTF-16 LE with its
// byte-order mark, and only the keys the file holds. Elsewhere the player
// would read the bare key; instead the plugin hands the game the sentence
// itself, made from the same files read in any encoding, or from its own
// English wordings.
//
// Decided once at start-up, for each wording index the settings can draw;
// the warning then only joins the parts made here with the quest's name.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "PlayerFiles.h"

namespace Hooks
{
    // Where a wording's text comes from.
    enum class WordingSource : std::uint8_t
    {
        game,      // the game translates the key: the text is the key and its argument, as always
        language,  // the language's translation file, read by the plugin
        english,   // the English translation file, for a wording the language's file lacks
        builtin    // the plugin's own English wording, for one that both files lack
    };

    // The text handed to the game is `text` with the argument (the quest's
    // name and form ID) put in at `split`; without a place for it, `text`
    // alone. A wording is plain text: the argument goes in at its first
    // "{}", and anything else in it (a "%", a "{0}", a second "{}") is shown
    // as it is. The game's key is "$BRWK_Msg00{}" split inside its braces.
    struct Wording
    {
        WordingSource source{ WordingSource::game };
        bool argument{ true };
        std::uint32_t split{ 0 };
        std::string text;

        [[nodiscard]] std::string_view before() const noexcept { return std::string_view{ text }.substr(0, split); }
        [[nodiscard]] std::string_view after() const noexcept { return std::string_view{ text }.substr(split); }
    };

    // What the game's process sees of the player's files: the bytes of each
    // (none for a file that is missing or cannot be read).
    struct WordingFiles
    {
        bool eslPresent{ false };              // Data/Brindlewick.esl
        std::optional<std::string> pluginsTxt;  // the load order
        std::string language{ "ENGLISH" };     // PlayerFiles::GameLanguage
        std::optional<std::string> languageFile;  // Data/Interface/Translations/Brindlewick_<language>.txt
        std::optional<std::string> englishFile;   // the ENGLISH one, when the language is another
    };

    class WordingPlan
    {
    public:
        // The wording of an index the settings can draw.
        [[nodiscard]] const Wording& find(std::uint32_t index) const noexcept
        {
            return index < wordings.size() ? wordings[index] : beyond;
        }

        // Whether the game translates every index the settings can draw: the
        // plugin then hands it the key, as it always has.
        [[nodiscard]] bool game_translates_all() const noexcept { return !warning.has_value(); }

        // The first details::MostWordings indices that can be drawn, each
        // decided on its own.
        std::vector<Wording> wordings;
        // Every later index: the first built-in wording.
        Wording beyond;
        // The log line, at level warning: why the game cannot translate, and
        // what the player can do. None when the game translates every index.
        std::optional<std::string> warning;
    };

    // The decision for the indices 0 .. drawable - 1.
    [[nodiscard]] WordingPlan PlanWordings(const WordingFiles& files, std::uint64_t drawable);

    // A wording of a translation file, the first "{}" taken out as the
    // argument's place, cut to details::MostWordingBytes.
    [[nodiscard]] Wording WordingParts(WordingSource source, std::string_view text);
    // The game's key of an index, for the game to translate.
    [[nodiscard]] Wording KeyWording(std::uint32_t index);

    namespace details
    {
        // The English wordings of $BRWK_Msg00 to $BRWK_Msg04, as the shipped
        // English translation file gives them. An index beyond them that no
        // file names gets the first.
        [[nodiscard]] std::string_view BuiltInWording(std::uint32_t index) noexcept;
        inline constexpr std::uint32_t BuiltInWordings = 5;

        // A wording is cut to this many bytes of UTF-8, at the start of a
        // character: the game's notification shows a line or two, and each
        // warning copies the whole text.
        inline constexpr std::size_t MostWordingBytes = 2048;

        // No more indices than this are decided one by one; a translation
        // file gives no more entries (PlayerFiles::ReadTranslationFile), and
        // settings that draw from more wordings than that are a mistake.
        inline constexpr std::size_t MostWordings = PlayerFiles::MostTranslationEntries;

        // The indices the settings can draw: totalMessageCount of them when
        // they are drawn at random (at least one), the first alone otherwise.
        [[nodiscard]] std::uint64_t DrawableWordings(std::int64_t totalMessageCount, bool useRandomMessages) noexcept;
    }

    // The plan the warning uses from now on, kept until the process ends (a
    // game thread may be reading it); null: the key alone, as before. Safe to
    // call while warnings are shown.
    void UseWordings(const WordingPlan* plan) noexcept;
    [[nodiscard]] const WordingPlan* CurrentWordings() noexcept;

    // At start-up, after every other step: reads what the game's process
    // sees and, where the game cannot translate, uses the plugin's own
    // wording, with one warning line in the log. Never fails: any error
    // leaves the key, as before, with one error line in the log.
    void UseOwnWordingWhereNeeded() noexcept;
}
