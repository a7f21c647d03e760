#pragma once
// Watches the plugin's changes of page protection and its instruction-cache
// flushes. The plugin's code is linked into the test program, so its calls
// of VirtualProtect and FlushInstructionCache go through the program's own
// import slots; while a watch lives, those slots lead to it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace test
{
    class CodeWriteWatch
    {
    public:
        struct Range
        {
            std::uintptr_t address;
            std::size_t size;
            bool operator==(const Range&) const = default;
        };

        struct Protection
        {
            Range range;
            std::uint32_t protection;  // the protection asked for
            bool granted;
        };

        // Windows' answer to a refused change: ERROR_ACCESS_DENIED.
        static constexpr std::uint32_t RefusalCode = 5;

        CodeWriteWatch();
        ~CodeWriteWatch();
        CodeWriteWatch(const CodeWriteWatch&) = delete;
        CodeWriteWatch& operator=(const CodeWriteWatch&) = delete;

        // Refuses every change to read-write-execute of a range that overlaps
        // [begin, end), as Windows does, with RefusalCode.
        void refuse(std::uintptr_t begin, std::uintptr_t end);

        // Called with the range of each change to read-write-execute that is
        // not refused, before it is passed on to Windows.
        void before_unlocking(std::function<void(const Range&)> observer);

        // Every change asked for, in order, restores included.
        [[nodiscard]] const std::vector<Protection>& protections() const noexcept { return _protections; }
        // The ranges asked to be made read-write-execute, in order.
        [[nodiscard]] std::vector<Range> unlocked() const;
        [[nodiscard]] const std::vector<Range>& flushed() const noexcept { return _flushed; }

    private:
        friend struct CodeWriteWatchCalls;

        std::vector<Range> _refused;
        std::function<void(const Range&)> _observer;
        std::vector<Protection> _protections;
        std::vector<Range> _flushed;
    };
}
