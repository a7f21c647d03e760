/*
 * Plays the host for a plugin under test by filling function tables with static functions that log
 * each call and give predictable answers. The tables hold bare function pointers with no object
 * argument, so these functions find their state through `current`, which the constructor sets and
 * the destructor clears. A query goes through record(), which answers from the flags and versions
 * that offer() and withhold() set. Pool requests are carved in sequence from one block reserved
 * below the program's image.
 */
#include "support/HostStandIn.h"

#include <stdexcept>

#include <fmt/format.h>
#include <windows.h>

namespace test
{
    namespace
    {
        // The callbacks dereference this without a check, so the tables may be called only while a
        // HostStandIn lives.
        HostStandIn* current = nullptr;

        // A pool below the running program's image, so that its code can
        // reach it with a 32-bit displacement.
        std::byte* allocate_pool_near_image()
        {
            const auto base = reinterpret_cast<std::uintptr_t>(::GetModuleHandleW(nullptr));
            // Steps by 64 KB, the granularity at which Windows places reservations, from 16 MB to
            // just under 1 GB below the image. With the image at 0x140000000 the first try is
            // 0x13F000000, the next 0x13EFF0000.
            for (std::uintptr_t offset = 0x1000000; offset < 0x40000000; offset += 0x10000) {
                if (void* pool = ::VirtualAlloc(reinterpret_cast<void*>(base - offset), HostStandIn::PoolSize,
                                                MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE)) {
                    return static_cast<std::byte*>(pool);
                }
            }
            throw std::runtime_error("no room for the branch pool near the program");
        }
    }

    HostStandIn::HostStandIn()
    {
        if (current != nullptr) {
            throw std::logic_error("one host stand-in at a time");
        }
        current = this;
        _load.QueryInterface = &Query;
        _load.GetPluginHandle = &PluginHandle;
        _load.GetThirdValue = &Third;
        _five.Lookup = &Lookup;
        _six.First = &Six<8>;
        _six.Second = &Six<16>;
        _six.Third = &Six<24>;
        _branchPool.AllocateFromBranchPool = &AllocateFromPool;
        for (std::uint32_t id = 1; id <= 7; ++id) {
            offer(id, SKSE::KnownInterfaceVersion[id]);
        }
        _pool = allocate_pool_near_image();
    }

    HostStandIn::~HostStandIn()
    {
        ::VirtualFree(_pool, 0, MEM_RELEASE);
        current = nullptr;
    }

    HostStandIn& HostStandIn::offer(std::uint32_t id, std::uint32_t version)
    {
        // at() throws std::out_of_range for an ID of 8 or more, before a version is written.
        // Offering a withheld ID brings it back.
        _offered.at(id) = true;
        switch (id) {
        case 5: _five.version = version; break;
        case 6: _six.version = version; break;
        case 7: _branchPool.version = version; break;
        default: _plain.at(id).version = version; break;
        }
        return *this;
    }

    HostStandIn& HostStandIn::withhold(std::uint32_t id)
    {
        // The version stays in the record; only the answer to a query changes.
        _offered.at(id) = false;
        return *this;
    }

    HostStandIn& HostStandIn::withhold_all()
    {
        _offered.fill(false);
        return *this;
    }

    HostStandIn& HostStandIn::refuse_pool()
    {
        _poolRefuses = true;
        return *this;
    }

    const void* HostStandIn::record(std::uint32_t id) const noexcept
    {
        // Checked by hand because at() would throw, and a throw out of a noexcept function ends
        // the program. Past this test and the cases 5 to 7, the index into _plain is at most 4.
        if (id >= _offered.size() || !_offered[id]) {
            return nullptr;
        }
        switch (id) {
        case 5: return &_five;
        case 6: return &_six;
        case 7: return &_branchPool;
        default: return &_plain[id];
        }
    }

    void* HostStandIn::lookup_result(std::uint32_t index) noexcept
    {
        // A made-up address to compare, not to dereference: index 3 gives 0x5003.
        return reinterpret_cast<void*>(std::uintptr_t{ 0x5000 } + index);
    }

    void* HostStandIn::six_result(std::uint32_t offset) noexcept
    {
        return reinterpret_cast<void*>(std::uintptr_t{ 0x6000 } + offset);
    }

    void* HostStandIn::Query(std::uint32_t id)
    {
        // Logged before the answer is found, so queries for withheld interfaces show up too.
        current->_calls.push_back(fmt::format("query {}", id));
        return const_cast<void*>(current->record(id));
    }

    SKSE::PluginHandle HostStandIn::PluginHandle()
    {
        current->_calls.emplace_back("handle");
        return Handle;
    }

    std::uint32_t HostStandIn::Third()
    {
        current->_calls.emplace_back("third");
        return ThirdValue;
    }

    void* HostStandIn::Lookup(std::uint32_t index)
    {
        current->_calls.push_back(fmt::format("lookup {}", index));
        return lookup_result(index);
    }

    // The function receives no argument that tells which slot was called, so each offset gets an
    // instantiation of its own.
    template <std::uint32_t Offset>
    void* HostStandIn::Six()
    {
        current->_calls.push_back(fmt::format("six {}", Offset));
        return six_result(Offset);
    }

    void* HostStandIn::AllocateFromPool(SKSE::PluginHandle handle, std::size_t size)
    {
        current->_calls.push_back(fmt::format("branch_pool {} {}", handle, size));
        // Subtracting from PoolSize cannot wrap, as _poolUsed never exceeds it, whereas adding a
        // huge size to _poolUsed could. With 0x40 bytes used, a request for 0xFFC0 just fits and
        // 0xFFC1 gets null.
        if (current->_poolRefuses || size > PoolSize - current->_poolUsed) {
            return nullptr;
        }
        std::byte* block = current->_pool + current->_poolUsed;
        current->_poolUsed += size;
        return block;
    }
}
