/*
 * Builds game records as raw bytes at fixed offsets and supplies functions to be called in place
 * of the game's lock, notification and string-map operations. The builder methods take memory from
 * an arena, write a few fields and rely on the rest being zero. The lock and notification
 * functions log their calls, each group under its own mutex, so a test can inspect them
 * afterwards. The last function pairs their addresses with the game's IDs.
 */
#include "support/GameRecordsStandIn.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

namespace test
{
    namespace
    {
        // The type of the argument decides how many bytes are written, which is why counts are
        // cast to 32 bits before the call. memcpy lets the offset be unaligned.
        template <class T>
        void put(std::byte* record, std::size_t offset, T value)
        {
            std::memcpy(record + offset, &value, sizeof value);
        }

        template <class T>
        T get(const void* record, std::size_t offset)
        {
            T value{};
            std::memcpy(&value, static_cast<const std::byte*>(record) + offset, sizeof value);
            return value;
        }

        template <class Function>
        std::uintptr_t address_of(Function* function)
        {
            return reinterpret_cast<std::uintptr_t>(function);
        }

        // Beyond every field the game's item types list: where our items keep
        // the type code their virtual operation reports.
        constexpr std::size_t ItemTypeOffset = 40;
        constexpr std::size_t ItemSize = 48;

        // Stands in slot 1 of item_vtable and reads back the code that item() stored, so one
        // function serves items of every type.
        std::uint32_t BRWK_GAME_CALL item_type_code(const Game::ExtraDataItem* item)
        {
            return get<std::uint32_t>(item, ItemTypeOffset);
        }

        // Slot 0 and the slots after 1 are never called: a call crashes.
        const std::uintptr_t item_vtable[3] = { 0, address_of(&item_type_code), 0 };
    }

    // Without a source, sizes are rounded up to whole 8-byte words: 25 bytes become (25 + 7) / 8 =
    // 4 words. Growing _buffers moves only the owning pointers, so addresses handed out earlier
    // stay valid.
    std::byte* ByteArena::allocate(std::size_t bytes)
    {
        if (_source) {
            return _source(bytes);
        }
        _buffers.push_back(std::make_unique<std::uint64_t[]>((bytes + 7) / 8));
        return reinterpret_cast<std::byte*>(_buffers.back().get());
    }

    // Returns the address of the characters, not of the header, so the header word lies 8 bytes
    // before the text. A text of 4 characters takes 24 + 4 + 1 = 29 bytes, the last for the
    // terminator.
    const char* GameRecordBuilder::pooled_string(const char* text, std::uint32_t headerWord)
    {
        const std::size_t length = std::strlen(text);
        std::byte* header = _arena.allocate(24 + length + 1);
        put(header, 16, headerWord);
        std::memcpy(header + 24, text, length + 1);
        return reinterpret_cast<const char*>(header + 24);
    }

    const char* GameRecordBuilder::pooled_string(const char* text)
    {
        return pooled_string(text, static_cast<std::uint32_t>(std::strlen(text)));
    }

    // Only the addresses of the two strings are stored, so they must live as long as the record is
    // read.
    const Game::QuestRecord* GameRecordBuilder::quest(const QuestFields& fields)
    {
        std::byte* record = _arena.allocate(576);
        put(record, 20, fields.formID);
        put(record, 48, fields.displayName);
        put(record, 560, fields.editorID);
        put(record, 568, fields.editorIDLength);
        return reinterpret_cast<const Game::QuestRecord*>(record);
    }

    const Game::QuestRecord* GameRecordBuilder::quest(const char* displayName)
    {
        return quest(QuestFields{ .displayName = pooled_string(displayName) });
    }

    const Game::QuestAlias* GameRecordBuilder::alias(std::uint32_t flags)
    {
        std::byte* record = _arena.allocate(32);
        put(record, 28, flags);
        return reinterpret_cast<const Game::QuestAlias*>(record);
    }

    const Game::AliasLink* GameRecordBuilder::link(const Game::QuestRecord* quest, const Game::QuestAlias* alias)
    {
        std::byte* record = _arena.allocate(16);
        put(record, 0, quest);
        put(record, 8, alias);
        return reinterpret_cast<const Game::AliasLink*>(record);
    }

