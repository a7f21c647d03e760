/*
 * Answers the program's VirtualQuery calls until one describes a large enough free region, then
 * makes the later ones fail. The constructor saves the address in the import slot and puts a
 * replacement there, which finds the one living object through g_query; the destructor puts the
 * saved address back.
 */
#include "support/FailingMemoryQuery.h"

#include <cstdlib>

#include <windows.h>

// The import slot that calls of VirtualQuery read its address from (MinGW
// names each slot after its function).
extern "C" {
    extern decltype(&::VirtualQuery) __imp_VirtualQuery;
}

namespace test
{
    namespace
    {
        FailingMemoryQuery* g_query = nullptr;
        decltype(&::VirtualQuery) g_virtualQuery = nullptr;

        void set_slot(decltype(&::VirtualQuery) value)
        {
            DWORD old = 0;
            if (!::VirtualProtect(&__imp_VirtualQuery, sizeof value, PAGE_READWRITE, &old)) {
                std::abort();
            }
            __imp_VirtualQuery = value;
            ::VirtualProtect(&__imp_VirtualQuery, sizeof value, old, &old);
        }
    }

    struct FailingMemoryQueryCalls
    {
        static SIZE_T WINAPI virtual_query(LPCVOID address, PMEMORY_BASIC_INFORMATION info, SIZE_T length)
        {
            if (g_query->_failing) {
                ++g_query->_failures;
                ::SetLastError(FailingMemoryQuery::FailureCode);
                return 0;
            }
            const SIZE_T written = g_virtualQuery(address, info, length);
            if (written != 0 && info->State == MEM_FREE) {
                const auto from = reinterpret_cast<std::uintptr_t>(address);
                const auto end = reinterpret_cast<std::uintptr_t>(info->BaseAddress) + info->RegionSize;
                // The room counts from the queried address, not from the region's base: with
                // freeBytes 0x10000, a query 0x8000 below the region's end does not start the
                // failures. The answer that does start them is still delivered whole.
                if (end - from >= g_query->_freeBytes) {
                    g_query->_failing = true;
                    g_query->_free = { reinterpret_cast<std::uintptr_t>(info->BaseAddress), end };
                }
            }
            return written;
        }
    };

    FailingMemoryQuery::FailingMemoryQuery(std::size_t freeBytes) : _freeBytes(freeBytes)
    {
        if (g_query != nullptr) {
            std::abort();
        }
        // Both globals are set before the slot changes, because the replacement reads them on its
        // first call.
        g_query = this;
        g_virtualQuery = __imp_VirtualQuery;
        set_slot(&FailingMemoryQueryCalls::virtual_query);
    }

    FailingMemoryQuery::~FailingMemoryQuery()
    {
        set_slot(g_virtualQuery);
        g_query = nullptr;
    }
}
