#pragma once
// The game's records that the quest-item warning reads, as read-only
// overlays on the game's own memory, and the few game functions it calls.
// Every field sits at the byte offset the supported runtime uses; the rest
// of each record is padding that is never read. The plugin never makes,
// copies or frees one of these: it only looks at what the game hands it.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "PatchSites.h"
#include "REL/ID.h"

// The game is built with the Windows x64 calling convention; its functions
// and virtual operations must be called with it on any build of ours.
#if defined(_MSC_VER)
#define BRWK_GAME_CALL
#else
#define BRWK_GAME_CALL __attribute__((ms_abi))
#endif

namespace Game
{
    // The places in the game the plugin touches, each with what it does
    // there: the patch sites are read and rewritten over the span of their
    // patterns, the game's functions are called, the game variable is read.
    namespace ID
    {
        using REL::PlaceUse;
        inline constexpr REL::AddressID DropPathFunction{ 51857, PlaceUse::code(Hooks::details::DropFunctionSpan) };
        inline constexpr REL::AddressID StorePathFunction{ 51141, PlaceUse::code(Hooks::details::StoreFunctionSpan) };
        inline constexpr REL::AddressID NotificationFunction{ 52933, PlaceUse::code(1) };
        inline constexpr REL::AddressID GameSettingTablePointer{ 400782, PlaceUse::data(sizeof(void*)) };
        inline constexpr REL::AddressID LockFunction{ 68233, PlaceUse::code(1) };
        inline constexpr REL::AddressID UnlockFunction{ 68239, PlaceUse::code(1) };
    }

    // Type code of the extra-data item that lists the aliases holding an object.
    inline constexpr std::uint32_t AliasLinkType = 136;
    // The presence bits cover the type codes below this one.
    inline constexpr std::uint32_t ExtraDataTypeLimit = 192;

    // The game's lock object; only its address is ever used.
    struct GameLock
    {};

    // Takes the lock on creation and releases it on destruction, through the
    // game's own pair of functions. The game's lock lets one thread hold it
    // again while it already holds it.
    class GameLockGuard
    {
    public:
        explicit GameLockGuard(GameLock* lock);
        ~GameLockGuard();
        GameLockGuard(const GameLockGuard&) = delete;
        GameLockGuard& operator=(const GameLockGuard&) = delete;

    private:
        GameLock* _lock;
    };

    // Polymorphic header shared by every extra-data item.
    struct ExtraDataItem
    {
        const std::uintptr_t* vtable;  // +0
        const ExtraDataItem* next;     // +8

        // Virtual slot 1 of the game's item classes.
        [[nodiscard]] std::uint32_t type_code() const;
    };
    static_assert(offsetof(ExtraDataItem, vtable) == 0);
    static_assert(offsetof(ExtraDataItem, next) == 8);

    struct ExtraDataContainer
    {
        const ExtraDataItem* first;          // +0
        const std::uint8_t* presence;        // +8, 24 bytes of bits, or null
        GameLock lockObject;                 // +16, the game's own layout

        // The game writes to its lock while we hold only a read-only view.
        [[nodiscard]] GameLock* lock() const noexcept { return const_cast<GameLock*>(&lockObject); }
    };
    static_assert(offsetof(ExtraDataContainer, first) == 0);
    static_assert(offsetof(ExtraDataContainer, presence) == 8);
    static_assert(offsetof(ExtraDataContainer, lockObject) == 16);

    // One node of the game's singly linked list; the list object is its head.
    struct GameListNode
    {
        const ExtraDataContainer* item;  // +0
        const GameListNode* next;        // +8

        [[nodiscard]] bool empty() const noexcept { return item == nullptr && next == nullptr; }
    };
    static_assert(offsetof(GameListNode, item) == 0);
    static_assert(offsetof(GameListNode, next) == 8);

    struct InventoryEntry
    {
        std::byte unread0[8];
        const GameListNode* extraLists;  // +8, or null

