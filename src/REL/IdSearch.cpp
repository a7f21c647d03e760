// The search behind id2offset, apart from the process-wide library, so
// that a table read elsewhere is searched the same way.

#include <algorithm>

#include <fmt/format.h>

#include "FatalError.h"
#include "REL/ID.h"

namespace REL::details
{
    std::uint64_t id2offset(std::span<const IdOffsetPair> table, std::uint64_t id, const SourceLocation& where)
    {
        const auto found = std::lower_bound(table.begin(), table.end(), id,
                                            [](const IdOffsetPair& entry, std::uint64_t wanted) { return entry.id < wanted; });
        if (found == table.end() || found->id != id) {
            report_fatal_error(fmt::format(
                "Failed to find the id within the address library: {}\n"
                "This means this script extender plugin is incompatible with the address library for this "
                "version of the game, and thus does not support it.",
                id),
                where);
        }
        return found->offset;
    }
}
