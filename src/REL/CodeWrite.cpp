#include "REL/CodeWrite.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "FatalError.h"
#include "REL/Module.h"
#include "WinAPI.h"

namespace REL
{
    namespace
    {
        std::optional<std::uint8_t> hex_digit(char c)
        {
            if (c >= '0' && c <= '9') {
                return static_cast<std::uint8_t>(c - '0');
            }
            if (c >= 'A' && c <= 'F') {
                return static_cast<std::uint8_t>(c - 'A' + 10);
            }
            if (c >= 'a' && c <= 'f') {
                return static_cast<std::uint8_t>(c - 'a' + 10);
            }
            return std::nullopt;
        }

        // One position: a byte value, or no value for "??".
        std::optional<std::uint8_t> parse_position(std::string_view token, std::string_view text)
        {
            if (token == "??") {
                return std::nullopt;
            }
            const auto high = token.size() == 2 ? hex_digit(token[0]) : std::nullopt;
            const auto low = token.size() == 2 ? hex_digit(token[1]) : std::nullopt;
            if (!high || !low) {
                throw std::invalid_argument(fmt::format("bad byte \"{}\" in pattern \"{}\"", token, text));
            }
            return static_cast<std::uint8_t>(*high << 4 | *low);
        }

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

    BytePattern::BytePattern(std::string_view text)
    {
        for (std::size_t start = 0; start <= text.size();) {
            const std::size_t end = std::min(text.find(' ', start), text.size());
            _positions.push_back(parse_position(text.substr(start, end - start), text));
            start = end + 1;
        }
    }

    bool BytePattern::matches(std::uintptr_t address) const noexcept
    {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(address);
        for (std::size_t i = 0; i < _positions.size(); ++i) {
            if (_positions[i] && *_positions[i] != bytes[i]) {
                return false;
            }
        }
        return true;
    }

    void BytePattern::require_match(std::uintptr_t address, const SourceLocation& location) const
    {
        if (matches(address)) {
            return;
        }
        const GameVersion version = GameModule::get().version();
        report_fatal_error(
            fmt::format("A pattern has failed to match.\n"
                        "This means the plugin is incompatible with the current version of the game ({}.{}.{}). "
                        "Head to the mod page of this plugin to see if an update is available.",
                        version.major, version.minor, version.patch),
            location);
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
