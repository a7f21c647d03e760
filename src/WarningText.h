#pragma once
// The text of the warning that names a quest: a translation key naming the
// quest that holds the item, or the plugin's own sentence. Builds anywhere
// (the checker and the fuzz targets compose it too); the handler that shows
// it is QuestItemWarning.h.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "GameRecords.h"

namespace Hooks
{
    struct Wording;

    // "$BRWK_Msg{:02}" with the wording index, then the quest's name and
    // optionally its form ID in braces; where the game cannot translate that
    // key, the plugin's own sentence with them (CurrentWordings, OwnWording.h).
    [[nodiscard]] std::string BuildWarningText(const Game::QuestRecord* quest);

    namespace details
    {
        // The display name, or without one the editor ID, or no name at all.
        // A name may be present yet show no characters (a length that says
        // otherwise than the text); it still counts as written.
        [[nodiscard]] std::optional<std::string_view> QuestName(const Game::QuestRecord& quest);

        // The translation key of wording `index`: "$BRWK_Msg00" upward.
        [[nodiscard]] std::string MessageKey(std::uint32_t index);

        // Key with the wording index, then in braces the name and the form ID
        // (after a space when a name was written).
        [[nodiscard]] std::string ComposeWarningText(std::uint32_t index, std::optional<std::string_view> name,
                                                     std::optional<std::uint32_t> formID);

        // The wording's parts around the same name and form ID, in one
        // allocation, as the key's text takes.
        [[nodiscard]] std::string ComposeWording(const Wording& wording, std::optional<std::string_view> name,
                                                 std::optional<std::uint32_t> formID);
    }
}
