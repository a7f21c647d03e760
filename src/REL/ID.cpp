#include "REL/ID.h"

#include "SourceLocation.h"
#include "REL/AddressLibrary.h"
#include "REL/Module.h"

namespace REL
{
    std::uint64_t id2offset(std::uint64_t id)
    {
        return details::id2offset(AddressLibrary::get().table(), id, SourceLocation::current());
    }

    std::uintptr_t AddressID::address() const
    {
        const std::uintptr_t base = GameModule::get().base();
        return base + static_cast<std::uintptr_t>(id2offset(_id));
    }
}
