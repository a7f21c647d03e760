// The reads of the game records' own fields: nothing here calls the game,
// so it works on any bytes laid out as the records are.

#include <cstring>

#include "GameRecords.h"

namespace Game
{
    std::uint32_t PooledString::header_length() const noexcept
    {
        // The header's length word lies 8 bytes before the first character;
        // its top byte belongs to something else.
        std::uint32_t word = 0;
        std::memcpy(&word, data - 8, sizeof word);
        return word & 0x00FF'FFFF;
    }

    std::uint16_t CountedString::effective_length() const noexcept
    {
        if (length != 0xFFFF) {
            return length;
        }
        return static_cast<std::uint16_t>(text().size());
    }

    bool IsQuestObject(const QuestAlias* alias)
    {
        return ((alias->flags >> 2) & 1) != 0;
    }

    namespace details
    {
        bool presence_bit(const std::uint8_t* presence, std::uint32_t type) noexcept
        {
            if (presence == nullptr || type / 8 >= ExtraDataTypeLimit / 8) {
                return false;
            }
            return (presence[type / 8] & (1u << (type % 8))) != 0;
        }
    }
}
