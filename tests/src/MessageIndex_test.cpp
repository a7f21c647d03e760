// The random wording index: the PCG32 engine against its published
// outputs, the bounded draw's acceptance rule, the generator's bounds, and
// the process-wide generator under many threads.

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <windows.h>

#include "MessageIndex.h"
#include "Settings.h"
#include "support/StartGate.h"
#include "support/TestSupport.h"

// Every allocation of this program comes here, so that a test can make the
// next one fail as running out of memory would.
namespace
{
    std::atomic<bool> failNextAllocation{ false };
}

// The process heap, not malloc and free, so that the compiler does not take
// the pair for a mismatch with the new and delete it sees inlined.
void* operator new(std::size_t size)
{
    if (failNextAllocation.exchange(false)) {
        throw std::bad_alloc{};
    }
    if (void* memory = ::HeapAlloc(::GetProcessHeap(), 0, size != 0 ? size : 1)) {
        return memory;
    }
    throw std::bad_alloc{};
}

void operator delete(void* memory) noexcept
{
    if (memory != nullptr) {
        ::HeapFree(::GetProcessHeap(), 0, memory);
    }
}

void operator delete(void* memory, std::size_t) noexcept
{
    operator delete(memory);
}

namespace
{
    using ::testing::Each;
    using ::testing::ElementsAreArray;
    using ::testing::Lt;

    // The first outputs of the engine's own demonstration program, seeded
    // with initial state 42 and stream 54.
    constexpr std::array<std::uint32_t, 6> Published{ 0xa15c02b7, 0x7b47f409, 0xba1d3330,
                                                      0x83d2f293, 0xbfa4784b, 0xcbed606e };
    // The same seed as the four words the generator draws: stream, then state.
    constexpr std::array<std::uint32_t, 4> PublishedWords{ 54, 0, 42, 0 };

    template <class Next>
    std::vector<std::uint32_t> take(std::size_t count, Next&& next)
    {
        std::vector<std::uint32_t> values(count);
        // By reference: the caller's engine advances.
        std::generate(values.begin(), values.end(), [&] { return next(); });
        return values;
    }

    TEST(Pcg32, GivesThePublishedOutputsForThePublishedSeed)
    {
        details::Pcg32 engine;
        engine.seed(54, 42);
        EXPECT_THAT(take(Published.size(), engine), ElementsAreArray(Published));
    }

    TEST(MessageIndexGenerator, MakesStreamAndStateFromTheWordsInOrder)
    {
        details::MessageIndexGenerator generator{ { 0x89ABCDEF, 0x01234567, 0x76543210, 0xFEDCBA98 }, 5 };
        details::Pcg32 expected;
        expected.seed(0x0123456789ABCDEF, 0xFEDCBA9876543210);
        EXPECT_EQ(generator.engine().state(), expected.state());
        EXPECT_EQ(generator.engine().increment(), expected.increment());
    }

    TEST(MessageIndexGenerator, ReducesTheEngineOutputsToTheCount)
    {
        // None of the published outputs is among the few top ones that are drawn again.
        for (const std::int64_t count : { std::int64_t{ 5 }, std::int64_t{ 4 }, std::int64_t{ 1000 }, std::int64_t{ 1 } << 32 }) {
            details::MessageIndexGenerator generator{ PublishedWords, count };
            std::vector<std::uint32_t> expected;
            for (const std::uint32_t output : Published) {
                expected.push_back(count == std::int64_t{ 1 } << 32 ? output : output % static_cast<std::uint32_t>(count));
            }
            EXPECT_THAT(take(Published.size(), [&] { return generator.next(); }), ElementsAreArray(expected)) << count;
        }
    }

    struct DrawCase
    {
        std::uint32_t range;
        std::vector<std::uint32_t> outputs;  // what the engine gives, in order
        std::uint32_t result;
        std::size_t taken;
    };

    TEST(BoundedDraw, RedrawsOnlyTheOutputsThatWouldMakeTheResultUneven)
    {
        const DrawCase cases[] = {
            // n = 5: only the top output is drawn again.
            { 4, { 0xFFFFFFFF, 7 }, 2, 2 },
            { 4, { 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFE }, 4, 3 },
            { 4, { 0xFFFFFFFE }, 4, 1 },
            // n = 6: the top four outputs are drawn again.
            { 5, { 0xFFFFFFFC, 0xFFFFFFFB }, 5, 2 },
            // Powers of two take every output.
            { 3, { 0xFFFFFFFF }, 3, 1 },
            { 0x7FFFFFFF, { 0xFFFFFFFF }, 0x7FFFFFFF, 1 },
            // The whole 32-bit range is the output itself.
            { 0xFFFFFFFF, { 0xFFFFFFFF }, 0xFFFFFFFF, 1 },
            // A single index takes no output at all.
            { 0, {}, 0, 0 },
        };
        for (const auto& c : cases) {
            std::size_t taken = 0;
            const auto result = details::draw(c.range, [&] {
                EXPECT_LT(taken, c.outputs.size()) << "range " << c.range;
                return taken < c.outputs.size() ? c.outputs[taken++] : 0u;
            });
            EXPECT_EQ(result, c.result) << "range " << c.range;
            EXPECT_EQ(taken, c.taken) << "range " << c.range;
        }
    }