        [[nodiscard]] const GameListNode* extra_lists() const noexcept { return extraLists; }
    };
    static_assert(offsetof(InventoryEntry, extraLists) == 8);

    struct QuestAlias
    {
        std::byte unread0[28];
        std::uint32_t flags;  // +28
    };
    static_assert(offsetof(QuestAlias, flags) == 28);

    // The game's shared string: characters preceded by a 24-byte header
    // whose word at +16 holds the length in its low 24 bits.
    struct PooledString
    {
        const char* data;

        [[nodiscard]] std::uint32_t header_length() const noexcept;
        [[nodiscard]] bool empty() const noexcept { return data == nullptr || header_length() == 0; }
        // The characters up to the NUL, whatever the header says.
        [[nodiscard]] std::string_view text() const noexcept { return data ? std::string_view{ data } : std::string_view{}; }
    };
    static_assert(sizeof(PooledString) == 8);

    // Characters with a 16-bit length; 0xFFFF means the length was not
    // stored and the characters up to the NUL count instead.
    struct CountedString
    {
        const char* data;      // +0
        std::uint16_t length;  // +8

        [[nodiscard]] std::uint16_t effective_length() const noexcept;
        [[nodiscard]] std::string_view text() const noexcept { return data ? std::string_view{ data } : std::string_view{}; }
    };
    static_assert(offsetof(CountedString, data) == 0);
    static_assert(offsetof(CountedString, length) == 8);

    struct QuestRecord
    {
        std::byte unread0[20];
        std::uint32_t formID;  // +20
        std::byte unread24[24];
        PooledString fullName;  // +48
        std::byte unread56[504];
        CountedString editorID;  // +560

        [[nodiscard]] std::uint32_t form_id() const noexcept { return formID; }
        [[nodiscard]] const PooledString& display_name() const noexcept { return fullName; }
        [[nodiscard]] const CountedString& editor_id() const noexcept { return editorID; }
    };
    static_assert(offsetof(QuestRecord, formID) == 20);
    static_assert(offsetof(QuestRecord, fullName) == 48);
    static_assert(offsetof(QuestRecord, editorID) == 560);
    static_assert(offsetof(QuestRecord, editorID) + offsetof(CountedString, length) == 568);

    struct AliasLink
    {
        const QuestRecord* quest;  // +0, or null
        const QuestAlias* alias;   // +8, or null
    };
    static_assert(offsetof(AliasLink, quest) == 0);
    static_assert(offsetof(AliasLink, alias) == 8);

    // The extra-data item of type 136.
    struct AliasLinkExtra
    {
        ExtraDataItem header;          // +0
        const AliasLink* const* links;  // +16, count pointers
        std::byte unread24[8];
        std::uint32_t count;  // +32
    };
    static_assert(offsetof(AliasLinkExtra, header) == 0);
    static_assert(offsetof(AliasLinkExtra, links) == 16);
    static_assert(offsetof(AliasLinkExtra, count) == 32);

    struct GameSettingRecord
    {
        std::byte unread0[8];
        const char* textValue;  // +8, or null
    };
    static_assert(offsetof(GameSettingRecord, textValue) == 8);

    struct GameStringMapNode
    {
        const GameStringMapNode* next;  // +0
        const char* key;                // +8, handed to the map's comparison as it is
        const GameSettingRecord* value;  // +16
    };
    static_assert(offsetof(GameStringMapNode, next) == 0);
    static_assert(offsetof(GameStringMapNode, key) == 8);
    static_assert(offsetof(GameStringMapNode, value) == 16);

    // Hash map keyed by text; hashing and key comparison are the game's own
    // virtual operations (slots 1 and 2).
    struct GameStringMap
    {
        const std::uintptr_t* vtable;            // +0
        std::uint32_t bucketCount;                // +8
        const GameStringMapNode* const* buckets;  // +16

