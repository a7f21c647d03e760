#pragma once
// The script extender's side of the plugin interface, as the plugin reads it,
// and the binding that keeps what the host hands over.

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace SKSE
{
    using PluginHandle = std::uint32_t;
    inline constexpr PluginHandle InvalidPluginHandle = 0xFFFFFFFF;

    // Handed to SKSEPlugin_Load. The first four words are the host's own.
    struct HostLoadInterface
    {
        std::uint32_t reserved[4];
        void* (*QueryInterface)(std::uint32_t id);
        PluginHandle (*GetPluginHandle)();
        std::uint32_t (*GetThirdValue)();
    };
    static_assert(offsetof(HostLoadInterface, QueryInterface) == 16);
    static_assert(offsetof(HostLoadInterface, GetPluginHandle) == 24);
    static_assert(offsetof(HostLoadInterface, GetThirdValue) == 32);

    // Every record the query function returns starts with its version; its
    // function pointers start at offset 8.
    struct InterfaceHeader
    {
        std::uint32_t version;
    };

    enum InterfaceID : std::uint32_t
    {
        kInterface1 = 1,
        kInterface2 = 2,
        kInterface3 = 3,
        kInterface4 = 4,
        kInterface5 = 5,
        kInterface6 = 6,
        kBranchPool = 7
    };

    // ID 5: a lookup by index at offset 24.
    struct Interface5
    {
        std::uint32_t version;
        void* unused8;
        void* unused16;
        void* (*Lookup)(std::uint32_t index);
    };
    static_assert(offsetof(Interface5, Lookup) == 24);

    // ID 6: three functions without arguments.
    struct Interface6
    {
        std::uint32_t version;
        void* (*First)();
        void* (*Second)();
        void* (*Third)();
    };
    static_assert(offsetof(Interface6, First) == 8);
    static_assert(offsetof(Interface6, Third) == 24);

    // ID 7: a block of executable memory within 32-bit reach of the game's
    // code, or null. The block stays the host's.
    struct BranchPoolInterface
    {
        std::uint32_t version;
        void* (*AllocateFromBranchPool)(PluginHandle handle, std::size_t size);
    };
    static_assert(offsetof(BranchPoolInterface, AllocateFromBranchPool) == 8);

    // Known versions; a newer one draws a warning but is used all the same.
    inline constexpr std::uint32_t KnownInterfaceVersion[8] = { 0, 2, 1, 4, 2, 2, 1, 1 };

    // Binds the game module, the address library and the host's interfaces.
    // A null pointer ends the process through the fatal report. Lets no
    // exception out.
    void Init(const HostLoadInterface* loadInterface) noexcept;

    // Read without the lock: they do not change once Init has returned.
    [[nodiscard]] PluginHandle GetPluginHandle() noexcept;
    [[nodiscard]] const BranchPoolInterface* GetBranchPoolInterface() noexcept;

    namespace details
    {
        // What the host handed over, kept for the life of the process. The
        // pointers are the host's and are never freed.
        struct HostBinding
        {
            PluginHandle pluginHandle{ InvalidPluginHandle };
            std::uint32_t thirdValue{ 0 };
            const void* interface1{ nullptr };
            const void* interface2{ nullptr };
            const void* interface3{ nullptr };
            const void* interface4{ nullptr };
            const BranchPoolInterface* branchPool{ nullptr };
            const Interface5* interface5{ nullptr };
            void* lookups[5]{};
            const Interface6* interface6{ nullptr };
            void* interface6Results[3]{};
            std::mutex lock;
            bool bound{ false };
        };

        // The process-wide binding, created on first use.
        [[nodiscard]] HostBinding& Binding() noexcept;

        // The query of one interface; a version newer than `knownVersion`
        // draws a warning, and the interface (or null) is returned as it is.
        [[nodiscard]] void* QueryInterface(const HostLoadInterface& loadInterface, std::uint32_t id,
                                           std::uint32_t knownVersion);
    }
}
