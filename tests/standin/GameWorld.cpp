/*
 * Builds a small in-memory game world out of raw records at fixed byte offsets, and supplies the
 * functions that game code calls on it: notifications, a recursive lock, and the steps around
 * dropping or storing an item. BuildWorld() fills one shared World with settings and carried
 * items, whose records live in its arena until the program ends. GameAddresses() then pairs
 * numeric IDs with the functions and with the settings pointer. Notifications and lock counts are
 * gathered under one mutex, so tests can read afterwards what happened.
 */
#include "GameWorld.h"

#include <array>
#include <atomic>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

// The pointer the drop and store functions load their text from.
const char* StandIn_WarningText = nullptr;

namespace standin
{
    namespace
    {
        // ---- records, at the runtime's byte offsets ----------------------

        struct ListNode
        {
            void* item;                // +0 extra-data container
            ListNode* next;            // +8
        };

        struct InventoryEntry
        {
            void* object;              // +0 the item's base form (not read by the plugin)
            ListNode* extraLists;      // +8
            std::int32_t count;        // +16
        };
        static_assert(offsetof(InventoryEntry, extraLists) == 8);

        // A recursive spin lock. Owner 0 means free, which works because CurrentThread() hands out
        // numbers from 1. Depth is a plain integer since only the owning thread reads or changes
        // it.
        struct GameLock
        {
            std::atomic<std::uint32_t> owner{ 0 };
            std::uint32_t depth{ 0 };
        };

        struct ExtraItem
        {
            const void* const* vtable;  // +0
            ExtraItem* next;            // +8
        };

        // An extra is described twice here: by its place in the chain from `first` and by a bit in
        // `presence`. The 24 bytes give 192 bits, so types 0 to 191 can be marked.
        struct ExtraContainer
        {
            ExtraItem* first;           // +0
            std::uint8_t* presence;     // +8, 24 bytes
            GameLock lock;              // +16
        };
        static_assert(offsetof(ExtraContainer, lock) == 16);

        struct QuestAlias
        {
            std::uint8_t unread[28];
            std::uint32_t flags;        // +28, bit 2: quest object
        };
        static_assert(offsetof(QuestAlias, flags) == 28);

        struct Quest
        {
            std::uint8_t unread0[20];
            std::uint32_t formID;       // +20
            std::uint8_t unread24[24];
            const char* fullName;       // +48, pooled string
            std::uint8_t unread56[504];
            const char* editorID;       // +560
            std::uint16_t editorIDLength;  // +568, 0xFFFF: count to the NUL
        };
        static_assert(offsetof(Quest, formID) == 20);
        static_assert(offsetof(Quest, fullName) == 48);
        static_assert(offsetof(Quest, editorID) == 560);
        static_assert(offsetof(Quest, editorIDLength) == 568);

        struct AliasLink
        {
            Quest* quest;               // +0
            QuestAlias* alias;          // +8
        };

        // The header has to stay first: the chain holds ExtraItem pointers, and code that finds
        // the alias-link type casts such a pointer back to this record.
        struct AliasLinkExtra
        {
            ExtraItem header;           // +0
            AliasLink** links;          // +16
            std::uint64_t capacity;     // +24
            std::uint32_t count;        // +32
        };
        static_assert(offsetof(AliasLinkExtra, links) == 16);
        static_assert(offsetof(AliasLinkExtra, count) == 32);

        struct SettingRecord
        {
            const void* vtable;         // +0
            const char* text;           // +8
        };

        struct StringMapNode
        {
            StringMapNode* next;        // +0
            const char* key;            // +8
            SettingRecord* value;       // +16
        };

        // Buckets are singly linked chains. The vtable's slot 1 picks the bucket for a name and
        // slot 2 compares a name with a node's key, so a lookup needs both.
        struct StringMap
        {
            const void* const* vtable;  // +0
            std::uint32_t bucketCount;  // +8
            StringMapNode** buckets;    // +16
        };
        static_assert(offsetof(StringMap, buckets) == 16);

        struct SettingTable
        {
            std::uint8_t unread[280];
            StringMap byName;           // +280
        };
        static_assert(offsetof(SettingTable, byName) == 280);

        // ---- virtual operations ------------------------------------------

        template <std::uint32_t Type>
        std::uint32_t ExtraTypeOf(const ExtraItem*) { return Type; }

