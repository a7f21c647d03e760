#pragma once
// The random wording index of the warning text: uniform over
// 0 .. totalMessageCount - 1, from one process-wide PCG32 generator.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

// The next index. The generator is made on the first call, seeded from
// std::random_device, with its bounds taken from Config::totalMessageCount
// then and never again. Safe to call from any thread.
std::uint32_t NextMessageIndex();

namespace details
{
    // PCG32 (PCG-XSH-RR: 64-bit state, 32-bit output), as its author
    // published it; each output is made from the state before the step.
    class Pcg32
    {
    public:
        static constexpr std::uint64_t Multiplier = 6364136223846793005ULL;

        // The reference seeding: stream selects the increment, state the start.
        void seed(std::uint64_t stream, std::uint64_t initial_state) noexcept;
        std::uint32_t operator()() noexcept;

        [[nodiscard]] std::uint64_t state() const noexcept { return _state; }
        [[nodiscard]] std::uint64_t increment() const noexcept { return _increment; }

    private:
        std::uint64_t _state{ 0 };
        std::uint64_t _increment{ 1 };
    };

    // A value in [0, range], taking as many outputs from `next_output` as the
    // acceptance rule needs: none for range 0, one for a power of two or the
    // full 32-bit range, another only for the few top outputs that would
    // make the result uneven.
    template <class NextOutput>
    std::uint32_t draw(std::uint32_t range, NextOutput&& next_output)
    {
        if (range == 0xFFFFFFFFu) {
            return next_output();
        }
        const std::uint32_t n = range + 1;
        for (;;) {
            const std::uint32_t v = range != 0 ? next_output() : 0;
            const std::uint32_t m = range != 0 ? 0xFFFFFFFFu : 0;
            if (v / n < m / n || m % n == range) {
                return v % n;
            }
        }
    }

    // The draw's upper bound for a number of wordings: count - 1, or 0 when
    // there are none; counts beyond the 32-bit range give the whole range.
    [[nodiscard]] std::uint32_t upper_bound(std::int64_t count) noexcept;

    // A process-wide object made by the first call whose making succeeds,
    // and never freed. std::call_once will not do under this toolchain:
    // once its callable has thrown, every later call waits forever. Here an
    // exception from `make` goes to its caller and leaves nothing made, so
    // the next call tries again; callers that arrive while one is making
    // the object wait for it.
    template <class T>
    class MadeOnce
    {
    public:
        // `make` gives a new T, or throws.
        template <class Make>
        T& get(Make&& make)
        {
            if (T* made = _made.load(std::memory_order_acquire)) {
                return *made;
            }
            const std::lock_guard hold{ _making };
            if (T* made = _made.load(std::memory_order_relaxed)) {
                return *made;
            }
            T* made = make();
            _made.store(made, std::memory_order_release);
            return *made;
        }

    private:
        std::atomic<T*> _made{ nullptr };
        std::mutex _making;
    };

    // Bounds [0, hi] and an engine, drawn from under one mutex.
    class MessageIndexGenerator
    {
    public:
        // Seeded from four 32-bit words: stream w0 + w1 * 2^32, state w2 + w3 * 2^32.
        MessageIndexGenerator(const std::array<std::uint32_t, 4>& words, std::int64_t count) noexcept;

        std::uint32_t next();

        [[nodiscard]] std::uint32_t hi() const noexcept { return _hi; }
        [[nodiscard]] Pcg32 engine();

    private:
        std::mutex _mutex;
        Pcg32 _engine;
        std::uint32_t _lo{ 0 };
        std::uint32_t _hi{ 0 };
    };
}
