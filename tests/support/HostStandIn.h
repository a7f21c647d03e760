#pragma once
// A stand-in script extender for tests: a load interface laid out as the
// host lays it, interfaces 1 to 7 at chosen versions (or withheld), and a
// branch pool near the game. Every call the plugin makes is recorded in
// order: "handle", "third", "query 3", "lookup 0", "six 16" (interface 6's
// function at offset 16), "branch_pool 7 64" (plugin handle, size).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "SKSE/API.h"

namespace test
{
    class HostStandIn
    {
    public:
        static constexpr SKSE::PluginHandle Handle = 7;
        static constexpr std::uint32_t ThirdValue = 0x5EED;
        static constexpr std::size_t PoolSize = 0x10000;

        // Every interface at the version the plugin knows, and a pool that
        // grants requests while it has room. One stand-in at a time.
        HostStandIn();
        ~HostStandIn();
        HostStandIn(const HostStandIn&) = delete;
        HostStandIn& operator=(const HostStandIn&) = delete;

        HostStandIn& offer(std::uint32_t id, std::uint32_t version);
        HostStandIn& withhold(std::uint32_t id);
        HostStandIn& withhold_all();
        // The branch pool answers every request with null.
        HostStandIn& refuse_pool();

        [[nodiscard]] const SKSE::HostLoadInterface* load_interface() const noexcept { return &_load; }
        [[nodiscard]] const std::vector<std::string>& calls() const noexcept { return _calls; }

        // What the interfaces hand back: the record for an ID, interface 5's
        // answer to a lookup, interface 6's answer at an offset (8, 16, 24).
        [[nodiscard]] const void* record(std::uint32_t id) const noexcept;
        [[nodiscard]] static void* lookup_result(std::uint32_t index) noexcept;
        [[nodiscard]] static void* six_result(std::uint32_t offset) noexcept;

        // The pool's memory: executable, within reach of the game's code.
        [[nodiscard]] std::byte* pool() const noexcept { return _pool; }

    private:
        static void* Query(std::uint32_t id);
        static SKSE::PluginHandle PluginHandle();
        static std::uint32_t Third();
        static void* Lookup(std::uint32_t index);
        template <std::uint32_t Offset>
        static void* Six();
        static void* AllocateFromPool(SKSE::PluginHandle handle, std::size_t size);

        SKSE::HostLoadInterface _load{};
        SKSE::Interface5 _five{};
        SKSE::Interface6 _six{};
        SKSE::BranchPoolInterface _branchPool{};
        std::array<SKSE::InterfaceHeader, 5> _plain{};  // IDs 1 to 4, index 0 unused
        std::array<bool, 8> _offered{};
        std::vector<std::string> _calls;
        std::byte* _pool{ nullptr };
        std::size_t _poolUsed{ 0 };
        bool _poolRefuses{ false };
    };
}
