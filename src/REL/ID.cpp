/*
 * Turns an address library ID into an address in the running game. The offset found for the ID is
 * checked against the image's sections before the module's base is added.
 */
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
        const GameModule& game = GameModule::get();
        const std::uint64_t offset = id2offset(_id);
        details::require_place(game.layout(), game.version(), _id, offset, _use);
        return game.base() + static_cast<std::uintptr_t>(offset);
    }
}
