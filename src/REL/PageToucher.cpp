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

        // Below this, starting and ending a thread costs more than the faults
        // it takes off the loader (measured with make bench).
        constexpr std::size_t SmallestTouched = 4 << 20;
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

    // An atomic OR of zero: it changes nothing, so it never disturbs a value
    // the loader (or another process's loader) has stored there already, as
    // a plain store of zero would; yet the processor takes it as a write,
    // so the page comes in writable, as the loader's stores need it.
    void PageToucher::touch_all() noexcept
    {
        for (std::size_t at = (_size - 1) / PageSize * PageSize;; at -= PageSize) {
            if (_stop.load(std::memory_order_relaxed)) {
                return;
            }
            std::atomic_ref<std::uint64_t>{ *reinterpret_cast<std::uint64_t*>(_begin + at) }.fetch_or(
                0, std::memory_order_relaxed);
            if (at == 0) {
                _finished.store(true, std::memory_order_release);
                return;
            }
        }
    }
}
