/*
 * Plays the script extender's part for one plugin DLL: it loads the library, prints its version
 * record and times one call of its entry point. Control then runs backwards, as the plugin calls
 * Query through the load interface and gets pointers to static tables whose functions report each
 * call. Those callbacks take no context argument, so the options reach them through file-level
 * variables that LoadPlugin sets before anything else.
 */
#include "Host.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <windows.h>

#include "StartupMarks.h"

namespace standin
{
    namespace
    {
        // The records the host hands over, at the offsets plugins read.
        struct LoadInterface
        {
            std::uint32_t words[4];
            void* (*query)(std::uint32_t id);          // +16
            std::uint32_t (*pluginHandle)();           // +24
            std::uint32_t (*third)();                  // +32
        };
        static_assert(offsetof(LoadInterface, query) == 16 && offsetof(LoadInterface, third) == 32);

        struct PlainInterface
        {
            std::uint32_t version;
            void* functions[3];
        };

        struct LookupInterface
        {
            std::uint32_t version;
            // Two pointers at +8 and +16 push lookup to +24; the 4-byte version is padded to 8.
            void* unused[2];
            void* (*lookup)(std::uint32_t index);      // +24
        };
        static_assert(offsetof(LookupInterface, lookup) == 24);

        struct ThreeCallInterface
        {
            std::uint32_t version;
            void* (*calls[3])();                       // +8, +16, +24
        };

        struct BranchPoolInterface
        {
            std::uint32_t version;
            void* (*allocate)(std::uint32_t handle, std::uint64_t size);  // +8
        };
        static_assert(offsetof(BranchPoolInterface, allocate) == 8);

        constexpr std::uint32_t PluginHandle = 1;
        bool offerBranchPool = true;
        bool quiet = false;
        double entryPointMilliseconds = 0;

        __attribute__((format(printf, 1, 2))) void Say(const char* format, ...)
        {
            if (quiet) {
                return;
            }
            va_list arguments;
            va_start(arguments, format);
            std::vprintf(format, arguments);
            va_end(arguments);
        }

        // The pool lies in the game's own image, so it is within reach of
        // its code; it is made executable on first use.
        alignas(4096) std::byte pool[4096];
        // Bytes handed out so far. It only grows and never exceeds the pool size, so the
        // subtraction in AllocateFromPool cannot wrap.
        std::size_t poolUsed = 0;

        void* AllocateFromPool(std::uint32_t handle, std::uint64_t size)
        {
            Say("host: branch pool allocation (handle %u, %llu bytes)", handle,
                        static_cast<unsigned long long>(size));
            DWORD old = 0;
            // Comparing with the space left avoids the overflow that adding a huge size to
            // poolUsed could cause. With 4000 bytes used, 96 are granted and 97 refused. The
            // protection call comes last, so a refused handle or size leaves the pages as they
            // were.
            if (handle != PluginHandle || size > sizeof pool - poolUsed ||
                !::VirtualProtect(pool, sizeof pool, PAGE_EXECUTE_READWRITE, &old)) {
                Say(" -> refused\n");
                return nullptr;
            }
            void* block = pool + poolUsed;
            // Sizes are not rounded: after a first block of 14 bytes the next one starts at pool +
            // 14.
            poolUsed += size;
            Say(" -> granted\n");
            return block;
        }

        void* Lookup(std::uint32_t index)
        {
            Say("host: interface 5 lookup %u\n", index);
            return nullptr;
        }

        // The table's functions take no arguments, so each slot needs its own instantiation to
        // report its number.
        template <int N>
        void* Call()
        {
            Say("host: interface 6 function %d\n", N);
            return nullptr;
        }

        PlainInterface plain[4] = { { 2, {} }, { 1, {} }, { 4, {} }, { 2, {} } };
        LookupInterface lookupInterface{ 2, {}, &Lookup };
        ThreeCallInterface threeCalls{ 1, { &Call<1>, &Call<2>, &Call<3> } };
        BranchPoolInterface branchPool{ 1, &AllocateFromPool };

