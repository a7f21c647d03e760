/*
 * Turns version text into four numbers, and a Windows image's headers into a table of where its
 * known sections lie. For a loaded image, mapped_headers works out how many header bytes can be
 * read, and that span goes to the other record_segments, which walks the section table and matches
 * its entries against SegmentRules. A rule's position is also the index of the segment it fills,
 * so that table and SegmentKind must change together. Text that cannot be read gives no result,
 * while headers that are cut short leave the remaining segments at their defaults.
 */
#include "REL/ModuleImage.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "PeLayout.h"

namespace REL
{
    namespace
    {
        // A section satisfies a rule when its name starts with `name` and it has all the bits of
        // `requiredFlags`; with 0 the name alone decides.
        struct SegmentRule
        {
            std::string_view name;
            std::uint32_t requiredFlags;
        };

        // In SegmentKind order: a section takes the first rule it satisfies.
        constexpr SegmentRule SegmentRules[] = {
            { ".text", 0x20000000 },  // IMAGE_SCN_MEM_EXECUTE
            { ".idata", 0 },
            { ".rdata", 0 },
            { ".data", 0 },
            { ".pdata", 0 },
            { ".tls", 0 },
            { ".text", 0x80000000 },  // IMAGE_SCN_MEM_WRITE
            { ".gfids", 0 },
        };
        // Catches a kind added without a rule, or the reverse, but not two rules in the wrong
        // order.
        static_assert(std::size(SegmentRules) == static_cast<std::size_t>(SegmentKind::total));

        constexpr std::size_t FirstPage = 0x1000;
        constexpr std::size_t ExaminedSections = 8;


        bool is_space(wchar_t c)
        {
            return c == L' ' || (c >= L'\t' && c <= L'\r');
        }

        // One piece read as a base-10 string-to-integer conversion reads it.
        std::optional<std::int32_t> parse_piece(std::wstring_view piece)
        {
            std::size_t i = 0;
            while (i < piece.size() && is_space(piece[i])) {
                ++i;
            }
            bool negative = false;
            if (i < piece.size() && (piece[i] == L'+' || piece[i] == L'-')) {
                negative = piece[i] == L'-';
                ++i;
            }
            // Remembered so that a piece without digits, such as "" or "-", can be told from a
            // real 0.
            const std::size_t firstDigit = i;
            std::int64_t magnitude = 0;
            for (; i < piece.size() && piece[i] >= L'0' && piece[i] <= L'9'; ++i) {
                magnitude = magnitude * 10 + (piece[i] - L'0');
                // Tested after each digit, so the 64-bit magnitude cannot overflow however long
                // the piece is. 2147483648 passes here because its negative is a valid result;
                // without a minus sign it is turned down below.
                if (magnitude > std::int64_t{ std::numeric_limits<std::int32_t>::max() } + 1) {
                    return std::nullopt;
                }
            }
            if (i == firstDigit) {
                return std::nullopt;
            }
            const std::int64_t value = negative ? -magnitude : magnitude;
            if (value > std::numeric_limits<std::int32_t>::max()) {
                return std::nullopt;
            }
            return static_cast<std::int32_t>(value);
        }
    }

    namespace details
    {
        // Missing parts stay 0, so "1.6" gives 1, 6, 0, 0 and empty text gives four zeros. A piece
        // without digits, as in "1..6", fails the whole text, but characters after a piece's
        // digits and anything after the fourth piece are ignored.
        std::optional<GameVersion> parse_product_version(std::wstring_view text)
        {
            std::uint16_t parts[4]{};
            std::size_t start = 0;
            for (std::size_t index = 0; index < 4 && start < text.size(); ++index) {
                // With no dot left, find returns npos and min cuts it to the text's end; `start`
                // then becomes size + 1, which ends the loop.
                const std::size_t dot = std::min(text.find(L'.', start), text.size());
                const auto number = parse_piece(text.substr(start, dot - start));
                if (!number) {
                    return std::nullopt;
                }
                // Keeps the low 16 bits: 65537 becomes 1 and -1 becomes 65535.
                parts[index] = static_cast<std::uint16_t>(static_cast<std::uint32_t>(*number));
                start = dot + 1;
            }
            return GameVersion{ parts[0], parts[1], parts[2], parts[3] };
        }

