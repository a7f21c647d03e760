#include "SKSE/Trampoline.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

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

        // used / capacity in hundredths of a percent, halves rounded to even;
        // 0 for no capacity.
        std::size_t rounded_hundredths_percent(std::size_t used, std::size_t capacity) noexcept
        {
            if (capacity == 0) {
                return 0;
            }
            const std::size_t whole = used * 10000 / capacity;
            const std::size_t rest = used * 10000 % capacity;
            const bool up = 2 * rest > capacity || (2 * rest == capacity && whole % 2 == 1);
            return whole + (up ? 1 : 0);
        }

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

        constexpr std::uintptr_t Top = ~std::uintptr_t{ 0 };

        std::uintptr_t align_down(std::uintptr_t value, std::uintptr_t granularity)
        {
            return value / granularity * granularity;
        }

        std::uintptr_t align_up(std::uintptr_t value, std::uintptr_t granularity)
        {
            return value > Top - (granularity - 1) ? align_down(Top, granularity)
                                                   : align_down(value + granularity - 1, granularity);
        }

        // A place for a block and how far it lies from the code it serves:
        // the gap between the two, 0 when they would overlap.
        struct Room
        {
            std::uintptr_t address;
            std::uintptr_t distance;
        };

        std::uintptr_t distance(std::uintptr_t address, std::size_t size, details::AddressSpan reach)
        {
            if (address >= reach.end) {
                return address - reach.end;
            }
            if (address + size <= reach.begin) {
                return reach.begin - (address + size);
            }
            return 0;
        }

        // The granule boundary in the free region [base, end) nearest `reach`
        // where `size` bytes fit wholly inside the window, or no result.
        // Address 0 is never offered: VirtualAlloc would take it as
        // "anywhere" and might place the block out of reach.
        std::optional<Room> nearest_room(std::uintptr_t base, std::uintptr_t end, details::ReachWindow window,
                                         details::AddressSpan reach, std::size_t size, std::uintptr_t granularity)
        {
            const std::uintptr_t low = align_up(std::max({ base, window.lower, granularity }), granularity);
            const std::uintptr_t high = std::min(end, window.upper);
            if (low > high || high - low < size) {
                return std::nullopt;
            }
            const std::uintptr_t last = align_down(high - size, granularity);
            // Just above the code, or just below it; a region wholly on one
            // side of the code gives its end nearest the code either way.
            const std::uintptr_t above = std::clamp(align_up(reach.end, granularity), low, last);
            const std::uintptr_t below =
                std::clamp(reach.begin >= size ? align_down(reach.begin - size, granularity) : low, low, last);
            const Room up{ above, distance(above, size, reach) };
            const Room down{ below, distance(below, size, reach) };
            return down.distance < up.distance ? down : up;
        }

        // Walks the window upwards, region by region, and collects from each
        // free region the room nearest the code, nearest first. A query that
        // fails ends the walk, logged, with the rooms found below it: Windows
        // describes nothing beyond an address it cannot describe, but what it
        // described before is still there to be tried. The lines name
        // `caller`, the operation that searched.
        std::vector<Room> free_rooms(details::ReachWindow window, details::AddressSpan reach, std::size_t size,
                                     std::uintptr_t granularity, const SourceLocation& caller)
        {
            std::vector<Room> rooms;
            for (std::uintptr_t cursor = window.lower; cursor < window.upper;) {
                WinAPI::MemoryBasicInformation region{};
                if (WinAPI::VirtualQuery(reinterpret_cast<const void*>(cursor), &region, sizeof region) == 0) {
                    log::details::log(log::level::error, caller, "VirtualQuery failed with code: 0x{:08X}",
                                      WinAPI::GetLastError());
                    break;
                }
                const auto base = reinterpret_cast<std::uintptr_t>(region.BaseAddress);
                const std::uintptr_t end = base + region.RegionSize;
                if (end <= cursor) {
                    break;  // the top of the address space: the walk would go round again
                }
                cursor = end;
                if (region.State != WinAPI::MemFree) {
                    continue;
                }
                if (const auto room = nearest_room(base, end, window, reach, size, granularity)) {
                    rooms.push_back(*room);
                }
            }
            std::stable_sort(rooms.begin(), rooms.end(),
                             [](const Room& a, const Room& b) { return a.distance < b.distance; });
            return rooms;
        }

        // Commits the first of `rooms` that Windows grants, or none.
        void* commit_first(const std::vector<Room>& rooms, std::size_t size, const SourceLocation& caller)
        {
            for (const Room& room : rooms) {
                void* block = WinAPI::VirtualAlloc(reinterpret_cast<void*>(room.address), size,
                                                   WinAPI::MemCommit | WinAPI::MemReserve,
                                                   WinAPI::PageExecuteReadWrite);
                if (block != nullptr) {
                    return block;
                }
                log::details::log(log::level::warning, caller, "VirtualAlloc failed with code: 0x{:08X}",
                                  WinAPI::GetLastError());
            }
            return nullptr;
        }
    }

    namespace details
    {
        // A block byte b and a code byte c are within reach when
        // |b - c| < 2 GiB: from the end of the code down, from its start up.
        ReachWindow reach_window(AddressSpan span, std::uintptr_t granularity) noexcept
        {
            ReachWindow window{ 0, Top };
            if (span.end >= Reach) {
                window.lower = align_up(span.end - Reach, granularity);
            }
            if (span.begin < Top - Reach) {
                window.upper = align_down(span.begin + Reach, granularity);
            }
            return window;
        }
    }

    void* Trampoline::do_create(std::size_t size, details::AddressSpan reach)
    {
        const std::uintptr_t granularity = WinAPI::GetAllocationGranularity();
        const SourceLocation here = SourceLocation::current();
        const auto rooms = free_rooms(details::reach_window(reach, granularity), reach, size, granularity, here);
        return commit_first(rooms, size, here);
    }

    details::AddressSpan Trampoline::game_code()
    {
        const auto code = REL::GameModule::get().segment(REL::SegmentKind::text_exec);
        return { code.address, code.address + code.size };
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

    std::array<std::uint8_t, 5> Trampoline::branch_bytes(std::uint8_t opcode, std::int32_t displacement) noexcept
    {
        const RelativeBranch branch{ opcode, displacement };
        std::array<std::uint8_t, 5> bytes{};
        std::memcpy(bytes.data(), &branch, sizeof branch);
        return bytes;
    }

    void Trampoline::write_stub(std::byte* stub, std::uintptr_t destination) noexcept
    {
        const BranchStub code{ 0xFF, 0x25, 0, destination };
        std::memcpy(stub, &code, sizeof code);
    }

    void Trampoline::log_stats() const
    {
        // The share in hundredths of a percent, rounded to even as a
        // floating-point "05.2f" would (the build formats no floats).
        const std::size_t hundredths = rounded_hundredths_percent(_used, _capacity);
        log::debug("{} => {}B / {}B ({:02}.{:02}%)", _name, _used, _capacity, hundredths / 100, hundredths % 100);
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