        // Fills slot 0 of the vtables, so that a call through the wrong slot leaves a line in the
        // output.
        void Unused() { std::fputs("game: an unused virtual slot was called\n", stdout); }

        // 136 is 0x88, while the look-alike reports 0x188, or 392. Code that compares just the low
        // byte would take one for the other.
        constexpr std::uint32_t AliasLinkType = 136;
        const void* const AliasLinkVtable[] = { reinterpret_cast<const void*>(&Unused),
                                                reinterpret_cast<const void*>(&ExtraTypeOf<AliasLinkType>) };
        // Differs from the alias-link type only above the low byte.
        const void* const LookalikeVtable[] = { reinterpret_cast<const void*>(&Unused),
                                                reinterpret_cast<const void*>(&ExtraTypeOf<0x100 + AliasLinkType>) };
        const void* const CountVtable[] = { reinterpret_cast<const void*>(&Unused),
                                            reinterpret_cast<const void*>(&ExtraTypeOf<0x24>) };

        // The game compares setting names without regard to case.
        std::uint32_t NameHash(const char* name)
        {
            // Letters are lowered before hashing so that names SameName() treats as equal land in
            // the same bucket. For "ab" the hash is 97 * 31 + 98 = 3105, which with 4 buckets
            // means bucket 1. Long names simply wrap around in 32 bits.
            std::uint32_t hash = 0;
            for (; *name; ++name) {
                hash = hash * 31 + static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(*name)));
            }
            return hash;
        }

        std::uint32_t BucketOf(const StringMap* map, const char* name) { return NameHash(name) % map->bucketCount; }

        bool SameName(const StringMap*, const char* name, const char* nodeKey)
        {
            for (; *name && *nodeKey; ++name, ++nodeKey) {
                if (std::tolower(static_cast<unsigned char>(*name)) != std::tolower(static_cast<unsigned char>(*nodeKey))) {
                    return false;
                }
            }
            // The loop also stops when one name runs out, so this is true only if both ended
            // together: "ab" against "abc" compares NUL with 'c' and fails.
            return *name == *nodeKey;
        }

        // The slot order is part of the layout: callers reach these by index, so BucketOf must
        // stay at 1 and SameName at 2.
        const void* const StringMapVtable[] = { reinterpret_cast<const void*>(&Unused),
                                                reinterpret_cast<const void*>(&BucketOf),
                                                reinterpret_cast<const void*>(&SameName) };

        // ---- the world ---------------------------------------------------

        template <class T>
        T* Make(std::deque<std::unique_ptr<std::byte[]>>& arena)
        {
            // The arena owns plain bytes, so a T's destructor never runs; use it only for types
            // that need none. Growing the deque moves no block, which keeps earlier pointers
            // between records valid.
            arena.emplace_back(new std::byte[sizeof(T)]{});
            return new (arena.back().get()) T{};
        }

        struct World
        {
            std::deque<std::unique_ptr<std::byte[]>> arena;
            std::vector<CarriedItem> items;
            // Game threads notify and lock at the same time (the soak test):
            // the records of both are kept under this.
            std::mutex bookkeeping;
            std::vector<Notification> notifications;
            LockStatistics locks;
            SettingTable* settings{ nullptr };
            // GameAddresses() gives out the address of this variable, not of the table, so a
            // reader has to follow one more pointer. It is null until BuildSettings() has run.
            SettingTable* settingsPointer{ nullptr };  // the variable behind ID 400782
            // The setting record and StandIn_WarningText both point into this string's buffer, so
            // it must not change once the settings are built.
            std::string dropWarning{ "You cannot drop quest items." };

            // A pooled string: the 24-byte header lies before the first
            // character; its word at +16 holds the length in the low 24 bits.
            const char* Pooled(std::string_view text, std::uint32_t lengthWord)
            {
                // The extra byte stays zero and ends the string: "Main Quest" takes 24 + 10 + 1 =
                // 35 bytes. The length word is given separately from the text, so a caller can set
                // the flag bits above the length. The returned pointer is to the text, not to the
                // start of the block.
                arena.emplace_back(new std::byte[24 + text.size() + 1]{});
                std::byte* block = arena.back().get();
                std::memcpy(block + 16, &lengthWord, 4);
                std::memcpy(block + 24, text.data(), text.size());
                return reinterpret_cast<const char*>(block + 24);
            }

            Quest* NewQuest(std::uint32_t formID, const char* fullName, const char* editorID, std::uint16_t length)
            {
                auto* quest = Make<Quest>(arena);
                quest->formID = formID;
                quest->fullName = fullName;
                quest->editorID = editorID;
                quest->editorIDLength = length;
                return quest;
            }

            QuestAlias* NewAlias(std::uint32_t flags)
            {
                auto* alias = Make<QuestAlias>(arena);
                alias->flags = flags;
                return alias;
            }

            // The chain and the presence bits come from separate lists and are not checked against
            // each other, which lets a test item have them disagree. Each item can be in one chain
            // only, because linking it overwrites its `next`.
            ExtraContainer* NewContainer(std::initializer_list<ExtraItem*> chain, std::initializer_list<std::uint32_t> present)
            {
                auto* container = Make<ExtraContainer>(arena);
                container->presence = reinterpret_cast<std::uint8_t*>(Make<std::array<std::uint8_t, 24>>(arena));
                for (std::uint32_t type : present) {
                    // Type 136 sets bit 0 of byte 17, and 0x24 (36) sets bit 4 of byte 4. A type
                    // of 192 or more would write past the array.
                    container->presence[type / 8] |= static_cast<std::uint8_t>(1u << (type % 8));
                }
                // `tail` points at the pointer to fill next, first the container's own and then
                // each item's `next`, so the order is kept and an empty list needs no special
                // case.
                ExtraItem** tail = &container->first;
                for (ExtraItem* item : chain) {
                    *tail = item;
                    tail = &item->next;
                }
                return container;
            }

            ExtraItem* NewItem(const void* const* vtable)
            {
                auto* item = Make<ExtraItem>(arena);
                item->vtable = vtable;
                return item;
            }

            ExtraItem* NewAliasLinks(std::initializer_list<AliasLink> links)
            {
                auto* extra = Make<AliasLinkExtra>(arena);
                extra->header.vtable = AliasLinkVtable;
                // The array has room for eight pointers, so at most eight links may be passed.
                // Slots past `count` stay null.
                auto** array = static_cast<AliasLink**>(static_cast<void*>(Make<std::array<AliasLink*, 8>>(arena)));
                for (const AliasLink& link : links) {
                    // Each link is copied into the arena because the initializer list's own
                    // storage is gone after the call.
                    auto* copy = Make<AliasLink>(arena);
                    *copy = link;
                    array[extra->count++] = copy;
                }
                extra->links = array;
                extra->capacity = 8;
                return &extra->header;
            }

            void* NewEntry(std::initializer_list<void*> containers)
            {
                auto* entry = Make<InventoryEntry>(arena);
                entry->count = 1;
                // An item without containers gets a null list pointer, which differs from a list
                // whose node holds a null container; readers have to cope with both.
                if (containers.size() == 0) {
                    return entry;
                }
                ListNode* head = Make<ListNode>(arena);  // the head node sits in the list itself
                entry->extraLists = head;
                ListNode* node = nullptr;
                for (void* container : containers) {
                    // The first container goes into the head node and later ones into newly linked
                    // nodes, so no empty node is left at either end.
                    node = node ? (node->next = Make<ListNode>(arena)) : head;
                    node->item = container;
                }
                return entry;
            }

            void BuildSettings()
            {
                settings = Make<SettingTable>(arena);
                StringMap& map = settings->byName;
                map.vtable = StringMapVtable;
                map.bucketCount = 4;
                map.buckets = static_cast<StringMapNode**>(static_cast<void*>(Make<std::array<StringMapNode*, 4>>(arena)));
                const std::pair<const char*, const char*> values[] = {
                    { "sDropQuestItemWarning", dropWarning.c_str() },
                    { "sCantDropQuestItem", "This item cannot be dropped." },
                    { "sDropQuestItemWarningShort", "Quest item." },
                    { "iMaxAllowedDrop", nullptr },
                    { "sQuestItemStored", "You cannot store quest items." },
                };
                // Later names go to the front of their bucket, so the warning
                // sits behind whichever of the others share its bucket.
                for (const auto& [name, text] : values) {
                    auto* record = Make<SettingRecord>(arena);
                    record->text = text;
                    auto* node = Make<StringMapNode>(arena);
                    node->key = name;
                    node->value = record;
                    // The reference is to the bucket slot itself, so assigning to it below makes
                    // the new node the head of the chain.
                    StringMapNode*& bucket = map.buckets[NameHash(name) % map.bucketCount];
                    node->next = bucket;
                    bucket = node;
                }
                // Set last, after the buckets are filled, so the exposed pointer never leads to a
                // half-built table.
                settingsPointer = settings;
                StandIn_WarningText = dropWarning.c_str();
            }

            // Creates four items that differ in how their quest links are stored. Going by
            // presence bits, chain and alias flags together, the amulet and the letter are held by
            // a quest, while the dagger and the coin are not.
            void BuildItems()
            {
                Quest* mainQuest = NewQuest(0x0003372B, Pooled("Main Quest", 10), "MQ101", 5);
                // No name: the header says empty even though its flag bits are set.
                Quest* storeQuest = NewQuest(0x0002C9A1, Pooled("", 0xAB000000), "DA05Store", 0xFFFF);
                Quest* favour = NewQuest(0x00051E00, Pooled("A Favour", 8), "Favor01", 7);
                // Bit 2 (value 4) marks a quest object: 0x4 | 0x1 is 5 and has it, 0x1 | 0x8 is 9
                // and does not. The other bits are set so that testing for any nonzero flag gives
                // the wrong answer.
                QuestAlias* holding = NewAlias(0x4 | 0x1);
                QuestAlias* notHolding = NewAlias(0x1 | 0x8);

                // The amulet: its first container links a quest that does not
                // hold it; the second has a look-alike item ahead of the link
                // extra, whose first link has no alias.
                ExtraContainer* first = NewContainer({ NewItem(CountVtable), NewAliasLinks({ { favour, notHolding } }) },
                                                     { 0x24, AliasLinkType });
                ExtraContainer* second = NewContainer(
                    { NewItem(LookalikeVtable), NewAliasLinks({ { favour, nullptr }, { mainQuest, holding } }) },
                    { 0x10, AliasLinkType });
                // The null in the middle means a walk must step over an empty node to reach
                // `second`, where the link that counts is found.
                items.push_back({ "quest", "Amulet of Kings", NewEntry({ first, nullptr, second }) });

                // This quest has an empty full name and an editor ID length of 0xFFFF, so its ID
                // has to be measured up to the NUL.
                ExtraContainer* letter = NewContainer({ NewAliasLinks({ { storeQuest, holding } }) }, { AliasLinkType });
                items.push_back({ "letter", "Sealed Letter", NewEntry({ letter }) });

                // An alias-link extra present in the chain but not marked in
                // the presence bits: the game does not count it as there.
                ExtraContainer* dagger = NewContainer({ NewItem(CountVtable), NewAliasLinks({ { mainQuest, holding } }) }, { 0x24 });
                items.push_back({ "ordinary", "Iron Dagger", NewEntry({ dagger }) });
                items.push_back({ "bare", "Loose Coin", NewEntry({}) });
            }
        };

        World& TheWorld()
        {
            // Built on first use, so functions called early from other code still find a
            // constructed World.
            static World world;
            return world;
        }

        std::uint32_t CurrentThread()
        {
            // The shared counter is read once per thread and the result kept, so a thread has the
            // same nonzero number in each lock call.
            static std::atomic<std::uint32_t> next{ 1 };
            thread_local const std::uint32_t id = next++;
            return id;
        }
    }

    void BuildWorld()
    {
        World& world = TheWorld();
        // A non-null `settings` marks the world as built, so further calls change nothing. The
        // test takes no lock: finish the first call before starting threads that use the world.
        if (world.settings == nullptr) {
            world.BuildSettings();
            world.BuildItems();
        }
    }

    const std::vector<CarriedItem>& Items() { return TheWorld().items; }

    // The list of items does not change after BuildWorld(), so the returned pointer stays valid.
    // An unknown key gives null, as does any key before the world is built.
    const CarriedItem* FindItem(std::string_view key)
    {
        for (const CarriedItem& item : Items()) {
            if (item.key == key) {
                return &item;
            }
        }
        return nullptr;
    }

    // This is the live list, returned without the mutex. Read it when no other thread is
    // notifying, since an added entry can move the others.
    const std::vector<Notification>& Notifications() { return TheWorld().notifications; }

    void ClearNotifications()
    {
        const std::lock_guard hold{ TheWorld().bookkeeping };
        TheWorld().notifications.clear();
    }

    // Returns a copy made under the mutex, so the counts belong together even while other threads
    // go on locking.
    LockStatistics Locks()
    {
        const std::lock_guard hold{ TheWorld().bookkeeping };
        return TheWorld().locks;
    }

    std::string_view DropWarningText() { return TheWorld().dropWarning; }

    std::vector<GameAddress> GameAddresses()
    {
        World& world = TheWorld();
        // The settings entry is the address of a variable holding a pointer; the others are
        // addresses of functions.
        return {
            { 51857, reinterpret_cast<const void*>(&StandIn_DropItem) },
            { 51141, reinterpret_cast<const void*>(&StandIn_StoreItem) },
            { 52933, reinterpret_cast<const void*>(&StandIn_ShowNotification) },
            { 400782, &world.settingsPointer },
            { 68233, reinterpret_cast<const void*>(&StandIn_LockTake) },
            { 68239, reinterpret_cast<const void*>(&StandIn_LockRelease) },
        };
    }
}

