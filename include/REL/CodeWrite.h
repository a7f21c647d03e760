#pragma once
// Testing and rewriting the game's code. Its pages are not writable, so
// every write lifts the protection of the range for the time of the write.

#include <cstddef>
#include <cstdint>

#include "REL/BytePattern.h"

namespace REL
{
    // Copy `count` bytes into the game's code, or set them all to `value`.
    // When Windows refuses to make the range writable, nothing is written
    // and nothing is reported.
    void write_code(std::uintptr_t address, const void* bytes, std::size_t count) noexcept;
    void fill_code(std::uintptr_t address, std::uint8_t value, std::size_t count) noexcept;
}