        void* Query(std::uint32_t id)
        {
            void* result = nullptr;
            switch (id) {
            // Ids start at 1 and the array at 0: id 3 yields plain[2], whose version is 4 and
            // whose function pointers are null.
            case 1: case 2: case 3: case 4: result = &plain[id - 1]; break;
            case 5: result = &lookupInterface; break;
            case 6: result = &threeCalls; break;
            // A withheld pool looks to the plugin just like an unknown id: both give null.
            case 7: result = offerBranchPool ? &branchPool : nullptr; break;
            default: break;
            }
            Say("host: query interface %u -> %s\n", id, result ? "offered" : "none");
            return result;
        }

        std::uint32_t GetPluginHandle()
        {
            // Marked before printing, so the cost of the output does not delay the mark.
            Mark(StartupMark::plugin_handle);
            Say("host: plugin handle -> %u\n", PluginHandle);
            return PluginHandle;
        }

        std::uint32_t GetThird()
        {
            Say("host: third function\n");
            return 0;
        }

        void PrintVersion(const char* what, std::uint32_t packed)
        {
            // Fields of 8, 8, 12 and 4 bits from the top: 0x01061610 prints as 1.6.353.0.
            Say("%s %u.%u.%u.%u (0x%08X)", what, packed >> 24, (packed >> 16) & 0xFF, (packed >> 4) & 0xFFF,
                        packed & 0xF, packed);
        }

        void PrintVersionRecord(const std::byte* record)
        {
            std::uint32_t version = 0;
            std::uint32_t runtime = 0;
            // One byte more than is copied, so a name filling all 256 bytes still ends in a zero.
            char name[257] = {};
            std::memcpy(&version, record + 0x004, 4);
            std::memcpy(name, record + 0x008, 256);
            std::memcpy(&runtime, record + 0x30C, 4);
            Say("host: plugin \"%s\",", name);
            PrintVersion(" version", version);
            PrintVersion(", runtime", runtime);
            Say("\n");
        }
    }

    bool LoadPlugin(const HostOptions& options)
    {
        offerBranchPool = options.branchPool;
        quiet = options.quiet;
        HMODULE plugin = ::LoadLibraryW(L"Data\\SKSE\\Plugins\\Brindlewick.dll");
        if (plugin == nullptr) {
            Say("host: cannot load Data\\SKSE\\Plugins\\Brindlewick.dll (error %lu)\n", ::GetLastError());
            return false;
        }
        const auto* record = reinterpret_cast<const std::byte*>(::GetProcAddress(plugin, "SKSEPlugin_Version"));
        const auto load = reinterpret_cast<bool (*)(const LoadInterface*)>(
            reinterpret_cast<void*>(::GetProcAddress(plugin, "SKSEPlugin_Load")));
        if (record == nullptr || load == nullptr) {
            Say("host: the plugin lacks SKSEPlugin_Version or SKSEPlugin_Load\n");
            return false;
        }
        PrintVersionRecord(record);

        // Static, so the pointer stays valid if the plugin keeps it after its entry point returns.
        static const LoadInterface loadInterface{ { 0x02020000, 0x01061610, 0, 0 }, &Query, &GetPluginHandle, &GetThird };
        if (options.watchStartup) {
            (void)WatchStartup(plugin);
        }
        // Flushed before the clock starts, so earlier lines are out even if the entry point ends
        // the process.
        std::fflush(stdout);
        StartupBegins();
        const auto start = std::chrono::steady_clock::now();
        const bool started = load(options.nullInterface ? nullptr : &loadInterface);
        entryPointMilliseconds =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // The plugin's own verdict is only printed; LoadPlugin returns true once the entry point
        // has returned.
        Say("host: SKSEPlugin_Load returned %s\n", started ? "true" : "false");
        return true;
    }

    // Zero until an entry point has returned; a load that fails earlier leaves the previous value.
    double EntryPointMilliseconds() { return entryPointMilliseconds; }

    // Tests the whole pool, granted or not; the address just past its last byte is outside.
    bool InBranchPool(std::uintptr_t address)
    {
        const auto start = reinterpret_cast<std::uintptr_t>(pool);
        return address >= start && address < start + sizeof pool;
    }
}
