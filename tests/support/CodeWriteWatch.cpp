/*
 * Puts replacements into the import slots of VirtualProtect and FlushInstructionCache while a
 * CodeWriteWatch lives, so that a test can observe, list or refuse requests to make memory both
 * writable and executable. The replacements reach the watch through g_watch, record calls in it
 * and pass on what is not refused to the saved originals. Only one watch may exist at a time, and
 * only calls that go through these slots are seen.
 */
#include "support/CodeWriteWatch.h"

#include <cstdlib>

#include <windows.h>

// The import slots that calls of these two functions read their address
// from (MinGW names each slot after its function).
extern "C" {
    extern decltype(&::VirtualProtect) __imp_VirtualProtect;
    extern decltype(&::FlushInstructionCache) __imp_FlushInstructionCache;
}

namespace test
{
    namespace
    {
        CodeWriteWatch* g_watch = nullptr;
        decltype(&::VirtualProtect) g_virtualProtect = nullptr;
        decltype(&::FlushInstructionCache) g_flushInstructionCache = nullptr;

        template <class Function>
        void set_slot(Function* slot, Function value)
        {
            DWORD old = 0;
            // Calls the saved original, which must be set by now, so the watch's own unlocking of
            // a slot is not recorded.
            if (!g_virtualProtect(slot, sizeof value, PAGE_READWRITE, &old)) {
                std::abort();
            }
            *slot = value;
            g_virtualProtect(slot, sizeof value, old, &old);
        }

        bool overlaps(const CodeWriteWatch::Range& a, const CodeWriteWatch::Range& b)
        {
            // Ranges are half-open: 0x1000 with size 0x10 does not overlap one that begins at
            // 0x1010.
            return a.address < b.address + b.size && b.address < a.address + a.size;
        }
    }

    struct CodeWriteWatchCalls
    {
        static BOOL WINAPI virtual_protect(LPVOID address, SIZE_T size, DWORD protection, PDWORD old)
        {
            const CodeWriteWatch::Range range{ reinterpret_cast<std::uintptr_t>(address), size };
            bool refused = false;
            if (protection == PAGE_EXECUTE_READWRITE) {
                for (const auto& r : g_watch->_refused) {
                    refused = refused || overlaps(range, r);
                }
                // The observer runs before the protection changes, and a refused request does not
                // reach it.
                if (!refused && g_watch->_observer) {
                    g_watch->_observer(range);
                }
            }
            g_watch->_protections.push_back({ range, protection, !refused });
            if (refused) {
                ::SetLastError(CodeWriteWatch::RefusalCode);
                return FALSE;
            }
            return g_virtualProtect(address, size, protection, old);
        }

        static BOOL WINAPI flush_instruction_cache(HANDLE process, LPCVOID address, SIZE_T size)
        {
            if (process == ::GetCurrentProcess()) {
                g_watch->_flushed.push_back({ reinterpret_cast<std::uintptr_t>(address), size });
            }
            return g_flushInstructionCache(process, address, size);
        }
    };

    CodeWriteWatch::CodeWriteWatch()
    {
        // A second watch would save the replacements as the originals, and they would then call
        // themselves without end.
        if (g_watch != nullptr) {
            std::abort();
        }
        // g_watch and both originals are set before either slot changes: the replacements need
        // them from their first call, and set_slot itself uses g_virtualProtect.
        g_watch = this;
        g_virtualProtect = __imp_VirtualProtect;
        g_flushInstructionCache = __imp_FlushInstructionCache;
        set_slot(&__imp_VirtualProtect, &CodeWriteWatchCalls::virtual_protect);
        set_slot(&__imp_FlushInstructionCache, &CodeWriteWatchCalls::flush_instruction_cache);
    }

    CodeWriteWatch::~CodeWriteWatch()
    {
        set_slot(&__imp_FlushInstructionCache, g_flushInstructionCache);
        set_slot(&__imp_VirtualProtect, g_virtualProtect);
        // Cleared last, once neither slot leads to the replacements that use it.
        g_watch = nullptr;
    }

    void CodeWriteWatch::refuse(std::uintptr_t begin, std::uintptr_t end)
    {
        _refused.push_back({ begin, end - begin });
    }

    void CodeWriteWatch::before_unlocking(std::function<void(const Range&)> observer)
    {
        _observer = std::move(observer);
    }

    std::vector<CodeWriteWatch::Range> CodeWriteWatch::unlocked() const
    {
        std::vector<Range> ranges;
        for (const auto& p : _protections) {
            // Requests for another protection, such as a return to PAGE_EXECUTE_READ, are left
            // out.
            if (p.protection == PAGE_EXECUTE_READWRITE) {
                ranges.push_back(p.range);
            }
        }
        return ranges;
    }
}
