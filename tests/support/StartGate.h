#pragma once
// Lets a number of threads start their work at the same moment.

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace test
{
    // std::latch would do, but without futexes libstdc++ 12 waits for an
    // atomic by reading it, then taking a mutex and waiting on a condition
    // variable, while the side that changes the value notifies without that
    // mutex. A notification that falls between the read and the wait is lost
    // for good: threads were seen left waiting at a latch that every thread
    // had passed. A condition variable over state that its mutex guards
    // cannot lose one.
    class StartGate
    {
    public:
        explicit StartGate(std::size_t threads) : _waiting(threads) {}

        // Blocks until every thread has arrived.
        void arrive_and_wait()
        {
            std::unique_lock hold{ _mutex };
            if (--_waiting == 0) {
                _open.notify_all();
                return;
            }
            _open.wait(hold, [this] { return _waiting == 0; });
        }

    private:
        std::mutex _mutex;
        std::condition_variable _open;
        std::size_t _waiting;
    };
}
