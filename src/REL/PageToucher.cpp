#include "REL/PageToucher.h"

#include <atomic>
#include <cstdint>
#include <system_error>

namespace REL
{
    namespace
    {
        // The smallest page Windows uses on x64; touching every 4 KiB reaches
        // each page whatever its size.
        constexpr std::size_t PageSize = 4096;
    }

    PageToucher::PageToucher(void* begin, std::size_t size) noexcept :
        _begin(static_cast<unsigned char*>(begin)),
        _size(size)
    {
        if (size < SmallestTouched) {
            return;
        }
        try {
            _thread = std::thread([this] { touch_all(); });
        } catch (const std::system_error&) {
            // No thread to spare: the loader takes the faults itself.
        }
    }

    PageToucher::~PageToucher()
    {
        _stop.store(true, std::memory_order_relaxed);
        if (_thread.joinable()) {
            _thread.join();
        }
    }

    void PageToucher::writing_starts() noexcept
    {
        _writing.store(true, std::memory_order_relaxed);
    }

    // An atomic OR of zero: it changes nothing, so it never disturbs a value
    // the loader (or another process's loader) has stored there already, as
    // a plain store of zero would; yet the processor takes it as a write,
    // so the page comes in writable, as the loader's stores need it.
    void PageToucher::touch(std::size_t at) noexcept
    {
        std::atomic_ref<std::uint64_t>{ *reinterpret_cast<std::uint64_t*>(_begin + at) }.fetch_or(
            0, std::memory_order_relaxed);
    }

    // From the first page on while the loader reads and checks the file, so
    // that its writes start on pages that are in; from the last page back
    // once it writes, so that the two take the faults at opposite ends.
    void PageToucher::touch_all() noexcept
    {
        std::size_t front = 0;
        for (; front < _size && !_writing.load(std::memory_order_relaxed); front += PageSize) {
            if (_stop.load(std::memory_order_relaxed)) {
                return;
            }
            touch(front);
        }
        for (std::size_t back = (_size + PageSize - 1) / PageSize * PageSize; back > front;) {
            if (_stop.load(std::memory_order_relaxed)) {
                return;
            }
            back -= PageSize;
            touch(back);
        }
        _finished.store(true, std::memory_order_release);
    }
}