    // The record starts with the address of the function table, so a virtual call through slot 1
    // lands in item_type_code. The link at +8 stays null until make_container chains the item.
    const Game::ExtraDataItem* GameRecordBuilder::item(std::uint32_t type)
    {
        std::byte* record = _arena.allocate(ItemSize);
        put(record, 0, &item_vtable[0]);
        put(record, ItemTypeOffset, type);
        return reinterpret_cast<const Game::ExtraDataItem*>(record);
    }

    // Extends a plain item with the array's address at +16 and the count at +32, both below the
    // type code at +40. Two links take an array of 24 bytes: the links at 0 and 8, pastTheCount at
    // 16, while the count stays 2.
    const Game::ExtraDataItem* GameRecordBuilder::alias_links(const std::vector<const Game::AliasLink*>& links,
                                                              const Game::AliasLink* pastTheCount)
    {
        auto* record = reinterpret_cast<std::byte*>(const_cast<Game::ExtraDataItem*>(item(Game::AliasLinkType)));
        std::byte* array = _arena.allocate(8 * links.size() + 8);
        for (std::size_t i = 0; i < links.size(); ++i) {
            put(array, 8 * i, links[i]);
        }
        put(array, 8 * links.size(), pastTheCount);
        put(record, 16, array);
        put(record, 32, static_cast<std::uint32_t>(links.size()));
        return reinterpret_cast<const Game::ExtraDataItem*>(record);
    }

    // One bit for each type code, lowest bit first: type 136 sets bit 0 of byte 17, since 136 / 8
    // = 17 with no remainder. The first 24 bytes cover the codes 0 to 191.
    const std::byte* GameRecordBuilder::presence_of(const std::vector<std::uint32_t>& types)
    {
        std::byte* bits = _arena.allocate(32);
        std::memset(bits + 24, 0xFF, 8);
        for (const std::uint32_t type : types) {
            // A larger code has no bit here: it would fall among the 0xFF bytes or, from 256 on,
            // outside the buffer.
            if (type < 192) {
                bits[type / 8] |= std::byte{ static_cast<unsigned char>(1u << (type % 8)) };
            }
        }
        return bits;
    }

    // The chain is written into the items themselves, so putting an item into a second container
    // can change the first one's chain too. The last item's link is left as it is, which is null
    // for a fresh item.
    const Game::ExtraDataContainer* GameRecordBuilder::make_container(
        const std::vector<const Game::ExtraDataItem*>& items, const std::byte* presence)
    {
        // Written as i + 1 < size because size - 1 would wrap to a huge number for an empty list.
        for (std::size_t i = 0; i + 1 < items.size(); ++i) {
            put(reinterpret_cast<std::byte*>(const_cast<Game::ExtraDataItem*>(items[i])), 8, items[i + 1]);
        }
        std::byte* record = _arena.allocate(32);  // the lock at +16 has room
        put(record, 0, items.empty() ? nullptr : items.front());
        put(record, 8, presence);
        return reinterpret_cast<const Game::ExtraDataContainer*>(record);
    }

    // Reads each type code straight from the item's record, so the items must be non-null and made
    // by item() or alias_links().
    const Game::ExtraDataContainer* GameRecordBuilder::container(const std::vector<const Game::ExtraDataItem*>& items)
    {
        std::vector<std::uint32_t> types;
        for (const auto* item : items) {
            types.push_back(item_type_code(item));
        }
        return container(items, types);
    }

    // The bits need not agree with the chain: a type can be marked without an item, or an item
    // chained without its mark.
    const Game::ExtraDataContainer* GameRecordBuilder::container(const std::vector<const Game::ExtraDataItem*>& items,
                                                                 const std::vector<std::uint32_t>& presentTypes)
    {
        return make_container(items, presence_of(presentTypes));
    }

    const Game::ExtraDataContainer* GameRecordBuilder::container_without_presence(
        const std::vector<const Game::ExtraDataItem*>& items)
    {
        return make_container(items, nullptr);
    }

