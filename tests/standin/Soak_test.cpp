// Eight game threads at once on both patched paths, with the random wording
// on: quest items and ordinary items dropped and stored, in a random order
// of each thread's own. Every notification must carry a whole, right text,
// every store its own value and flag, and every container lock taken must
// be released by the thread that took it. A crash, a hang or a torn text
// fails the test.
//
// BRINDLEWICK_SOAK_WARNINGS sets the number of warnings in all (make soak
// gives 200,000); the suite runs a smaller number.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "AddressLibraryFile.h"
#include "GameWorld.h"
#include "Hooks.h"
#include "SKSE/Trampoline.h"
#include "Settings.h"
#include "support/GameStandIn.h"
#include "support/TestSupport.h"

namespace
{
    constexpr unsigned Threads = 8;
    constexpr std::uint64_t SuiteWarnings = 40'000;
    constexpr std::int64_t Wordings = 7;
    // Far longer than the largest soak needs; past it the threads are stuck.
    constexpr auto Patience = std::chrono::minutes(4);

    std::uint64_t warnings_wanted()
    {
        const char* value = std::getenv("BRINDLEWICK_SOAK_WARNINGS");
        const std::uint64_t wanted = value ? std::strtoull(value, nullptr, 10) : 0;
        return wanted > 0 ? wanted : SuiteWarnings;
    }

    // What the player does with which item, and the quest the text names.
    struct Action
    {
        const char* item;
        bool store;
        const char* name;  // null: the game's own warning
    };

    // "Main Quest" holds the amulet through its second container; the
    // letter's quest has no name but its editor ID; nothing holds the
    // dagger or the coin.
    const Action Actions[] = {
        { "quest", false, "Main Quest [0003372B]" },  { "quest", true, "Main Quest [0003372B]" },
        { "letter", false, "DA05Store [0002C9A1]" },  { "letter", true, "DA05Store [0002C9A1]" },
        { "ordinary", false, nullptr },               { "ordinary", true, nullptr },
        { "bare", false, nullptr },                   { "bare", true, nullptr },
    };
    constexpr std::size_t ActionCount = std::size(Actions);

    // A store's value names its thread and turn; its flag, the thread.
    std::uintptr_t store_value(unsigned thread, std::uint64_t turn) { return std::uintptr_t{ thread } << 48 | turn; }

    // The texts one action may show: any of the wordings, or the game's text.
    std::set<std::string> texts_of(const Action& action)
    {
        if (!action.name) {
            return { std::string{ standin::DropWarningText() } };
        }
        std::set<std::string> texts;
        for (std::int64_t i = 0; i < Wordings; ++i) {
            texts.insert(fmt::format("$BRWK_Msg{:02}{{{}}}", i, action.name));
        }
        return texts;
    }

    // Opens once every thread is waiting, so that they start together.
    class StartGate
    {
    public:
        void wait()
        {
            std::unique_lock hold{ _mutex };
            _changed.wait(hold, [&] { return _open; });
        }
        void open()
        {
            {
                const std::lock_guard hold{ _mutex };
                _open = true;
            }
            _changed.notify_all();
        }

    private:
        std::mutex _mutex;
        std::condition_variable _changed;
        bool _open{ false };
    };

    class Finished
    {
    public:
        void one_more()
        {
            {
                const std::lock_guard hold{ _mutex };
                ++_count;
            }
            _changed.notify_all();
        }
        bool all_within(unsigned expected, std::chrono::minutes patience)
        {
            std::unique_lock hold{ _mutex };
            return _changed.wait_for(hold, patience, [&] { return _count == expected; });
        }

    private:
        std::mutex _mutex;
        std::condition_variable _changed;
        unsigned _count{ 0 };
    };

    // Each thread's own order of actions (xorshift, seeded by the thread).
    struct Turns
    {
        std::uint64_t state;
        std::size_t next() noexcept
        {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            return static_cast<std::size_t>(state % ActionCount);
        }
    };

    struct Played
    {
        std::uint64_t drops[ActionCount]{};  // per action, drops made
        std::vector<std::uint64_t> storeTurns[ActionCount];
    };

    void play(unsigned thread, std::uint64_t turns, Played& played)
    {
        Turns order{ 0x9E3779B97F4A7C15ULL * (thread + 1) };
        for (std::uint64_t turn = 0; turn < turns; ++turn) {
            const std::size_t index = order.next();
            const Action& action = Actions[index];
            void* entry = standin::FindItem(action.item)->entry;
            if (action.store) {
                StandIn_StoreItem(entry, store_value(thread, turn), static_cast<std::uint8_t>(thread));
                played.storeTurns[index].push_back(turn);
            } else {
                StandIn_DropItem(entry, 1);
                ++played.drops[index];
            }
        }
    }

