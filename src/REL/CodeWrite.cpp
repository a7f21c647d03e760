#include "REL/CodeWrite.h"

#include <cstring>

#include "FatalError.h"
#include "REL/Module.h"
#include "WinAPI.h"

namespace REL
{
    namespace
    {
        // Lifts the protection of a range to read-write-execute while it
        // lives, and puts back what Windows reported for the range's first
        // page. A refused change leaves the range as it was and keeps the
        // code Windows gave for the refusal.
        class WritableRange
        {
        public:
            WritableRange(std::uintptr_t address, std::size_t count) noexcept :
                _address(reinterpret_cast<void*>(address)),
                _count(count),
                _granted(WinAPI::VirtualProtect(_address, _count, WinAPI::PageExecuteReadWrite, &_saved)),
                _error(_granted ? 0 : WinAPI::GetLastError())
            {}

            ~WritableRange()
            {
                if (_granted) {
                    // Nothing more can be done if the old protection cannot
                    // be put back: the range merely stays writable.
                    (void)WinAPI::VirtualProtect(_address, _count, _saved, &_saved);
                }
            }

            WritableRange(const WritableRange&) = delete;
            WritableRange& operator=(const WritableRange&) = delete;

            [[nodiscard]] bool granted() const noexcept { return _granted; }
            [[nodiscard]] std::uint32_t error() const noexcept { return _error; }

        private:
            void* _address;
            std::size_t _count;
            WinAPI::DWORD _saved{ 0 };
            bool _granted;
            std::uint32_t _error;
        };

        // Runs `change` on the range while it is writable, then flushes the
        // range from the instruction cache: the processor may hold the old
        // instructions, and Windows asks every program that rewrites code to
        // flush what it wrote.
        template <class Change>
        CodeWriteResult rewrite(std::uintptr_t address, std::size_t count, Change change) noexcept
        {
            {
                const WritableRange range{ address, count };
                if (!range.granted()) {
                    return { false, range.error() };
                }
                change(reinterpret_cast<void*>(address));
            }
            (void)WinAPI::FlushInstructionCache(WinAPI::GetCurrentProcess(), reinterpret_cast<const void*>(address), count);
            return { true, 0 };
        }
    }

    void BytePattern::require_match(std::uintptr_t address, const SourceLocation& location) const
    {
        if (matches(address)) {
            return;
        }
        const GameVersion version = GameModule::get().version();
        report_fatal_error(details::pattern_mismatch_message(version), location);
    }

    CodeWriteResult write_code(std::uintptr_t address, const void* bytes, std::size_t count) noexcept
    {
        return rewrite(address, count, [&](void* at) { std::memcpy(at, bytes, count); });
    }

    CodeWriteResult fill_code(std::uintptr_t address, std::uint8_t value, std::size_t count) noexcept
    {
        return rewrite(address, count, [&](void* at) { std::memset(at, value, count); });
    }
}