using namespace standin;

extern "C" void StandIn_ShowNotification(const char* text, std::uintptr_t value, std::uint8_t flag)
{
    // The text is copied before the mutex is taken, so the caller's buffer is not needed later and
    // the lock is held briefly. A null text is recorded as "<null>".
    Notification shown{ text ? text : "<null>", value, flag };
    World& world = TheWorld();
    const std::lock_guard hold{ world.bookkeeping };
    world.notifications.push_back(std::move(shown));
}

extern "C" void StandIn_LockTake(void* lock)
{
    auto* gameLock = static_cast<GameLock*>(lock);
    const std::uint32_t self = CurrentThread();
    // A thread that already owns the lock skips the wait and only goes one level deeper; waiting
    // for itself would never end.
    if (gameLock->owner.load() != self) {
        std::uint32_t free = 0;
        while (!gameLock->owner.compare_exchange_weak(free, self)) {
            // A failed exchange stores the current owner in `free`. Without this reset, the next
            // try would match that owner and take the lock away from it.
            free = 0;
            std::this_thread::yield();
        }
    }
    const std::uint32_t depth = ++gameLock->depth;
    World& world = TheWorld();
    const std::lock_guard hold{ world.bookkeeping };
    LockStatistics& stats = world.locks;
    ++stats.takes;
    // Nested takes count too: one thread taking a lock twice adds 2 to `held` and reaches depth 2.
    ++stats.held;
    if (depth > stats.deepest) {
        stats.deepest = depth;
    }
}

