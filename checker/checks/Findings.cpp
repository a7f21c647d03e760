/*
 * Finds a run's earliest problem in one pass and returns a pointer into the report's own findings.
 */
#include "checks/Findings.h"

namespace Checker
{
    const Finding* Report::reason() const
    {
        const Finding* first = nullptr;
        for (const Finding& finding : findings) {
            if (finding.status == Status::problem && (!first || finding.stage < first->stage)) {
                first = &finding;
            }
        }
        return first;
    }
}
