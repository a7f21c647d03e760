/*
 * Registration and running meet in one shared map: add_subject fills it, and run_all_subjects
 * later walks it and calls the subjects whose names match, case included.
 */
#include "Bench.h"

#include <algorithm>
#include <map>
#include <vector>

namespace bench
{
    namespace
    {
        std::map<std::string, Subject>& subjects()
        {
            // Built on the first call, so namespace-scope constants in other files can register
            // during start-up, whatever order those files are initialised in.
            static std::map<std::string, Subject> all;
            return all;
        }
    }

    bool add_subject(std::string name, Subject subject)
    {
        // A name already taken keeps its first subject.
        subjects().emplace(std::move(name), subject);
        return true;
    }

    void run_all_subjects(const std::string& only)
    {
        for (const auto& [name, subject] : subjects()) {
            if (only.empty() || name.find(only) != std::string::npos) {
                subject();
            }
        }
    }

    double median_milliseconds(int runs, const std::function<void()>& work, const std::function<void()>& after)
    {
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) {
            const auto start = std::chrono::steady_clock::now();
            work();
            const auto end = std::chrono::steady_clock::now();
            times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
            if (after) {
                after();
            }
        }
        std::sort(times.begin(), times.end());
        // `runs` must be at least 1; an even count gives the upper middle, index 2 of 4.
        return times[times.size() / 2];
    }
}