        [[nodiscard]] std::uint32_t bucket_index(const char* key) const;
        [[nodiscard]] bool key_matches(const char* key, const char* nodeKey) const;
        // The node's value for `key`, or null.
        [[nodiscard]] const GameSettingRecord* find(const char* key) const;
    };
    static_assert(offsetof(GameStringMap, vtable) == 0);
    static_assert(offsetof(GameStringMap, bucketCount) == 8);
    static_assert(offsetof(GameStringMap, buckets) == 16);

    struct GameSettingTable
    {
        std::byte unread0[280];
        GameStringMap settings;  // +280
    };
    static_assert(offsetof(GameSettingTable, settings) == 280);

    // The game's signatures of what the plugin calls.
    using LockFunctionType = void BRWK_GAME_CALL(GameLock* lock);
    using TypeCodeFunctionType = std::uint32_t BRWK_GAME_CALL(const ExtraDataItem* item);
    using BucketIndexFunctionType = std::uint32_t BRWK_GAME_CALL(const GameStringMap* map, const char* key);
    // The result is one byte; any non-zero value is a match.
    using KeyEqualFunctionType = std::uint8_t BRWK_GAME_CALL(const GameStringMap* map, const char* key, const char* nodeKey);
    // The flag goes zero-extended to the full register.
    using NotificationFunctionType = void BRWK_GAME_CALL(const char* text, std::uintptr_t value, std::uint64_t flag);

    // The addresses of the game's functions and variable that the warning
    // calls, each resolved from its ID once.
    struct WarningInterface
    {
        LockFunctionType* lock;
        LockFunctionType* unlock;
        NotificationFunctionType* notify;
        const GameSettingTable* const* settingTable;  // the game variable that holds the table
    };

    // Resolves the four IDs on the first call and keeps the addresses for
    // the life of the process; an ID that the library lacks ends the game
    // through the fatal report. Start-up calls it before it rewrites any of
    // the game's code, so that such a library stops the game while it
    // loads, not at the player's first refused drop in the middle of play.
    const WarningInterface& ResolveWarningInterface();

    namespace details
    {
        // The first item of `type` in the container, or null, for a caller
        // that already holds the container's lock: the presence bits are
        // read under a second, nested hold.
        [[nodiscard]] const ExtraDataItem* find_extra_data_held(const ExtraDataContainer* container, std::uint32_t type);
    }

    // Calls `read` with the first item of `type` in the container (or null)
    // while the container's lock is still held, and gives its result: the
    // game may change an item's contents while the player drops it, so what
    // is read from the item must be read before the lock is released. The
    // lock is taken twice, nested, and released twice, whatever the outcome.
    template <class Read>
    decltype(auto) ReadExtraData(const ExtraDataContainer* container, std::uint32_t type, Read&& read)
    {
        const GameLockGuard hold{ container->lock() };
        return read(details::find_extra_data_held(container, type));
    }

    // The first item of `type` in the container, or null; the container's
    // lock is taken twice, nested, and released twice, whatever the outcome.
    [[nodiscard]] const ExtraDataItem* FindExtraData(const ExtraDataContainer* container, std::uint32_t type);
    // The presence bit of `type`, read with the container's lock held.
    [[nodiscard]] bool HasExtraDataType(const ExtraDataContainer* container, std::uint32_t type);
    [[nodiscard]] bool IsQuestObject(const QuestAlias* alias);

    [[nodiscard]] const GameSettingTable* GetGameSettingTable();
    [[nodiscard]] const GameSettingRecord* FindGameSetting(const GameSettingTable* table, const char* name);
    // The setting's current text, or the empty text.
    [[nodiscard]] const char* GetSettingText(const GameSettingRecord* setting);
    // The text is only borrowed for the length of the call.
    void ShowNotification(const char* text, std::uintptr_t value, std::uint8_t flag);

    namespace details
    {
        // The presence bit of `type` in a 24-byte array, or false.
        [[nodiscard]] bool presence_bit(const std::uint8_t* presence, std::uint32_t type) noexcept;
    }
}