extern "C" void StandIn_LockRelease(void* lock)
{
    auto* gameLock = static_cast<GameLock*>(lock);
    World& world = TheWorld();
    {
        const std::lock_guard hold{ world.bookkeeping };
        ++world.locks.releases;
        // A release by a thread that is not the owner, or at depth 0, is counted as unbalanced and
        // leaves both the lock and `held` as they were.
        if (gameLock->owner.load() != CurrentThread() || gameLock->depth == 0) {
            ++world.locks.unbalanced;
            return;
        }
        --world.locks.held;
    }
    // The lock is given up only at the outermost release. Depth must reach 0 before the owner is
    // cleared, because another thread may take the lock at once and start counting from there.
    if (--gameLock->depth == 0) {
        gameLock->owner.store(0);
    }
}

// The game's own work around the refusal; each call uses its caller's home
// area and scratch registers, as any call in the game would.
extern "C" void StandIn_BeforeDrop(void* entry)
{
    volatile char scratch[32];
    std::memset(const_cast<char*>(scratch), 0x5A, sizeof scratch);
    (void)entry;
}

extern "C" void StandIn_DropAllowed(void* entry)
{
    // The entry is matched by address, so one that is not among the built items prints nothing.
    for (const CarriedItem& item : Items()) {
        if (item.entry == entry) {
            std::printf("game: dropped \"%s\"\n", item.name.c_str());
        }
    }
}

extern "C" void StandIn_BeforeStore(void* entry)
{
    StandIn_BeforeDrop(entry);
}
