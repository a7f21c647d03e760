/*
 * Reads the machine code of the running drop and store functions and prints it, and can alter
 * single bytes of it. PrintCode dumps the refusal sites, then follows each branch it recognises
 * through its stub, with DescribeAddress turning raw addresses into names that stay the same
 * between runs where it can. AlterCode and MoveR14Slot change the code through WriteCodeByte, so
 * they matter only if called before whatever is meant to meet the altered bytes.
 */
#include "CodeReport.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <windows.h>

#include "GameWorld.h"
#include "Host.h"

namespace standin
{
    namespace
    {
        const auto* DropCode() { return reinterpret_cast<const std::uint8_t*>(&StandIn_DropItem); }
        const auto* StoreCode() { return reinterpret_cast<const std::uint8_t*>(&StandIn_StoreItem); }

        std::string Hex(std::uint64_t value)
        {
            char text[24];
            std::snprintf(text, sizeof text, "0x%" PRIX64, value);
            return text;
        }

        // Each byte after the first brings its own leading space, and " FF" with its terminator
        // just fills the buffer.
        std::string Bytes(const std::uint8_t* code, std::size_t count)
        {
            std::string text;
            for (std::size_t i = 0; i < count; ++i) {
                char byte[4];
                std::snprintf(byte, sizeof byte, i ? " %02X" : "%02X", code[i]);
                text += byte;
            }
            return text;
        }

        // Looks only at modules already loaded, and a null name means the executable. `base` is
        // also set when the address lies outside the module, so only the result tells whether it
        // applies.
        bool InModule(const wchar_t* name, std::uintptr_t address, std::uintptr_t& base)
        {
            auto* module = reinterpret_cast<const std::uint8_t*>(::GetModuleHandleW(name));
            if (module == nullptr) {
                return false;
            }
            const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
            const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(module + dos->e_lfanew);
            base = reinterpret_cast<std::uintptr_t>(module);
            return address >= base && address < base + nt->OptionalHeader.SizeOfImage;
        }

        // Operands inside code are not aligned, hence the copy instead of a dereference.
        std::uint64_t Read64(std::uintptr_t address)
        {
            std::uint64_t value = 0;
            std::memcpy(&value, reinterpret_cast<const void*>(address), 8);
            return value;
        }

        std::int32_t Read32(std::uintptr_t address)
        {
            std::int32_t value = 0;
            std::memcpy(&value, reinterpret_cast<const void*>(address), 4);
            return value;
        }

        // The stub a 5-byte call or jump at `site` leads to, and the stub's
        // destination when it is the 14-byte absolute jump.
        void PrintBranch(const char* name, std::uintptr_t site)
        {
            // The displacement is signed and counts from the end of the 5-byte instruction. At
            // drop+0x54 a displacement of 0x20 leads to drop+0x79.
            const std::uintptr_t stub = site + 5 + static_cast<std::intptr_t>(Read32(site + 1));
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(stub);
            std::printf("code: %s branch -> %s\n", name, DescribeAddress(stub).c_str());
            std::printf("code: %s stub: %s\n", name, Bytes(bytes, 14).c_str());
            // FF 25 with a zero displacement jumps through the 8 bytes that follow it, so the
            // destination starts at byte 6.
            if (std::memcmp(bytes, "\xFF\x25\x00\x00\x00\x00", 6) == 0) {
                std::printf("code: %s stub -> %s\n", name, DescribeAddress(Read64(stub + 6)).c_str());
            }
        }

        // The call-and-resume code the drop stub leads to, instruction by
        // instruction, as far as the forms it may hold go.
        void PrintSequence(std::uintptr_t at)
        {
            std::string text;
            // The limit stops the walk if the code never reaches a jump. An unknown instruction
            // ends it too, since its length is not known.
            for (int count = 0; count < 8; ++count) {
                const auto* code = reinterpret_cast<const std::uint8_t*>(at);
                if (code[0] == 0xFF && (code[1] == 0x15 || code[1] == 0x25)) {
                    // The operand is relative to the end of this 6-byte instruction and locates a
                    // slot that holds the destination, not the destination itself.
                    const std::uintptr_t slot = at + 6 + static_cast<std::intptr_t>(Read32(at + 2));
                    text += std::string{ code[1] == 0x15 ? "call " : "jmp " } + DescribeAddress(Read64(slot));
                    // Nothing after the jump runs, and what lies there may be data such as the
                    // slots.
                    if (code[1] == 0x25) {
                        break;
                    }
                    at += 6;
                } else if (std::memcmp(code, "\x4C\x8B\x74\x24", 4) == 0) {
                    text += "mov r14, [rsp+" + Hex(code[4]) + "]";
                    at += 5;
                } else if (std::memcmp(code, "\x48\x83\xEC", 3) == 0 || std::memcmp(code, "\x48\x83\xC4", 3) == 0) {
                    text += std::string{ code[2] == 0xEC ? "sub" : "add" } + " rsp, " + Hex(code[3]);
                    at += 4;
                } else {
                    text += "bytes " + Bytes(code, 8);
                    break;
                }
                text += "; ";
            }
            std::printf("code: drop sequence: %s\n", text.c_str());
        }
    }

