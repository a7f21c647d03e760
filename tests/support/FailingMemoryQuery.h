#pragma once
// Makes VirtualQuery fail part-way through a walk of the address space, as
// Windows does for an address it will not describe. The plugin's code is
// linked into the test program, so its calls of VirtualQuery go through the
// program's own import slot; while this object lives, that slot leads here.

#include <cstddef>
#include <cstdint>

namespace test
{
    class FailingMemoryQuery
    {
    public:
        // Windows' answer for an address it cannot describe: ERROR_INVALID_PARAMETER.
        static constexpr std::uint32_t FailureCode = 0x57;

        // Queries are answered until one describes a free region with at
        // least `freeBytes` from the queried address on; every later one fails.
        explicit FailingMemoryQuery(std::size_t freeBytes);
        ~FailingMemoryQuery();
        FailingMemoryQuery(const FailingMemoryQuery&) = delete;
        FailingMemoryQuery& operator=(const FailingMemoryQuery&) = delete;

        struct Region
        {
            std::uintptr_t begin;
            std::uintptr_t end;
        };

        // The free region described last before the failures began, and
        // how many queries failed.
        [[nodiscard]] const Region& free_region() const noexcept { return _free; }
        [[nodiscard]] std::size_t failures() const noexcept { return _failures; }

    private:
        friend struct FailingMemoryQueryCalls;

        std::size_t _freeBytes;
        bool _failing{ false };
        Region _free{ 0, 0 };
        std::size_t _failures{ 0 };
    };
}
