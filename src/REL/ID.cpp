#include "REL/ID.h"

#include <algorithm>

#include <fmt/format.h>

#include "FatalError.h"
#include "REL/AddressLibrary.h"
#include "REL/Module.h"

namespace REL
{
    std::uint64_t id2offset(std::uint64_t id)
    {
        const auto table = AddressLibrary::get().table();
        const auto found = std::lower_bound(table.begin(), table.end(), id,
                                            [](const IdOffsetPair& entry, std::uint64_t wanted) { return entry.id < wanted; });
        if (found == table.end() || found->id != id) {
            report_fatal_error(fmt::format(
                "Failed to find the id within the address library: {}\n"
                "This means this script extender plugin is incompatible with the address library for this "
                "version of the game, and thus does not support it.",
                id));
        }
        return found->offset;
    }

    std::uintptr_t AddressID::address() const
    {
        const std::uintptr_t base = GameModule::get().base();
        return base + static_cast<std::uintptr_t>(id2offset(_id));
    }
}
