#pragma once
// The handler both rewritten refusal paths call, and how it finds the quest
// that holds the item, or, when none does, the game's own warning. The text
// that names the quest: WarningText.h.

#include <cstdint>

#include "GameRecords.h"
#include "WarningText.h"

namespace Hooks
{
    // Called by the patched game code as a plain function (entry in rcx,
    // value in rdx, flag in r8b); value and flag go on to the game's
    // notification untouched. Lets no exception out: it runs on the game's
    // frames.
    void HandleQuestItemWarning(Game::InventoryEntry* entry, std::uintptr_t value, std::uint8_t flag) noexcept;

    namespace details
    {
        // The game setting whose text is shown when no quest holds the item.
        inline constexpr const char* FallbackSettingName = "sDropQuestItemWarning";

        // The quest of the first alias link, in container then link order,
        // whose alias marks its object as a quest object; or null.
        [[nodiscard]] const Game::QuestRecord* FindOwningQuest(const Game::InventoryEntry* entry);

        // The fallback's setting record, looked up until the game's table
        // holds it and kept from then on; null while it cannot be found.
        [[nodiscard]] const Game::GameSettingRecord* FallbackSetting();
    }
}
