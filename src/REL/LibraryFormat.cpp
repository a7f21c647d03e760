#include "REL/LibraryFormat.h"

#include "EntryDecoding.h"

namespace REL::details
{
    UnpackResult unpack_entries(std::span<const std::byte> bytes, std::int32_t pointerSize,
                                std::span<IdOffsetPair> table) noexcept
    {
        entries::Store store{ table.data() };
        return entries::walk_bytes<entries::Decoder>(bytes, pointerSize, table.size(), store);
    }
}
