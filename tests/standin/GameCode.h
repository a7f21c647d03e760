#pragma once
// What GameCode.S offers the C++ side besides the game's functions: a call
// that checks the callee-saved registers around a game function.

#include <cstdint>

// The callee-saved registers after a call, in GameCode.S's order
// (rbx, rbp, rdi, rsi, r12, r13, r14, r15), and rsp after and before it.
struct RegisterReport
{
    std::uint64_t registers[8];
    std::uint64_t rspAfter;
    std::uint64_t rspBefore;
};

extern "C" {
    // Loads StandIn_KnownRegisters into the callee-saved registers, calls
    // `function` with three arguments, and reports the registers after it.
    std::uint64_t StandIn_CallChecked(const void* function, std::uint64_t a1, std::uint64_t a2, std::uint64_t a3,
                                      RegisterReport* report);
    extern const std::uint64_t StandIn_KnownRegisters[8];
}
