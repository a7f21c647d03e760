#include "Hooks.h"

#include <cstdint>

#include <xbyak/xbyak.h>

#include "QuestItemWarning.h"
#include "REL/CodeWrite.h"
#include "REL/ID.h"
#include "SKSE/Logger.h"
#include "SKSE/Trampoline.h"

namespace Hooks
{
    namespace
    {
        constexpr REL::AddressID DropFunction{ 51857 };
        constexpr REL::AddressID StoreFunction{ 51141 };

        std::uintptr_t HandlerAddress()
        {
            return reinterpret_cast<std::uintptr_t>(&HandleQuestItemWarning);
        }

        // The drop function ends its refusal by loading the warning text,
        // setting the notification's other two arguments, reloading r14,
        // releasing its frame and tail-jumping to the notification. The text
        // load becomes "mov rcx, r14" (the inventory entry), the reload and
        // the frame release become NOPs, and the tail jump goes to code in
        // the trampoline that calls the handler on the game's frame and then
        // resumes in the function's own epilogue at 0x108.
        void InstallDropHook()
        {
            const std::uintptr_t target = DropFunction.address();
            const REL::BytePattern refusal{ "48 8B 0D ?? ?? ?? ?? 41 B0 01 33 D2 4C 8B 74 24 ?? 48 83 C4 48 5D 5B E9" };
            refusal.require_match(target + 0x3D);
            const REL::BytePattern epilogue{ "48 83 C4 48 5D 5B C3" };
            epilogue.require_match(target + 0x108);

            // Where the function saved r14, as its own reload at 0x49 reads
            // it; the byte is among those about to become NOPs.
            const auto r14Slot = static_cast<std::int8_t>(*reinterpret_cast<const std::uint8_t*>(target + 0x4D));

            {
                struct Patch : Xbyak::CodeGenerator
                {
                    Patch() : Xbyak::CodeGenerator(4096) { mov(rcx, r14); }
                };

                Patch patch;
                patch.ready();
                REL::fill_code(target + 0x3D, 0x90, 7);
                REL::write_code(target + 0x3D, patch.getCode(), patch.getSize());
            }

            REL::fill_code(target + 0x49, 0x90, 11);

            {
                // Entered by a jump at 0x54 with the game's frame still in
                // place: rsp is the function's own after push rbx, push rbp
                // and sub rsp, 0x48 on top of the return address of the
                // call into it, so rsp is 16-byte aligned here (8 + 8 + 8 +
                // 0x48 = 0x60). The call pushes 8 more, and the handler
                // starts with rsp at 8 modulo 16, as the calling convention
                // wants; its 32 bytes of shadow space are the lowest 32 bytes
                // of the game's frame, the area the game function keeps for
                // the functions it calls itself. So rsp is left as it is.
                //
                // r14 is callee-saved: the epilogue at 0x108 does not reload
                // it, and the game's own reload was overwritten, so it is
                // reloaded from the game's slot after the handler returns,
                // with rsp back where the game's reload would have seen it.
                struct Patch : Xbyak::CodeGenerator
                {
                    Patch(std::uintptr_t handler, std::uintptr_t resume, std::int8_t slot) : Xbyak::CodeGenerator(4096)
                    {
                        Xbyak::Label handlerAddress;
                        Xbyak::Label resumeAddress;
                        call(ptr[rip + handlerAddress]);
                        mov(r14, ptr[rsp + slot]);
                        jmp(ptr[rip + resumeAddress]);
                        L(handlerAddress);
                        dq(handler);
                        L(resumeAddress);
                        dq(resume);
                    }
                };

                Patch patch{ HandlerAddress(), target + 0x108, r14Slot };
                patch.ready();
                auto& trampoline = SKSE::DefaultTrampoline();
                const std::byte* sequence = trampoline.allocate_code(patch);
                trampoline.write_5branch(target + 0x54, reinterpret_cast<std::uintptr_t>(sequence), 0xE9);
            }

            SKSE::log::debug("installed drop hook");
        }

        // The store function loads the warning text and calls the
        // notification in the middle of its body; the text load becomes
        // "mov rcx, r12" (the inventory entry) and the call goes to the
        // handler, which returns to 0x3B0 like the notification would.
        void InstallStoreHook()
        {
            const std::uintptr_t target = StoreFunction.address();
            const REL::BytePattern refusal{ "48 8B 0D ?? ?? ?? ?? E8 ?? ?? ?? ?? C6 44 24 ?? ?? E9" };
            refusal.require_match(target + 0x3A4);

            struct Patch : Xbyak::CodeGenerator
            {
                Patch() : Xbyak::CodeGenerator(4096) { mov(rcx, r12); }
            };

            Patch patch;
            patch.ready();
            REL::fill_code(target + 0x3A4, 0x90, 7);
            REL::write_code(target + 0x3A4, patch.getCode(), patch.getSize());
            SKSE::DefaultTrampoline().write_5branch(target + 0x3AB, HandlerAddress(), 0xE8);

            SKSE::log::debug("installed store hook");
        }
    }

    void Install()
    {
        // Before the first write to the game's code: a library that lacks
        // one of the handler's IDs ends the game now, not at a refused drop.
        Game::ResolveWarningInterface();
        InstallDropHook();
        InstallStoreHook();
        SKSE::log::debug("hooks installed");
    }
}