    class Soak : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            test::wait_for_the_game_slot();
            standin::BuildWorld();
            ASSERT_TRUE(standin::WriteOwnAddressLibrary(_folder.path()));
            Config::printQuestFormID.value = true;
            Config::useRandomMessages.value = true;
            Config::totalMessageCount.value = Wordings;
            SKSE::ReserveTrampoline(64, false);
            Hooks::Install();
            standin::ClearNotifications();
        }

    private:
        test::ScratchFolder _folder{ "game" };
        test::ScopedEnvironment _runtime{ L"SKSE_RUNTIME", test::executable_name() };
    };

    TEST_F(Soak, EightGameThreadsDropAndStoreWithRandomWording)
    {
        const std::uint64_t warnings = warnings_wanted();
        const std::uint64_t perThread = (warnings + Threads - 1) / Threads;
        std::vector<Played> played(Threads);
        StartGate gate;
        Finished finished;
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < Threads; ++t) {
            threads.emplace_back([&, t] {
                gate.wait();
                play(t, perThread, played[t]);
                finished.one_more();
            });
        }
        const auto start = std::chrono::steady_clock::now();
        gate.open();
        if (!finished.all_within(Threads, Patience)) {
            ADD_FAILURE() << "the game threads are stuck: a deadlock";
            std::fflush(nullptr);
            std::_Exit(1);
        }
        for (auto& thread : threads) {
            thread.join();
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%llu warnings on %u threads in %.2f s\n",
                    static_cast<unsigned long long>(perThread * Threads), Threads, seconds);

        // Every text whole and right; stores by their value, drops by count.
        std::map<std::string, std::uint64_t> dropsByText;
        std::map<std::uintptr_t, std::string> storesByValue;
        const auto& shown = standin::Notifications();
        ASSERT_EQ(shown.size(), perThread * Threads);
        for (const auto& notification : shown) {
            if (notification.value == 0 && notification.flag == 1) {
                ++dropsByText[notification.text];
            } else {
                ASSERT_EQ(notification.flag, notification.value >> 48) << "a store's flag and value apart";
                ASSERT_TRUE(storesByValue.emplace(notification.value, notification.text).second)
                    << "a store shown twice: " << std::hex << notification.value;
            }
        }

        std::map<std::set<std::string>, std::uint64_t> dropsExpected;
        for (std::size_t index = 0; index < ActionCount; ++index) {
            const auto texts = texts_of(Actions[index]);
            for (unsigned t = 0; t < Threads; ++t) {
                dropsExpected[texts] += played[t].drops[index];
                for (const std::uint64_t turn : played[t].storeTurns[index]) {
                    const auto found = storesByValue.find(store_value(t, turn));
                    ASSERT_NE(found, storesByValue.end()) << "thread " << t << " turn " << turn << ": no notification";
                    ASSERT_TRUE(texts.contains(found->second)) << "thread " << t << " turn " << turn << ": " << found->second;
                }
            }
        }
        std::map<std::set<std::string>, std::uint64_t> dropsSeen;
        for (const auto& [text, count] : dropsByText) {
            bool known = false;
            for (const auto& [texts, expected] : dropsExpected) {
                if (texts.contains(text)) {
                    dropsSeen[texts] += count;
                    known = true;
                }
            }
            ASSERT_TRUE(known) << "a drop showed \"" << text << "\"";
        }
        for (const auto& [texts, expected] : dropsExpected) {
            EXPECT_EQ(dropsSeen[texts], expected) << *texts.begin();
        }

        // Random wording: with this many warnings, every wording shows up.
        std::set<std::string> wordings;
        for (const auto& [text, count] : dropsByText) {
            wordings.insert(text.substr(0, text.find('{')));
        }
        EXPECT_EQ(wordings.size(), static_cast<std::size_t>(Wordings) + 1) << "the wordings and the game's own text";

        const standin::LockStatistics locks = standin::Locks();
        EXPECT_GT(locks.takes, 0u);
        EXPECT_EQ(locks.takes, locks.releases);
        EXPECT_EQ(locks.unbalanced, 0u);
        EXPECT_EQ(locks.held, 0u);
        EXPECT_EQ(locks.deepest, 2u);
    }
}
