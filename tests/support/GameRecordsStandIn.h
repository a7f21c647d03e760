#pragma once
// The game's side of the quest-item warning, inside the test program: game
// records written byte by byte at the game's offsets, a container lock that
// checks its nesting, a notification that records what it was asked to show,
// and a game-setting table with hashing and comparison of our own.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "GameRecords.h"
#include "support/GameStandIn.h"

namespace test
{
    // Zeroed, 8-byte aligned buffers that live as long as the arena, taken
    // from the heap or from a source of the caller's (which keeps them).
    class ByteArena
    {
    public:
        using Source = std::function<std::byte*(std::size_t bytes)>;

        ByteArena() = default;
        explicit ByteArena(Source source) : _source(std::move(source)) {}

        std::byte* allocate(std::size_t bytes);

    private:
        Source _source;
        std::vector<std::unique_ptr<std::uint64_t[]>> _buffers;
    };

    // Records in plain, zeroed byte buffers, written at literal offsets (not
    // through the plugin's overlays, so a wrong overlay offset shows). They
    // live as long as the builder.
    class GameRecordBuilder
    {
    public:
        GameRecordBuilder() = default;
        // Every record in zeroed, 8-byte aligned memory from `source`.
        explicit GameRecordBuilder(ByteArena::Source source) : _arena(std::move(source)) {}

        // A shared string: 24-byte header, its length word at +16, then the
        // characters. The header word is given whole, so that its top byte
        // can be set.
        const char* pooled_string(const char* text, std::uint32_t headerWord);
        const char* pooled_string(const char* text);

        struct QuestFields
        {
            std::uint32_t formID{ 0x0001A2B3 };
            const char* displayName{ nullptr };  // +48, a shared string or null
            const char* editorID{ nullptr };     // +560
            std::uint16_t editorIDLength{ 0 };   // +568
        };
        const Game::QuestRecord* quest(const QuestFields& fields);
        // A quest named by its display name alone.
        const Game::QuestRecord* quest(const char* displayName);

        const Game::QuestAlias* alias(std::uint32_t flags);
        const Game::QuestAlias* quest_object_alias() { return alias(0x4); }
        const Game::AliasLink* link(const Game::QuestRecord* quest, const Game::QuestAlias* alias);

        // An extra-data item whose virtual type code is `type`.
        const Game::ExtraDataItem* item(std::uint32_t type);
        // The item of type 136 with its array of links (null elements
        // allowed). The slot just past the count holds `pastTheCount`, which
        // the game never promises to be null and the plugin must never read.
        const Game::ExtraDataItem* alias_links(const std::vector<const Game::AliasLink*>& links,
                                               const Game::AliasLink* pastTheCount = nullptr);

        // Items chained in the given order; the presence bits mark the
        // given types (by default those of the items), or are absent. The
        // presence array is followed by bytes with every bit set, which
        // must never count.
        const Game::ExtraDataContainer* container(const std::vector<const Game::ExtraDataItem*>& items);
        const Game::ExtraDataContainer* container(const std::vector<const Game::ExtraDataItem*>& items,
                                                  const std::vector<std::uint32_t>& presentTypes);
        const Game::ExtraDataContainer* container_without_presence(const std::vector<const Game::ExtraDataItem*>& items);

        // An entry whose list holds the containers in order (null ones
        // allowed); with none, the list is an empty head node.
        Game::InventoryEntry* entry(const std::vector<const Game::ExtraDataContainer*>& containers);
        Game::InventoryEntry* entry_without_list();

    private:
        const Game::ExtraDataContainer* make_container(const std::vector<const Game::ExtraDataItem*>& items,
                                                       const std::byte* presence);
        const std::byte* presence_of(const std::vector<std::uint32_t>& types);

        ByteArena _arena;
    };

    // The game's container lock: counts takes and releases per thread and
    // lock, and notes every release that finds the lock not held.
    namespace standin_lock
    {
        enum class Kind
        {
            take,
            release
        };
        struct Event
        {
            Kind kind;
            const void* lock;
            std::thread::id thread;
        };

        void BRWK_GAME_CALL take(Game::GameLock* lock);
        void BRWK_GAME_CALL release(Game::GameLock* lock);

        void clear();
        [[nodiscard]] std::vector<Event> events();
        [[nodiscard]] std::size_t unbalanced_releases();
        // Levels still held by the calling thread, over all locks.
        [[nodiscard]] int held_by_this_thread();
    }

    // The game's notification function: records each call.
    namespace standin_notification
    {
        struct Shown
        {
            std::string text;
            std::uintptr_t value;
            std::uint64_t flag;

            friend bool operator==(const Shown&, const Shown&) = default;
        };

        void BRWK_GAME_CALL show(const char* text, std::uintptr_t value, std::uint64_t flag);
        // From now on, a text that starts with `prefix` is not shown: the call
        // throws std::bad_alloc instead, as running out of memory would.
        void fail_on(std::string prefix);
        void clear();
        [[nodiscard]] std::vector<Shown> shown();
    }

    // A game-setting table with a string map of our own: the bucket index is
    // a case-blind hash reduced by the bucket count, keys match without
    // regard to letter case.
    class GameSettingTableStandIn
    {
    public:
        explicit GameSettingTableStandIn(std::uint32_t bucketCount = 4);

        // Adds a setting; a null text makes a record without a text.
        const Game::GameSettingRecord* add(const char* name, const char* text);
        [[nodiscard]] const Game::GameSettingTable* table() const;

        // Calls of the map's bucket-index operation, all tables together.
        [[nodiscard]] static std::size_t lookups();

    private:
        ByteArena _arena;
        std::uint32_t _bucketCount;
        std::byte* _table;
        std::byte** _buckets;
    };

    // The game variable that holds the table's address.
    extern const Game::GameSettingTable* standin_setting_table_variable;

    // Address-library entries that lead the warning's four game calls (lock,
    // release, notification, setting-table variable) to the stand-ins above.
    [[nodiscard]] std::vector<IdAddress> warning_interface_standins();
}