        // `headers` bounds the reads; `base` is only added to the section offsets and never read
        // through.
        ImageSegments record_segments(std::span<const std::byte> headers, std::uintptr_t base)
        {
            const auto* bytes = reinterpret_cast<const unsigned char*>(headers.data());
            const std::size_t size = headers.size();
            ImageSegments segments{};
            // e_lfanew of the DOS header, then the file header inside the NT headers.
            if (size < pe::DosHeaderSize) {
                return segments;
            }
            const auto ntOffset = pe::read_at<std::int32_t>(bytes, pe::LfanewField);
            // The size test above keeps this subtraction from wrapping. The sign is tested first
            // because a negative offset would become a huge size_t.
            if (ntOffset < 0 || static_cast<std::size_t>(ntOffset) > size - pe::NtFixedSize) {
                return segments;
            }
            const std::size_t nt = static_cast<std::size_t>(ntOffset);
            const auto sectionCount = pe::read_at<std::uint16_t>(bytes, nt + pe::SectionCountField);
            const auto optionalHeaderSize = pe::read_at<std::uint16_t>(bytes, nt + pe::OptionalHeaderSizeField);
            // The optional header's length varies between images, so the table's start is computed
            // from the stored length.
            const std::size_t sections = nt + pe::NtFixedSize + optionalHeaderSize;

            for (std::size_t i = 0; i < std::min<std::size_t>(sectionCount, ExaminedSections); ++i) {
                const std::size_t at = sections + i * pe::SectionHeaderSize;
                // `at > size` comes first so that `size - at` cannot wrap. A truncated table keeps
                // the segments found so far.
                if (at > size || size - at < pe::SectionHeaderSize) {
                    break;
                }
                const auto* header = bytes + at;
                const auto virtualSize = pe::read_at<std::uint32_t>(header, pe::VirtualSizeField);
                const auto virtualAddress = pe::read_at<std::uint32_t>(header, pe::VirtualAddressField);
                const auto characteristics = pe::read_at<std::uint32_t>(header, pe::CharacteristicsField);
                for (std::size_t kind = 0; kind < std::size(SegmentRules); ++kind) {
                    const auto& rule = SegmentRules[kind];
                    // Only the rule's own length is compared, so a longer name with the same
                    // beginning matches too. A .text section that is both executable and writable
                    // takes the executable rule, which stands first.
                    if (std::memcmp(header, rule.name.data(), rule.name.size()) == 0 &&
                        (characteristics & rule.requiredFlags) == rule.requiredFlags) {
                        // A later section of the same kind replaces an earlier one.
                        segments[kind] = { base, base + virtualAddress, virtualSize };
                        break;
                    }
                }
            }
            return segments;
        }

        // `image` must be the start of a loaded image, since its header fields are read here
        // before any bound is known.
        std::span<const std::byte> mapped_headers(const void* image)
        {
            // Windows maps an image's headers, SizeOfHeaders bytes of them
            // (a field of the optional header), and at least its first page,
            // having checked that the NT headers and the section table lie
            // in them.
            const auto* bytes = static_cast<const unsigned char*>(image);
            const auto nt = static_cast<std::size_t>(pe::read_at<std::int32_t>(bytes, pe::LfanewField));
            const auto declared = pe::read_at<std::uint32_t>(bytes, nt + pe::NtFixedSize + pe::SizeOfHeadersField);
            // A declared 0x400 still gives 0x1000 bytes, while 0x1800 stays 0x1800.
            const std::size_t mapped = std::max<std::size_t>(declared, FirstPage);
            return { static_cast<const std::byte*>(image), mapped };
        }

        ImageSegments record_segments(const void* image)
        {
            return record_segments(mapped_headers(image), reinterpret_cast<std::uintptr_t>(image));
        }
    }
}
