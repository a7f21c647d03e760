/*
 * Reaches the game's own functions and virtual operations to read extra data and setting texts and
 * to show a notification. The function addresses come from one shared table that the first use
 * fills, while virtual operations are taken from each object's own table. An extra-data search
 * takes the container's lock, tests the presence bit and only then walks the item list. A
 * setting's text is reached in steps: the table, the record found by name in its hash map, then
 * the text.
 */
#include "GameRecords.h"

namespace Game
{
    namespace
    {
        // The game's virtual operation `slot` of an object whose first field
        // is its virtual table.
        template <class Function>
        Function* virtual_slot(const std::uintptr_t* vtable, std::size_t slot) noexcept
        {
            // The slot counts 8-byte entries, so slot 2 lies 16 bytes into the table. Function
            // must carry the game's calling convention, as nothing here checks it.
            return reinterpret_cast<Function*>(vtable[slot]);
        }
    }

    const WarningInterface& ResolveWarningInterface()
    {
        // The order must follow the struct's fields: lock and unlock share one type, so swapping
        // them would still compile.
        static const WarningInterface resolved{
            REL::ResolvedAddress{ ID::LockFunction }.get<LockFunctionType>(),
            REL::ResolvedAddress{ ID::UnlockFunction }.get<LockFunctionType>(),
            REL::ResolvedAddress{ ID::NotificationFunction }.get<NotificationFunctionType>(),
            REL::ResolvedAddress{ ID::GameSettingTablePointer }.get<const GameSettingTable* const>(),
        };
        return resolved;
    }

    GameLockGuard::GameLockGuard(GameLock* lock) : _lock(lock)
    {
        ResolveWarningInterface().lock(_lock);
    }

    GameLockGuard::~GameLockGuard()
    {
        ResolveWarningInterface().unlock(_lock);
    }

    std::uint32_t ExtraDataItem::type_code() const
    {
        return virtual_slot<TypeCodeFunctionType>(vtable, 1)(this);
    }

    std::uint32_t GameStringMap::bucket_index(const char* key) const
    {
        return virtual_slot<BucketIndexFunctionType>(vtable, 1)(this, key);
    }

    bool GameStringMap::key_matches(const char* key, const char* nodeKey) const
    {
        return virtual_slot<KeyEqualFunctionType>(vtable, 2)(this, key, nodeKey) != 0;
    }

    const GameSettingRecord* GameStringMap::find(const char* key) const
    {
        const std::uint32_t index = bucket_index(key);
        // The game keeps the index below the bucket count; a map that broke
        // that promise must not send us past the array.
        if (buckets == nullptr || index >= bucketCount) {
            return nullptr;
        }
        // Different keys can share a bucket, so each node's key is compared until the first match.
        // A matching node with a null value looks like a missing key.
        for (const GameStringMapNode* node = buckets[index]; node; node = node->next) {
            if (key_matches(key, node->key)) {
                return node->value;
            }
        }
        return nullptr;
    }

    bool HasExtraDataType(const ExtraDataContainer* container, std::uint32_t type)
    {
        const GameLockGuard hold{ container->lock() };
        // The result is computed before the guard releases the lock. Type 136, for example, tests
        // bit 0 of byte 17.
        return details::presence_bit(container->presence, type);
    }

    namespace details
    {
        const ExtraDataItem* find_extra_data_held(const ExtraDataContainer* container, std::uint32_t type)
        {
            // A clear bit, a null presence array or a type of 192 and above ends the search before
            // any item's virtual operation is called.
            if (!HasExtraDataType(container, type)) {
                return nullptr;
            }
            for (const ExtraDataItem* item = container->first; item; item = item->next) {
                if (item->type_code() == type) {
                    return item;
                }
            }
            return nullptr;
        }
    }

    const ExtraDataItem* FindExtraData(const ExtraDataContainer* container, std::uint32_t type)
    {
        // The lock is released before the caller gets the pointer, so code that reads the item's
        // contents should do it inside ReadExtraData.
        return ReadExtraData(container, type, [](const ExtraDataItem* item) { return item; });
    }

    const GameSettingTable* GetGameSettingTable()
    {
        // The ID names a game variable that holds the table's address; the
        // game fills it in later than the plugin starts, so it is read anew.
        return *ResolveWarningInterface().settingTable;
    }

    const GameSettingRecord* FindGameSetting(const GameSettingTable* table, const char* name)
    {
        return table->settings.find(name);
    }

    const char* GetSettingText(const GameSettingRecord* setting)
    {
        // The setting itself must not be null, so a failed FindGameSetting has to be handled
        // first.
        return setting->textValue ? setting->textValue : "";
    }

    void ShowNotification(const char* text, std::uintptr_t value, std::uint8_t flag)
    {
        ResolveWarningInterface().notify(text, value, std::uint64_t{ flag });
    }
}
