#pragma once
// Brings the pages of a newly made shared table into memory from a thread of
// its own while the loading thread reads and checks the library, and then
// from the other end while it writes: each first touch of a page of shared
// memory costs a page fault, which is most of the time a load takes, and
// this way the faults are taken beside the loader's own work instead of
// after it. The thread ends before the load does.

#include <atomic>
#include <cstddef>
#include <thread>

namespace REL
{
    class PageToucher
    {
    public:
        // Below this, starting and ending a thread costs more than the faults
        // it takes off the loader (measured with make bench).
        static constexpr std::size_t SmallestTouched = 4 << 20;

        // Starts touching when `size` bytes are enough to pay for a thread;
        // the bytes must stay mapped until the toucher is stopped.
        PageToucher(void* begin, std::size_t size) noexcept;
        // Stops touching and waits for the thread.
        ~PageToucher();
        PageToucher(const PageToucher&) = delete;
        PageToucher& operator=(const PageToucher&) = delete;

        // The loader starts to write the table, from its first page on.
        void writing_starts() noexcept;

        [[nodiscard]] bool running() const noexcept { return _thread.joinable(); }
        // Whether every page has been touched.
        [[nodiscard]] bool finished() const noexcept { return _finished.load(std::memory_order_acquire); }

    private:
        void touch(std::size_t at) noexcept;
        void touch_all() noexcept;

        unsigned char* _begin;
        std::size_t _size;
        std::atomic<bool> _stop{ false };
        std::atomic<bool> _writing{ false };
        std::atomic<bool> _finished{ false };
        std::thread _thread;
    };
}
