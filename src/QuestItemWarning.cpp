#include "QuestItemWarning.h"

#include <atomic>
#include <mutex>

namespace Hooks
{
    namespace details
    {
        namespace
        {
            // The first qualifying link of the alias-link item (or of none), or null.
            const Game::QuestRecord* QuestOfLinks(const Game::ExtraDataItem* item)
            {
                const auto* extra = reinterpret_cast<const Game::AliasLinkExtra*>(item);
                if (extra == nullptr || extra->links == nullptr) {
                    return nullptr;
                }
                for (std::uint32_t i = 0; i < extra->count; ++i) {
                    const Game::AliasLink* link = extra->links[i];
                    if (link && link->quest && link->alias && Game::IsQuestObject(link->alias)) {
                        return link->quest;
                    }
                }
                return nullptr;
            }

            // The links, down to the chosen quest, are read while the
            // container's lock is held: the game may change them meanwhile.
            const Game::QuestRecord* QuestOfContainer(const Game::ExtraDataContainer* container)
            {
                return Game::ReadExtraData(container, Game::AliasLinkType, QuestOfLinks);
            }
        }

        const Game::QuestRecord* FindOwningQuest(const Game::InventoryEntry* entry)
        {
            if (entry == nullptr) {
                return nullptr;
            }
            const Game::GameListNode* node = entry->extra_lists();
            if (node == nullptr || node->empty()) {
                return nullptr;
            }
            for (; node; node = node->next) {
                if (node->item) {
                    if (const auto* quest = QuestOfContainer(node->item)) {
                        return quest;
                    }
                }
            }
            return nullptr;
        }

        const Game::GameSettingRecord* FallbackSetting()
        {
            // Only a found record is kept, so a table that is not ready yet
            // (or lacks the setting) is asked again at the next fallback.
            static std::atomic<const Game::GameSettingRecord*> cached{ nullptr };
            static std::mutex filling;

            if (const auto* setting = cached.load(std::memory_order_acquire)) {
                return setting;
            }
            const std::lock_guard hold{ filling };
            if (const auto* setting = cached.load(std::memory_order_relaxed)) {
                return setting;
            }
            const Game::GameSettingTable* table = Game::GetGameSettingTable();
            const auto* setting = table ? Game::FindGameSetting(table, FallbackSettingName) : nullptr;
            if (setting) {
                cached.store(setting, std::memory_order_release);
            }
            return setting;
        }
    }

    namespace
    {
        void ShowGameWarning(std::uintptr_t value, std::uint8_t flag)
        {
            const auto* setting = details::FallbackSetting();
            Game::ShowNotification(setting ? Game::GetSettingText(setting) : "", value, flag);
        }

        void ShowWarning(Game::InventoryEntry* entry, std::uintptr_t value, std::uint8_t flag)
        {
            if (const auto* quest = details::FindOwningQuest(entry)) {
                const std::string text = BuildWarningText(quest);
                Game::ShowNotification(text.c_str(), value, flag);
                return;
            }
            ShowGameWarning(value, flag);
        }
    }

    void HandleQuestItemWarning(Game::InventoryEntry* entry, std::uintptr_t value, std::uint8_t flag) noexcept
    {
        // Called from the game's own code: an exception could not unwind
        // through its frames and would take the game down. A warning that
        // cannot be composed (out of memory, say) becomes the game's own
        // text; when even that fails, the player sees nothing.
        try {
            ShowWarning(entry, value, flag);
            return;
        } catch (...) {
        }
        try {
            ShowGameWarning(value, flag);
        } catch (...) {
        }
    }
}