    // Each node is 16 bytes, with the container at +0 and the next node at +8; the entry holds the
    // head's address at +8.
    Game::InventoryEntry* GameRecordBuilder::entry(const std::vector<const Game::ExtraDataContainer*>& containers)
    {
        std::byte* head = _arena.allocate(16);
        std::byte* node = head;
        for (std::size_t i = 0; i < containers.size(); ++i) {
            put(node, 0, containers[i]);
            // A further node is made only while a container remains for it, so the list does not
            // end in an empty node.
            if (i + 1 < containers.size()) {
                std::byte* next = _arena.allocate(16);
                put(node, 8, next);
                node = next;
            }
        }
        std::byte* record = _arena.allocate(16);
        put(record, 8, head);
        return reinterpret_cast<Game::InventoryEntry*>(record);
    }

    // Here the list pointer at +8 is itself null, whereas entry() with no containers points to an
    // empty head.
    Game::InventoryEntry* GameRecordBuilder::entry_without_list()
    {
        return reinterpret_cast<Game::InventoryEntry*>(_arena.allocate(16));
    }

    namespace standin_lock
    {
        namespace
        {
            // Protects the log, the count and the depths. It is held only during each call, so
            // take() records a hold but does not keep a second thread from taking the same game
            // lock.
            std::mutex guard;
            std::vector<Event> log;
            std::size_t unbalanced = 0;
            // How deeply each thread holds each lock. Kept here rather than in
            // a thread_local map: under this toolchain's emulated thread-local
            // storage, a thread-local object's destructor at thread exit was
            // seen to run on freed memory.
            std::map<std::pair<std::thread::id, const void*>, int> depth;

            // A pair not seen before starts at depth 0. The caller must already hold guard.
            int& depth_of(const void* lock)
            {
                return depth[{ std::this_thread::get_id(), lock }];
            }
        }

        void BRWK_GAME_CALL take(Game::GameLock* lock)
        {
            const std::lock_guard hold{ guard };
            ++depth_of(lock);
            log.push_back({ Kind::take, lock, std::this_thread::get_id() });
        }

        // A release without a matching take on the same thread leaves the depth at 0; a negative
        // depth would cancel out a later take. It is logged like any other release.
        void BRWK_GAME_CALL release(Game::GameLock* lock)
        {
            const std::lock_guard hold{ guard };
            if (int& held = depth_of(lock); held == 0) {
                ++unbalanced;
            } else {
                --held;
            }
            log.push_back({ Kind::release, lock, std::this_thread::get_id() });
        }

        // The depths go too, so a lock taken before this call and released after it counts as
        // unbalanced.
        void clear()
        {
            const std::lock_guard hold{ guard };
            log.clear();
            depth.clear();
            unbalanced = 0;
        }

        // The copy is made under the mutex, so a caller can walk it while other threads go on
        // logging.
        std::vector<Event> events()
        {
            const std::lock_guard hold{ guard };
            return log;
        }

        std::size_t unbalanced_releases()
        {
            const std::lock_guard hold{ guard };
            return unbalanced;
        }

        // Adds up the depths of the calling thread: one lock held once and another held twice give
        // 3.
        int held_by_this_thread()
        {
            const std::lock_guard hold{ guard };
            int levels = 0;
            for (const auto& [key, held] : depth) {
                if (key.first == std::this_thread::get_id()) {
                    levels += held;
                }
            }
            return levels;
        }
    }

    namespace standin_notification
    {
        namespace
        {
            std::mutex guard;
            std::vector<Shown> log;
            std::string failing;
        }

        // The check comes before the logging, so a text that fails is not in shown(). The guard is
        // released as the exception leaves, and later calls can proceed.
        void BRWK_GAME_CALL show(const char* text, std::uintptr_t value, std::uint64_t flag)
        {
            const std::lock_guard hold{ guard };
            // Every text starts with the empty string, so without the first test an unset prefix
            // would make all calls fail.
            if (!failing.empty() && std::string_view{ text }.starts_with(failing)) {
                throw std::bad_alloc{};
            }
            log.push_back({ text, value, flag });
        }

        void fail_on(std::string prefix)
        {
            const std::lock_guard hold{ guard };
            failing = std::move(prefix);
        }

        void clear()
        {
            const std::lock_guard hold{ guard };
            log.clear();
            failing.clear();
        }

        std::vector<Shown> shown()
        {
            const std::lock_guard hold{ guard };
            return log;
        }
    }

    // The ID list carries the address of this variable, not its value, so a reader going through
    // it sees whatever table is set at that moment.
    const Game::GameSettingTable* standin_setting_table_variable = nullptr;

