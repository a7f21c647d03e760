/*
 * Draws random message indexes from zero up to the configured message count less one. One
 * generator serves the whole process, made on first use and seeded from the system's random
 * device. Its mutex guards the engine's state, so threads can draw at the same time. The count is
 * read when the generator is made.
 */
#include "MessageIndex.h"

#include <limits>
#include <random>

#include "Settings.h"

namespace details
{
    void Pcg32::seed(std::uint64_t stream, std::uint64_t initial_state) noexcept
    {
        // Unsigned arithmetic wraps modulo 2^64, as the engine requires.
        _increment = (stream << 1) | 1;
        // Needs the new increment, so that is set first.
        _state = (initial_state + _increment) * Multiplier + _increment;
    }

    std::uint32_t Pcg32::operator()() noexcept
    {
        const std::uint64_t old = _state;
        _state = old * Multiplier + _increment;
        const auto x = static_cast<std::uint32_t>(((old >> 18) ^ old) >> 27);
        const auto rot = static_cast<std::uint32_t>(old >> 59);
        // The mask turns a shift by 32, undefined for a 32-bit value, into 0 when rot is 0; both
        // halves are then x.
        return (x >> rot) | (x << ((32 - rot) & 31));
    }

    std::uint32_t upper_bound(std::int64_t count) noexcept
    {
        if (count <= 1) {
            return 0;
        }
        constexpr auto widest = static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max());
        // The bound is inclusive: a count of 5 gives 4. Counts above 2^32 are held at the largest
        // 32-bit value.
        return static_cast<std::uint32_t>(count - 1 > widest ? widest : count - 1);
    }

    MessageIndexGenerator::MessageIndexGenerator(const std::array<std::uint32_t, 4>& words,
                                                 std::int64_t count) noexcept :
        _hi(upper_bound(count))
    {
        // The second word is widened before the shift, which would otherwise lose its bits.
        const std::uint64_t stream = words[0] | (std::uint64_t{ words[1] } << 32);
        const std::uint64_t state = words[2] | (std::uint64_t{ words[3] } << 32);
        _engine.seed(stream, state);
    }

    std::uint32_t MessageIndexGenerator::next()
    {
        const std::lock_guard lock{ _mutex };
        return _lo + draw(_hi - _lo, _engine);
    }

    Pcg32 MessageIndexGenerator::engine()
    {
        const std::lock_guard lock{ _mutex };
        // Returns a copy, so drawing from it does not advance the generator.
        return _engine;
    }
}

namespace
{
    details::MessageIndexGenerator* MakeGenerator()
    {
        std::random_device device;
        // Drawn in this order: w0, w1 make the stream, w2, w3 the state.
        std::array<std::uint32_t, 4> words{};
        for (auto& word : words) {
            word = device();
        }
        return new details::MessageIndexGenerator(words, Config::totalMessageCount.value);
    }
}

std::uint32_t NextMessageIndex()
{
    // Never freed: a game thread may still draw while the process exits.
    static details::MadeOnce<details::MessageIndexGenerator> generator;
    return generator.get(MakeGenerator).next();
}
