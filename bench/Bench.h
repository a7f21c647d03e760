#pragma once
// The benchmark harness: subjects register a function that measures and
// prints their figures; main runs them all, in name order.

#include <chrono>
#include <functional>
#include <string>

namespace bench
{
    using Subject = void (*)();

    // Registers `subject` under `name`; returns true so it can initialise a
    // namespace-scope constant.
    bool add_subject(std::string name, Subject subject);

    // Every subject, or those whose name holds `only` when it is not empty.
    void run_all_subjects(const std::string& only = {});

    // The median wall time of `runs` calls of `work`, in milliseconds. When
    // given, `after` runs untimed after each call (to release what the call
    // made, say, when the release is not part of the figure).
    [[nodiscard]] double median_milliseconds(int runs, const std::function<void()>& work,
                                             const std::function<void()>& after = {});

    // Makes the compiler treat everything `data` points to as read, so the
    // writes a measurement makes are not optimised away.
    inline void keep(const void* data)
    {
        asm volatile("" : : "r"(data) : "memory");
    }
}
