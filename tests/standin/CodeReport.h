#pragma once
// Prints what the drop and store functions hold at their refusal sites, and
// follows their branches into whatever trampoline the plugin placed, so
// that a test can read the rewritten code from the game's output.

#include <cstdint>
#include <string>

namespace standin
{
    // Where an address lies: "drop+0x108", "Brindlewick.dll+0x1A2B0",
    // "branch pool+0x1C", "SkyrimSE.exe+0x...", or the bare address.
    [[nodiscard]] std::string DescribeAddress(std::uintptr_t address);

    // "code: ..." lines: the bytes at both sites, each site's stub, and the
    // instructions the drop path's stub leads to.
    void PrintCode();

    // Changes one byte of the drop ("drop") or store ("store") function.
    bool AlterCode(const std::string& function, std::uint32_t offset);

    // Moves the drop function's save slot of r14 to [rsp+displacement]: its
    // save in the prologue and both of its reloads.
    bool MoveR14Slot(std::uint8_t displacement);
}