    namespace
    {
        constexpr std::size_t MapOffset = 280;
        // Not reset between tables or tests, so a test has to compare lookups() before and after.
        std::atomic<std::size_t> bucket_index_calls{ 0 };

        // Lowers each character before mixing it in, so keys that map_key_equal accepts as equal
        // get the same hash. If the two disagreed on letter case, a lookup could search the wrong
        // bucket.
        std::uint32_t case_blind_hash(const char* key)
        {
            std::uint32_t hash = 2166136261u;
            for (; *key; ++key) {
                hash = (hash ^ static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(*key)))) * 16777619u;
            }
            return hash;
        }

        // add() reduces the same hash by the same count, so a search starts in the bucket where
        // the name was put. The count must not be zero.
        std::uint32_t BRWK_GAME_CALL map_bucket_index(const Game::GameStringMap* map, const char* key)
        {
            ++bucket_index_calls;
            return case_blind_hash(key) % get<std::uint32_t>(map, 8);
        }

        // The loop ends with the shorter key. The final comparison then tells equal keys, both at
        // their terminator, from a mere prefix: "abc" against "abcd" gives 0.
        std::uint8_t BRWK_GAME_CALL map_key_equal(const Game::GameStringMap*, const char* key, const char* nodeKey)
        {
            for (; *key && *nodeKey; ++key, ++nodeKey) {
                if (std::tolower(static_cast<unsigned char>(*key)) != std::tolower(static_cast<unsigned char>(*nodeKey))) {
                    return 0;
                }
            }
            return *key == *nodeKey ? 1 : 0;
        }

        const std::uintptr_t map_vtable[3] = { 0, address_of(&map_bucket_index), address_of(&map_key_equal) };

        const char* copy_text(ByteArena& arena, const char* text)
        {
            auto* copy = reinterpret_cast<char*>(arena.allocate(std::strlen(text) + 1));
            std::strcpy(copy, text);
            return copy;
        }
    }

    // The map lies inside the table at MapOffset and takes 24 bytes: function table, bucket count,
    // bucket array. The zeroed array makes every bucket an empty chain. _arena is declared first
    // and so is ready for both allocations.
    GameSettingTableStandIn::GameSettingTableStandIn(std::uint32_t bucketCount) :
        _bucketCount(bucketCount),
        _table(_arena.allocate(MapOffset + 24)),
        _buckets(reinterpret_cast<std::byte**>(_arena.allocate(8 * bucketCount)))
    {
        put(_table, MapOffset + 0, &map_vtable[0]);
        put(_table, MapOffset + 8, bucketCount);
        put(_table, MapOffset + 16, _buckets);
    }

    // The new node goes to the front of its bucket's chain, with the next node at +0, the name at
    // +8 and the record at +16. A name added twice keeps both nodes, the newer one first. Name and
    // text are copied, so the caller's buffers need not last.
    const Game::GameSettingRecord* GameSettingTableStandIn::add(const char* name, const char* text)
    {
        std::byte* record = _arena.allocate(16);
        put(record, 8, text ? copy_text(_arena, text) : nullptr);

        const std::uint32_t bucket = case_blind_hash(name) % _bucketCount;
        std::byte* node = _arena.allocate(24);
        put(node, 0, _buckets[bucket]);
        put(node, 8, copy_text(_arena, name));
        put(node, 16, record);
        _buckets[bucket] = node;
        return reinterpret_cast<const Game::GameSettingRecord*>(record);
    }

    const Game::GameSettingTable* GameSettingTableStandIn::table() const
    {
        return reinterpret_cast<const Game::GameSettingTable*>(_table);
    }

    std::size_t GameSettingTableStandIn::lookups()
    {
        return bucket_index_calls.load();
    }

    // The pairs hold absolute addresses, the form that GameStandIn's constructor takes and turns
    // into offsets.
    std::vector<IdAddress> warning_interface_standins()
    {
        return {
            { Game::ID::LockFunction.id(), address_of(&standin_lock::take) },
            { Game::ID::UnlockFunction.id(), address_of(&standin_lock::release) },
            { Game::ID::NotificationFunction.id(), address_of(&standin_notification::show) },
            { Game::ID::GameSettingTablePointer.id(), reinterpret_cast<std::uintptr_t>(&standin_setting_table_variable) },
        };
    }
}