    // The order of the checks matters. The two functions lie within the executable's image, so
    // they are tested before it, or they would be reported as plain SkyrimSE.exe offsets.
    std::string DescribeAddress(std::uintptr_t address)
    {
        const auto drop = reinterpret_cast<std::uintptr_t>(DropCode());
        const auto store = reinterpret_cast<std::uintptr_t>(StoreCode());
        if (address >= drop && address < drop + 0x110) {
            return "drop+" + Hex(address - drop);
        }
        if (address >= store && address < store + 0x3D0) {
            return "store+" + Hex(address - store);
        }
        std::uintptr_t base = 0;
        if (InModule(L"Brindlewick.dll", address, base)) {
            return "Brindlewick.dll+" + Hex(address - base);
        }
        if (InBranchPool(address)) {
            return "branch pool";
        }
        if (InModule(nullptr, address, base)) {
            return "SkyrimSE.exe+" + Hex(address - base);
        }
        // The smaller address is taken from the larger because the unsigned difference would
        // otherwise wrap. The shift by 20 rounds down to whole MiB.
        const std::uint64_t distance = address > drop ? address - drop : drop - address;
        return "own block " + Hex(address) + " (" + std::to_string(distance >> 20) + " MiB from the game's code)";
    }

    void PrintCode()
    {
        const auto drop = reinterpret_cast<std::uintptr_t>(DropCode());
        const auto store = reinterpret_cast<std::uintptr_t>(StoreCode());
        // These 28 bytes run up to the end of the 5-byte jump at 0x54.
        std::printf("code: drop+0x3D: %s\n", Bytes(DropCode() + 0x3D, 0x59 - 0x3D).c_str());
        std::printf("code: drop+0x108: %s\n", Bytes(DropCode() + 0x108, 7).c_str());
        std::printf("code: store+0x3A4: %s\n", Bytes(StoreCode() + 0x3A4, 0x3BA - 0x3A4).c_str());
        // A jump opcode alone does not prove a rewrite, as a tail jump after an epilogue starts
        // with E9 too. The byte before tells them apart: 5B is pop rbx, while the rewritten site
        // has a 90 there.
        if (DropCode()[0x54] == 0xE9 && DropCode()[0x53] != 0x5B) {
            PrintBranch("drop", drop + 0x54);
            // The jump at 0x54 ends at 0x59 and its displacement starts at 0x55. The destination
            // is read from byte 6, which relies on the stub being the 14-byte form.
            const std::uintptr_t stub = drop + 0x59 + static_cast<std::intptr_t>(Read32(drop + 0x55));
            PrintSequence(Read64(stub + 6));
        }
        // Any first byte other than 48 counts as rewritten; the plugin's begins with 4C. Its call
        // follows 7 bytes later, at 0x3AB.
        if (StoreCode()[0x3A4] != 0x48) {
            PrintBranch("store", store + 0x3AB);
        }
    }

    namespace
    {
        // The page is made writable just for this write and then gets its former protection back.
        // On failure nothing has been changed.
        bool WriteCodeByte(const std::uint8_t* function, std::uint32_t offset, std::uint8_t value)
        {
            auto* code = const_cast<std::uint8_t*>(function) + offset;
            DWORD old = 0;
            if (!::VirtualProtect(code, 1, PAGE_EXECUTE_READWRITE, &old)) {
                return false;
            }
            *code = value;
            ::VirtualProtect(code, 1, old, &old);
            return true;
        }
    }

    bool AlterCode(const std::string& function, std::uint32_t offset)
    {
        // Any other function name gives null, and so false.
        const std::uint8_t* code = function == "drop" ? DropCode() : function == "store" ? StoreCode() : nullptr;
        // Flipping the lowest bit is sure to change the byte, E9 to E8 for example, and a second
        // call with the same arguments restores it.
        return code != nullptr && WriteCodeByte(code, offset, static_cast<std::uint8_t>(code[offset] ^ 0x01));
    }

    bool MoveR14Slot(std::uint8_t displacement)
    {
        // mov [rsp+0x40], r14 at 0x06, mov r14, [rsp+0x40] at 0x49 and 0x66:
        // the displacement is each one's last byte.
        for (std::uint32_t offset : { 0x0Au, 0x4Du, 0x6Au }) {
            // Each of these instructions is 5 bytes long, so its leading 4C lies 4 before the
            // displacement. Both bytes are checked before writing. A mismatch at a later place
            // leaves the earlier ones moved, and once the slot has left 0x40 another call returns
            // false.
            if (DropCode()[offset - 4] != 0x4C || DropCode()[offset] != 0x40 ||
                !WriteCodeByte(DropCode(), offset, displacement)) {
                return false;
            }
        }
        return true;
    }
}
