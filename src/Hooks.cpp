#include "Hooks.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <xbyak/xbyak.h>

#include "FatalError.h"
#include "PatchSites.h"
#include "QuestItemWarning.h"
#include "REL/CodeWrite.h"
#include "REL/ID.h"
#include "SKSE/Logger.h"
#include "SKSE/Trampoline.h"

namespace Hooks
{
    namespace
    {
        constexpr std::uint8_t Nop = 0x90;

        // The last bytes each installer reads or writes (the drop path's new
        // tail jump, the store path's new call) lie inside the span whose
        // place the address library's ID was checked over.
        static_assert(0x54 + 5 <= details::DropFunctionSpan);
        static_assert(0x3AB + 5 <= details::StoreFunctionSpan);

        std::uintptr_t HandlerAddress()
        {
            return reinterpret_cast<std::uintptr_t>(&HandleQuestItemWarning);
        }

        // The new bytes of one patch site, made from a copy of the game's own
        // and written back in one go, so that the site is either wholly
        // rewritten or left as the game had it. Half a site would be worse
        // than none: with the drop path's frame release gone but its tail
        // jump still in place, the game would return with its frame still
        // on the stack.
        class Site
        {
        public:
            Site(std::uintptr_t address, std::size_t size) :
                _address(address),
                _bytes(reinterpret_cast<const std::uint8_t*>(address), reinterpret_cast<const std::uint8_t*>(address) + size)
            {}

            [[nodiscard]] std::uintptr_t address(std::size_t offset) const { return _address + offset; }

            void put(std::size_t offset, const void* bytes, std::size_t count)
            {
                std::memcpy(_bytes.data() + offset, bytes, count);
            }

            void fill(std::size_t offset, std::uint8_t value, std::size_t count)
            {
                std::memset(_bytes.data() + offset, value, count);
            }

            [[nodiscard]] REL::CodeWriteResult write() const
            {
                return REL::write_code(_address, _bytes.data(), _bytes.size());
            }

        private:
            std::uintptr_t _address;
            std::vector<std::uint8_t> _bytes;
        };

        // Both refusal paths load the warning text with a 7-byte
        // "mov rcx, [rip+disp32]" at `offset`. It becomes "mov rcx, <entry>",
        // the register in which the game holds the inventory entry, and
        // NOPs, so that the handler gets the entry as its first argument.
        void LoadEntryInsteadOfText(Site& site, std::size_t offset, const Xbyak::Reg64& entry)
        {
            struct Patch : Xbyak::CodeGenerator
            {
                explicit Patch(const Xbyak::Reg64& entry) : Xbyak::CodeGenerator(4096) { mov(rcx, entry); }
            };

            Patch patch{ entry };
            patch.ready();
            site.fill(offset, Nop, 7);
            site.put(offset, patch.getCode(), patch.getSize());
        }

        // Writes the patch sites into the game, one whole site at a time.
        // A refusal before the first site is in ends start-up in the fatal
        // report. Once a site is in, the game may already run through the
        // plugin's code, and the host unloads a plugin whose start-up fails;
        // so a later refusal is logged, the site keeps the game's own code
        // and the plugin stays loaded.
        class SiteWriter
        {
        public:
            // True when the site was written. `path` names the game path in
            // the messages: "drop" or "store".
            bool write(const Site& site, std::string_view path, const SourceLocation& location = SourceLocation::current())
            {
                const REL::CodeWriteResult result = site.write();
                if (result.written) {
                    _anyWritten = true;
                    return true;
                }
                if (!_anyWritten) {
                    report_fatal_error(
                        fmt::format("Windows refused to make the game's code writable (error 0x{:08X}), so the "
                                    "plugin cannot change the game's {} path. Close any program that guards the "
                                    "game's memory, such as an anti-cheat or overlay tool, and start the game again.",
                                    result.error, path),
                        location);
                }
                SKSE::log::details::log(
                    SKSE::log::level::error, location,
                    "Windows refused to make the game's code writable (error 0x{:08X}), so the game's {} path keeps "
                    "the game's own warning, without the quest's name. Close any program that guards the game's "
                    "memory, such as an anti-cheat or overlay tool, and start the game again to get the name back.",
                    result.error, path);
                return false;
            }

        private:
            bool _anyWritten{ false };
        };

        // The drop function ends its refusal by loading the warning text,
        // setting the notification's other two arguments, reloading r14,
        // releasing its frame and tail-jumping to the notification. The text
        // load becomes "mov rcx, r14" (the inventory entry), the reload and
        // the frame release become NOPs, and the tail jump goes to code in
        // the trampoline that calls the handler on the game's frame and then
        // resumes in the function's own epilogue at 0x108. The code in the
        // trampoline and its stub are written before the jump that leads to
        // them.
        bool InstallDropHook(SiteWriter& writer)
        {
            const std::uintptr_t target = Game::ID::DropPathFunction.address();
            const REL::BytePattern refusal{ details::DropRefusal.bytes };
            refusal.require_match(target + details::DropRefusal.offset);
            const REL::BytePattern epilogue{ details::DropEpilogue.bytes };
            epilogue.require_match(target + details::DropEpilogue.offset);

            // Where the function saved r14, as its own reload at 0x49 reads
            // it; the byte is among those about to become NOPs.
            const auto r14Slot = static_cast<std::int8_t>(*reinterpret_cast<const std::uint8_t*>(target + 0x4D));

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

            auto& trampoline = SKSE::DefaultTrampoline();
            Site site{ target + 0x3D, 0x59 - 0x3D };
            {
                Patch patch{ HandlerAddress(), target + 0x108, r14Slot };
                patch.ready();
                const std::byte* sequence = trampoline.allocate_code(patch);
                const auto branch =
                    trampoline.make_5branch(site.address(0x54 - 0x3D), reinterpret_cast<std::uintptr_t>(sequence), 0xE9);
                site.put(0x54 - 0x3D, branch.data(), branch.size());
            }
            LoadEntryInsteadOfText(site, 0, Xbyak::util::r14);
            site.fill(0x49 - 0x3D, Nop, 11);
            if (!writer.write(site, "drop")) {
                return false;
            }
            SKSE::log::debug("installed drop hook");
            return true;
        }

        // The store function loads the warning text and calls the
        // notification in the middle of its body; the text load becomes
        // "mov rcx, r12" (the inventory entry) and the call goes to the
        // handler, which returns to 0x3B0 like the notification would. The
        // stub is written before the call that leads to it.
        bool InstallStoreHook(SiteWriter& writer)
        {
            const std::uintptr_t target = Game::ID::StorePathFunction.address();
            const REL::BytePattern refusal{ details::StoreRefusal.bytes };
            refusal.require_match(target + details::StoreRefusal.offset);

            Site site{ target + 0x3A4, 0x3B0 - 0x3A4 };
            const auto call = SKSE::DefaultTrampoline().make_5branch(site.address(0x3AB - 0x3A4), HandlerAddress(), 0xE8);
            site.put(0x3AB - 0x3A4, call.data(), call.size());
            LoadEntryInsteadOfText(site, 0, Xbyak::util::r12);
            if (!writer.write(site, "store")) {
                return false;
            }
            SKSE::log::debug("installed store hook");
            return true;
        }
    }

    void Install()
    {
        // Before the first write to the game's code: a library that lacks
        // one of the handler's IDs ends the game now, not at a refused drop.
        Game::ResolveWarningInterface();
        SiteWriter writer;
        const bool drop = InstallDropHook(writer);
        const bool store = InstallStoreHook(writer);
        if (drop && store) {
            SKSE::log::debug("hooks installed");
        }
    }
}
