#pragma once
// The handler both rewritten refusal paths call, and the text it shows: a
// translation key naming the quest that holds the item, or, when no quest
// holds it, the game's own warning.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "GameRecords.h"

namespace Hooks
{
    struct Wording;

    // Called by the patched game code as a plain function (entry in rcx,
    // value in rdx, flag in r8b); value and flag go on to the game's
    // notification untouched. Lets no exception out: it runs on the game's
    // frames.
    void HandleQuestItemWarning(Game::InventoryEntry* entry, std::uintptr_t value, std::uint8_t flag) noexcept;

    // "$BRWK_Msg{:02}" with the wording index, then the quest's name and
    // optionally its form ID in braces; where the game cannot translate that
    // key, the plugin's own sentence with them (CurrentWordings, OwnWording.h).
    [[nodiscard]] std::string BuildWarningText(const Game::QuestRecord* quest);

    namespace details
    {
        // The game setting whose text is shown when no quest holds the item.
        inline constexpr const char* FallbackSettingName = "sDropQuestItemWarning";

        // The quest of the first alias link, in container then link order,
        // whose alias marks its object as a quest object; or null.
        [[nodiscard]] const Game::QuestRecord* FindOwningQuest(const Game::InventoryEntry* entry);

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

        // The fallback's setting record, looked up until the game's table
        // holds it and kept from then on; null while it cannot be found.
        [[nodiscard]] const Game::GameSettingRecord* FallbackSetting();
    }
}