    TEST(MessageIndexGenerator, BoundsTheIndexByTheCount)
    {
        const std::pair<std::int64_t, std::uint32_t> cases[] = {
            { INT64_MIN, 0 }, { -3, 0 }, { 0, 0 }, { 1, 0 }, { 2, 1 }, { 5, 4 },
            { std::int64_t{ 1 } << 32, 0xFFFFFFFF },
            // More wordings than an index can name: all it can name, not the low bits.
            { (std::int64_t{ 1 } << 32) + 1, 0xFFFFFFFF }, { INT64_MAX, 0xFFFFFFFF },
        };
        for (const auto& [count, hi] : cases) {
            EXPECT_EQ((details::MessageIndexGenerator{ PublishedWords, count }.hi()), hi) << count;
        }
    }

    TEST(MessageIndexGenerator, WithOneIndexAlwaysGivesZeroAndLeavesTheEngineAlone)
    {
        for (const std::int64_t count : { 1, 0, -3 }) {
            details::MessageIndexGenerator generator{ PublishedWords, count };
            const auto before = generator.engine().state();
            EXPECT_THAT(take(100, [&] { return generator.next(); }), Each(0u)) << count;
            EXPECT_EQ(generator.engine().state(), before) << count;
        }
    }

    TEST(MessageIndexGenerator, ConcurrentDrawsEachTakeTheirOwnOutput)
    {
        // With the whole range every draw is one engine output, so the draws
        // of all threads together are exactly the engine's first outputs.
        constexpr std::size_t Threads = 8, PerThread = 5000;
        details::MessageIndexGenerator generator{ PublishedWords, std::int64_t{ 1 } << 32 };
        std::vector<std::vector<std::uint32_t>> drawn(Threads);
        std::vector<std::thread> threads;
        for (auto& mine : drawn) {
            threads.emplace_back([&] { mine = take(PerThread, [&] { return generator.next(); }); });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        std::vector<std::uint32_t> all;
        for (const auto& mine : drawn) {
            all.insert(all.end(), mine.begin(), mine.end());
        }

        details::Pcg32 sequential;
        sequential.seed(54, 42);
        std::vector<std::uint32_t> expected = take(Threads * PerThread, sequential);
        std::sort(all.begin(), all.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(all, expected);
        EXPECT_EQ(generator.engine().state(), sequential.state());
    }

    TEST(NextMessageIndex, DrawsWithinTheCountFromManyThreads)
    {
        Config::totalMessageCount.value = 5;
        std::vector<std::vector<std::uint32_t>> drawn(8);
        std::vector<std::thread> threads;
        for (auto& mine : drawn) {
            threads.emplace_back([&] { mine = take(2000, NextMessageIndex); });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        std::vector<bool> seen(5);
        for (const auto& mine : drawn) {
            EXPECT_THAT(mine, Each(Lt(5u)));
            for (const auto index : mine) {
                seen[std::min<std::uint32_t>(index, 4)] = true;
            }
        }
        EXPECT_THAT(seen, Each(true));
    }

    TEST(NextMessageIndex, TakesTheCountOnceOnly)
    {
        Config::totalMessageCount.value = 1;
        EXPECT_EQ(NextMessageIndex(), 0u);
        Config::totalMessageCount.value = 1000;
        EXPECT_THAT(take(200, NextMessageIndex), Each(0u));
    }

    TEST(NextMessageIndex, KeepsItsCountWhenTheSettingShrinks)
    {
        Config::totalMessageCount.value = 3;
        NextMessageIndex();
        Config::totalMessageCount.value = 1;
        const auto drawn = take(200, NextMessageIndex);
        EXPECT_THAT(drawn, Each(Lt(3u)));
        EXPECT_NE(std::count(drawn.begin(), drawn.end(), 0u), 200);
    }

    // Some runtimes have given std::random_device a fixed sequence, which
    // would give every game the same wordings in the same order.
    TEST(NextMessageIndex, SeedSourceIsNotAFixedSequence)
    {
        std::random_device first, second;
        const std::array<unsigned, 4> a{ first(), first(), first(), first() };
        const std::array<unsigned, 4> b{ second(), second(), second(), second() };
        EXPECT_NE(a, b);
    }

    std::vector<std::uint32_t> whole_range_draws(std::size_t count)
    {
        // With the whole 32-bit range each index is one engine output.
        Config::totalMessageCount.value = std::int64_t{ 1 } << 32;
        return take(count, NextMessageIndex);
    }

    // 16 outputs of 32 bits: two equal sequences by chance would take luck
    // of one in 2^512.
    constexpr std::size_t SeedDraws = 16;

    TEST(NextMessageIndex, IsNotSeededWithZeros)
    {
        details::MessageIndexGenerator zeros{ { 0, 0, 0, 0 }, std::int64_t{ 1 } << 32 };
        EXPECT_NE(whole_range_draws(SeedDraws), take(SeedDraws, [&] { return zeros.next(); }));
    }

    TEST(NextMessageIndex, DrawsAnotherSequenceInAnotherProcess)
    {
        const auto childDraws = test::case_file("child-draws.txt");
        std::error_code ec;
        std::filesystem::remove(childDraws, ec);
        EXPECT_EXIT(
            {
                std::ostringstream out;
                for (const auto index : whole_range_draws(SeedDraws)) {
                    out << index << '\n';
                }
                test::write_file(childDraws, out.str());
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "");

        std::vector<std::uint32_t> theirs;
        std::istringstream in{ test::read_file(childDraws) };
        for (std::uint32_t index = 0; in >> index;) {
            theirs.push_back(index);
        }
        ASSERT_EQ(theirs.size(), SeedDraws);
        EXPECT_NE(whole_range_draws(SeedDraws), theirs);
    }

    // Runs NextMessageIndex on a thread of its own and gives its result,
    // or nothing when it has not returned after a minute (a call that
    // waits forever; the thread is then left behind).
    std::optional<std::uint32_t> draw_unless_stuck()
    {
        struct Outcome
        {
            std::mutex mutex;
            std::condition_variable done;
            std::optional<std::uint32_t> index;
        };
        auto outcome = std::make_shared<Outcome>();
        std::thread drawing{ [outcome] {
            const std::uint32_t index = NextMessageIndex();
            const std::lock_guard hold{ outcome->mutex };
            outcome->index = index;
            outcome->done.notify_one();
        } };
        std::unique_lock hold{ outcome->mutex };
        if (!outcome->done.wait_for(hold, std::chrono::minutes{ 1 }, [&] { return outcome->index.has_value(); })) {
            drawing.detach();
            return std::nullopt;
        }
        hold.unlock();
        drawing.join();
        return outcome->index;
    }

    TEST(NextMessageIndex, TriesTheGeneratorAgainAfterItsCreationFailed)
    {
        Config::totalMessageCount.value = 5;
        EXPECT_THROW(
            {
                failNextAllocation = true;
                (void)NextMessageIndex();
            },
            std::bad_alloc);
        failNextAllocation = false;

        const auto index = draw_unless_stuck();
        ASSERT_TRUE(index.has_value()) << "the second call never returned";
        EXPECT_LT(*index, 5u);
        EXPECT_THAT(take(100, NextMessageIndex), Each(Lt(5u)));
    }

    TEST(MadeOnce, MakesAgainAfterAThrowAndOnceOnlyAfterASuccess)
    {
        details::MadeOnce<int> slot;
        int makings = 0;
        EXPECT_THROW(slot.get([&]() -> int* { ++makings; throw std::runtime_error("no"); }), std::runtime_error);
        int& made = slot.get([&] { ++makings; return new int{ 7 }; });
        EXPECT_EQ(made, 7);
        EXPECT_EQ(&slot.get([&] { ++makings; return new int{ 8 }; }), &made);
        EXPECT_EQ(makings, 2);
    }

    TEST(MadeOnce, MakesOneObjectForThreadsThatEnterAtOnce)
    {
        // Every thread is inside `get` before the first making ends: the
        // making is slow, and waits for all of them to have arrived.
        constexpr std::size_t Threads = 8;
        details::MadeOnce<int> slot;
        test::StartGate start{ Threads };
        std::mutex arrivedMutex;
        std::condition_variable allArrived;
        std::size_t arrived = 0;
        std::atomic<int> makings{ 0 };
        const auto make = [&] {
            ++makings;
            std::unique_lock hold{ arrivedMutex };
            allArrived.wait(hold, [&] { return arrived == Threads; });
            hold.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return new int{ 7 };
        };
        std::vector<int*> got(Threads);
        std::vector<std::thread> threads;
        for (auto& mine : got) {
            threads.emplace_back([&] {
                start.arrive_and_wait();
                {
                    const std::lock_guard hold{ arrivedMutex };
                    ++arrived;
                }
                allArrived.notify_all();
                mine = &slot.get(make);
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        EXPECT_EQ(makings.load(), 1);
        EXPECT_THAT(got, Each(got[0]));
        EXPECT_EQ(*got[0], 7);
    }
}
