#include "SKSE/Trampoline.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include <xbyak/xbyak.h>

#include "REL/CodeWrite.h"
#include "REL/Module.h"
#include "SKSE/API.h"
#include "SKSE/Logger.h"
#include "WinAPI.h"

namespace SKSE
{
    namespace
    {
        // A 32-bit displacement reaches 2 GiB either way.
        constexpr std::uintptr_t Reach = 0x80000000;

#pragma pack(push, 1)
        // jmp qword ptr [rip+0] followed by the address it reads.
        struct BranchStub
        {
            std::uint8_t opcode;       // FF: jmp r/m64
            std::uint8_t modrm;        // 25: [rip+disp32]
            std::int32_t displacement; // 0: the address follows at once
            std::uint64_t destination; // absolute target
        };
        static_assert(sizeof(BranchStub) == 14);

        // call rel32 (E8) or jmp rel32 (E9).
        struct RelativeBranch
        {
            std::uint8_t opcode;       // E8 or E9
            std::int32_t displacement; // target - (source + 5)
        };
        static_assert(sizeof(RelativeBranch) == 5);
#pragma pack(pop)

        // Aligned room of `size` bytes inside a free region that ends at
        // `end`, or no result. Address 0 is never offered: VirtualAlloc
        // would take it as "anywhere" and might place the block out of reach.
        std::optional<std::uintptr_t> room_in_free_region(const WinAPI::MemoryBasicInformation& region, std::uintptr_t end,
                                                          std::size_t size, std::uintptr_t granularity)
        {
            const auto base = reinterpret_cast<std::uintptr_t>(region.BaseAddress);
            const std::uintptr_t candidate = std::max((base + granularity - 1) / granularity * granularity, granularity);
            if (candidate < end && end - candidate >= size) {
                return candidate;
            }
            return std::nullopt;
        }

        // Walks the window upwards, region by region, and commits the lowest
        // free region that holds `size` bytes from a granularity boundary.
        // The lines name `caller`, the operation that searched.
        void* commit_lowest_free_region(details::ReachWindow window, std::size_t size, std::uintptr_t granularity,
                                        const SourceLocation& caller)
        {
            std::uintptr_t cursor = window.lower;
            do {
                WinAPI::MemoryBasicInformation region{};
                if (WinAPI::VirtualQuery(reinterpret_cast<const void*>(cursor), &region, sizeof region) == 0) {
                    log::details::log(log::level::error, caller, "VirtualQuery failed with code: 0x{:08X}",
                                      WinAPI::GetLastError());
                    return nullptr;
                }
                const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(region.BaseAddress) + region.RegionSize;
                if (end <= cursor) {
                    return nullptr;  // the walk would go round again
                }
                cursor = end;
                if (region.State != WinAPI::MemFree) {
                    continue;
                }
                if (const auto candidate = room_in_free_region(region, end, size, granularity)) {
                    void* block = WinAPI::VirtualAlloc(reinterpret_cast<void*>(*candidate), size,
                                                       WinAPI::MemCommit | WinAPI::MemReserve,
                                                       WinAPI::PageExecuteReadWrite);
                    if (block != nullptr) {
                        return block;
                    }
                    log::details::log(log::level::warning, caller, "VirtualAlloc failed with code: 0x{:08X}",
                                      WinAPI::GetLastError());
                }
            } while (cursor < window.upper);
            return nullptr;
        }
    }

    namespace details
    {
        ReachWindow reach_window(std::uintptr_t anchor, std::uintptr_t granularity) noexcept
        {
            ReachWindow window{ 0, ~std::uintptr_t{ 0 } };
            if (anchor >= Reach) {
                window.lower = (anchor - Reach + granularity - 1) / granularity * granularity;
            }
            if (anchor < ~std::uintptr_t{ 0 } - Reach) {
                window.upper = (anchor + Reach) / granularity * granularity;
            }
            return window;
        }
    }

    void* Trampoline::do_create(std::size_t size, std::uintptr_t anchor)
    {
        const std::uintptr_t granularity = WinAPI::GetAllocationGranularity();
        return commit_lowest_free_region(details::reach_window(anchor, granularity), size, granularity,
                                         SourceLocation::current());
    }

    std::uintptr_t Trampoline::default_anchor()
    {
        const auto code = REL::GameModule::get().segment(REL::SegmentKind::text_exec);
        return code.address + code.size;
    }

    Trampoline::Deallocator Trampoline::release_with_virtual_free()
    {
        return [](void* block, std::size_t) { (void)WinAPI::VirtualFree(block, 0, WinAPI::MemRelease); };
    }

    void Trampoline::set_block(void* block, std::size_t size, Deallocator deallocator)
    {
        if (block != nullptr) {
            std::memset(block, 0xCC, size);
        }
        release_block();
        _deallocator = std::move(deallocator);
        _block = static_cast<std::byte*>(block);
        // Without a block there is no room to hand out.
        _capacity = block != nullptr ? size : 0;
        _used = 0;
        log_stats();
    }

    void Trampoline::release_block() noexcept
    {
        if (_block != nullptr && _deallocator) {
            _deallocator(_block, _capacity);
        }
        _stubs.clear();
        _block = nullptr;
        _capacity = 0;
        _used = 0;
    }

    std::byte* Trampoline::allocate_code(const Xbyak::CodeGenerator& generator)
    {
        std::byte* room = do_allocate(generator.getSize());
        log_stats();
        std::memcpy(room, generator.getCode(), generator.getSize());
        return room;
    }

    std::byte* Trampoline::recorded_stub(std::uintptr_t destination) const
    {
        const auto it = _stubs.find(destination);
        return it != _stubs.end() ? it->second : nullptr;
    }

    std::byte* Trampoline::carve_stub(std::uintptr_t destination)
    {
        std::byte* stub = _block + _used;
        _used += StubSize;
        log_stats();
        _stubs.emplace(destination, stub);
        return stub;
    }

    void Trampoline::write_branch(std::uintptr_t source, std::int32_t displacement, std::uint8_t opcode) noexcept
    {
        const RelativeBranch branch{ opcode, displacement };
        REL::write_code(source, &branch, sizeof branch);
    }

    void Trampoline::write_stub(std::byte* stub, std::uintptr_t destination) noexcept
    {
        const BranchStub code{ 0xFF, 0x25, 0, destination };
        std::memcpy(stub, &code, sizeof code);
    }

    void Trampoline::log_stats() const
    {
        const double percent = static_cast<double>(_used) / static_cast<double>(_capacity) * 100.0;
        log::debug("{} => {}B / {}B ({:05.2f}%)", _name, _used, _capacity, percent);
    }

    Trampoline& DefaultTrampoline()
    {
        static Trampoline trampoline{ "Default Trampoline" };
        return trampoline;
    }

    void ReserveTrampoline(std::size_t size, bool tryHostPool)
    {
        Trampoline& trampoline = DefaultTrampoline();
        if (const auto* pool = GetBranchPoolInterface(); pool != nullptr && tryHostPool) {
            if (void* block = pool->AllocateFromBranchPool(GetPluginHandle(), size)) {
                trampoline.set_block(block, size);
                return;
            }
        }
        trampoline.create(size);
    }
}
