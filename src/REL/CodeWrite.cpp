#include "REL/CodeWrite.h"

#include <cstring>

#include "REL/Module.h"
#include "WinAPI.h"

namespace REL
{
    namespace
    {
        // Lifts the protection of a range to read-write-execute while it
        // lives, and puts back what Windows reported for the range's first
        // page. A refused change leaves the range as it was.
        class WritableRange
        {
        public:
            WritableRange(std::uintptr_t address, std::size_t count) noexcept :
                _address(reinterpret_cast<void*>(address)),
                _count(count),
                _granted(WinAPI::VirtualProtect(_address, _count, WinAPI::PageExecuteReadWrite, &_saved))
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

        private:
            void* _address;
            std::size_t _count;
            WinAPI::DWORD _saved{ 0 };
            bool _granted;
        };
    }

    void BytePattern::require_match(std::uintptr_t address, const SourceLocation& location) const
    {
        if (matches(address)) {
            return;
        }
        const GameVersion version = GameModule::get().version();
        report_fatal_error(details::pattern_mismatch_message(version), location);
    }

    void write_code(std::uintptr_t address, const void* bytes, std::size_t count) noexcept
    {
        const WritableRange range{ address, count };
        if (range.granted()) {
            std::memcpy(reinterpret_cast<void*>(address), bytes, count);
        }
    }

    void fill_code(std::uintptr_t address, std::uint8_t value, std::size_t count) noexcept
    {
        const WritableRange range{ address, count };
        if (range.granted()) {
            std::memset(reinterpret_cast<void*>(address), value, count);
        }
    }
}
