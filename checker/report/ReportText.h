#pragma once
// The findings in the two forms the checker prints: plain words for a
// player, one line per check and then the verdict, or one JSON object.

#include <string>

#include "checks/Findings.h"

namespace Checker
{
    [[nodiscard]] std::string PlainReport(const Report& report);
    [[nodiscard]] std::string JsonReport(const Report& report);
}
