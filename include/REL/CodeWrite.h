#pragma once
// Testing and rewriting the game's code. Its pages are not writable, so
// every write lifts the protection of the range for the time of the write.

#include <cstddef>
#include <cstdint>

#include "REL/BytePattern.h"

namespace REL
{
    // What became of a write into the game's code. When Windows refuses to
    // make the range writable, nothing of it is written and `error` holds
    // the code Windows gave for the refusal.
    struct [[nodiscard]] CodeWriteResult
    {
        bool written{ false };
        std::uint32_t error{ 0 };
    };

    // Copy `count` bytes into the game's code, or set them all to `value`:
    // the whole range in one change of protection, or none of it. A written
    // range is flushed from the instruction cache, as Windows asks of a
    // program that changes code.
    CodeWriteResult write_code(std::uintptr_t address, const void* bytes, std::size_t count) noexcept;
    CodeWriteResult fill_code(std::uintptr_t address, std::uint8_t value, std::size_t count) noexcept;
}
