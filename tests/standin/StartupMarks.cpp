/*
 * Measures when a plugin's start-up reaches certain steps by swapping one pointer in that plugin's
 * import table, so that its _wstat64 calls go through WatchedQuery, which stamps a mark according
 * to the path and then passes the call on. WatchStartup must run before the queries it is to
 * catch, and StartupBegins before a mark can be stamped, because Mark does nothing until the clock
 * has started. The saved function pointer, the clock and the marks are shared by all of them.
 */
#include "StartupMarks.h"

#include <chrono>
#include <cstring>
#include <string_view>

#include <sys/stat.h>
#include <windows.h>

namespace standin
{
    namespace
    {
        using Clock = std::chrono::steady_clock;
        using StatusQuery = int(__cdecl*)(const wchar_t*, struct _stat64*);

        Clock::time_point start;
        bool started = false;
        double marks[static_cast<int>(StartupMark::count)];
        StatusQuery originalQuery = nullptr;

        int __cdecl WatchedQuery(const wchar_t* path, struct _stat64* status)
        {
            const std::wstring_view name{ path };
            if (name.ends_with(L".toml")) {
                Mark(StartupMark::settings_file);
            } else if (name.find(L"versionlib-") != std::wstring_view::npos) {
                Mark(StartupMark::address_library);
            }
            return originalQuery(path, status);
        }

        // The slot through which `module` calls `function` of `dll`: the
        // import directory names each imported function beside its slot.
        void** ImportSlot(void* module, const char* dll, const char* function)
        {
            auto* base = static_cast<unsigned char*>(module);
            const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
            const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
            const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
            // A zero address means the module has no import directory; going on would read the DOS
            // header at base as import entries.
            if (imports.VirtualAddress == 0) {
                return nullptr;
            }
            for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
                 entry->Name != 0; ++entry) {
                if (::_stricmp(reinterpret_cast<const char*>(base + entry->Name), dll) != 0) {
                    continue;
                }
                // The loader overwrites FirstThunk with addresses, so names are read from
                // OriginalFirstThunk; both arrays run in step, and the matching index gives the
                // slot.
                const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA64*>(base + entry->OriginalFirstThunk);
                auto** slots = reinterpret_cast<void**>(base + entry->FirstThunk);
                for (; names->u1.AddressOfData != 0; ++names, ++slots) {
                    // An import by ordinal carries a number instead of a name's offset, so it must
                    // not be followed as one.
                    if (IMAGE_SNAP_BY_ORDINAL64(names->u1.Ordinal)) {
                        continue;
                    }
                    const auto* named = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
                    if (std::strcmp(reinterpret_cast<const char*>(named->Name), function) == 0) {
                        return slots;
                    }
                }
            }
            return nullptr;
        }
    }

    bool WatchStartup(void* module)
    {
        void** slot = ImportSlot(module, "msvcrt.dll", "_wstat64");
        DWORD old = 0;
        if (slot == nullptr || !::VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old)) {
            return false;
        }
        // The old pointer is kept before the slot changes, since WatchedQuery calls through it
        // from the first query on.
        originalQuery = reinterpret_cast<StatusQuery>(*slot);
        *slot = reinterpret_cast<void*>(&WatchedQuery);
        ::VirtualProtect(slot, sizeof *slot, old, &old);
        return true;
    }

    void StartupBegins()
    {
        // Minus one means not reached; zero would pass for a real time.
        for (double& mark : marks) {
            mark = -1;
        }
        started = true;
        start = Clock::now();
    }

    void Mark(StartupMark mark)
    {
        double& at = marks[static_cast<int>(mark)];
        // The negative check keeps the first time when a file is asked for again.
        if (started && at < 0) {
            at = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        }
    }

    double MarkMilliseconds(StartupMark mark)
    {
        return started ? marks[static_cast<int>(mark)] : -1;
    }
}
