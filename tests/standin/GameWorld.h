#pragma once
// The stand-in game's own data: the records a refused drop or store hands
// over, the game-setting table, the container lock and the notification
// function. Laid out from the game's side, with no header of the plugin's,
// so that a layout mistake on either side shows as a wrong notification.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace standin
{
    // What the notification function was handed, in the order it came.
    struct Notification
    {
        std::string text;
        std::uintptr_t value;
        std::uint8_t flag;
    };

    // Totals over every container lock of the game.
    struct LockStatistics
    {
        std::uint64_t takes{ 0 };
        std::uint64_t releases{ 0 };
        std::uint32_t deepest{ 0 };
        std::uint64_t unbalanced{ 0 };  // releases by a thread that did not hold the lock
        std::uint32_t held{ 0 };        // levels still held after the last release
    };

    // An item the player carries, by the name the session uses for it.
    struct CarriedItem
    {
        std::string key;       // "quest", "letter", "ordinary"
        std::string name;      // what the player sees
        void* entry;           // the game's inventory entry of the stack
    };

    // Builds the world once: quests, aliases, items, the setting table, and
    // the warning text the drop and store functions load.
    void BuildWorld();

    [[nodiscard]] const std::vector<CarriedItem>& Items();
    [[nodiscard]] const CarriedItem* FindItem(std::string_view key);

    [[nodiscard]] const std::vector<Notification>& Notifications();
    void ClearNotifications();
    [[nodiscard]] LockStatistics Locks();

    // The text of "sDropQuestItemWarning" as the game holds it.
    [[nodiscard]] std::string_view DropWarningText();

    // Addresses the address library maps, by ID.
    struct GameAddress
    {
        std::uint64_t id;
        const void* address;
    };
    [[nodiscard]] std::vector<GameAddress> GameAddresses();
}

// The game's own functions, called from its machine code and (through the
// address library) by the plugin.
extern "C" {
    void StandIn_ShowNotification(const char* text, std::uintptr_t value, std::uint8_t flag);
    void StandIn_LockTake(void* lock);
    void StandIn_LockRelease(void* lock);
    void StandIn_BeforeDrop(void* entry);
    void StandIn_DropAllowed(void* entry);
    void StandIn_BeforeStore(void* entry);

    // In GameCode.S.
    std::uint64_t StandIn_DropItem(void* entry, int refuse);
    std::uint64_t StandIn_StoreItem(void* entry, std::uintptr_t value, std::uint8_t flag);

    extern const char* StandIn_WarningText;
}
