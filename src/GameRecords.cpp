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
            return reinterpret_cast<Function*>(vtable[slot]);
        }

        // Resolved at every call: nothing on the warning path keeps an address.
        void call_lock_function(REL::AddressID id, GameLock* lock)
        {
            REL::ResolvedAddress{ id }.get<LockFunctionType>()(lock);
        }
    }

    GameLockGuard::GameLockGuard(GameLock* lock) : _lock(lock)
    {
        call_lock_function(ID::LockFunction, _lock);
    }

    GameLockGuard::~GameLockGuard()
    {
        call_lock_function(ID::UnlockFunction, _lock);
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
        return details::presence_bit(container->presence, type);
    }

    const ExtraDataItem* FindExtraData(const ExtraDataContainer* container, std::uint32_t type)
    {
        const GameLockGuard hold{ container->lock() };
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

    const GameSettingTable* GetGameSettingTable()
    {
        // The ID names a game variable that holds the table's address.
        const auto* variable = reinterpret_cast<const GameSettingTable* const*>(ID::GameSettingTablePointer.address());
        return *variable;
    }

    const GameSettingRecord* FindGameSetting(const GameSettingTable* table, const char* name)
    {
        return table->settings.find(name);
    }

    const char* GetSettingText(const GameSettingRecord* setting)
    {
        return setting->textValue ? setting->textValue : "";
    }

    void ShowNotification(const char* text, std::uintptr_t value, std::uint8_t flag)
    {
        auto* notify = reinterpret_cast<NotificationFunctionType*>(ID::NotificationFunction.address());
        notify(text, value, std::uint64_t{ flag });
    }
}
