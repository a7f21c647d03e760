#include "REL/BytePattern.h"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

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
            // A bad digit has to throw: returned as no value, it would pass for a wildcard and
            // match any byte.
            if (!high || !low) {
                throw std::invalid_argument(fmt::format("bad byte \"{}\" in pattern \"{}\"", token, text));
            }
            return static_cast<std::uint8_t>(*high << 4 | *low);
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
        return !mismatch(reinterpret_cast<const std::uint8_t*>(address));
    }

    std::optional<std::size_t> BytePattern::mismatch(const std::uint8_t* bytes) const noexcept
    {
        for (std::size_t i = 0; i < _positions.size(); ++i) {
            if (_positions[i] && *_positions[i] != bytes[i]) {
                return i;
            }
        }
        return std::nullopt;
    }

    namespace details
    {
        std::string pattern_mismatch_message(GameVersion running)
        {
            return fmt::format("A pattern has failed to match.\n"
                               "This means the plugin is incompatible with the current version of the game ({}.{}.{}). "
                               "Head to the mod page of this plugin to see if an update is available.",
                               running.major, running.minor, running.patch);
        }
    }
}
