/*
 * Decides whether an offset from the address library can be what the plugin expects at that place
 * in the game. The section list is read from the image's PE headers; an offset must then fall
 * inside the image, inside one section, in executable bytes if code is wanted, and with enough
 * room left for the whole span. The first rule that fails becomes a PlaceProblem, which the text
 * functions turn into the fatal message. Headers that cannot be read give a layout without
 * sections, and with that each offset is refused.
 */
#include "REL/ImagePlace.h"

#include <algorithm>

#include <fmt/format.h>

#include "FatalError.h"
#include "REL/LibraryFile.h"
#include "PeLayout.h"

namespace REL
{
    namespace
    {
        // The eight name bytes up to the first NUL, anything but printable
        // ASCII shown as "?": the name goes into messages.
        std::string section_name(const std::byte* header)
        {
            std::string name;
            // A name that fills all eight bytes has no NUL after it, so the count must end the
            // loop too.
            for (std::size_t i = 0; i < 8 && header[i] != std::byte{ 0 }; ++i) {
                const auto c = static_cast<unsigned char>(header[i]);
                name.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
            }
            return name;
        }

        ImageSection read_section(const std::byte* header)
        {
            ImageSection section;
            section.name = section_name(header);
            const auto virtualSize = pe::read_at<std::uint32_t>(header, pe::VirtualSizeField);
            section.virtual_address = pe::read_at<std::uint32_t>(header, pe::VirtualAddressField);
            // The loader maps a section without a virtual size at the size of its raw data.
            section.size = virtualSize != 0 ? virtualSize : pe::read_at<std::uint32_t>(header, pe::RawSizeField);
            section.characteristics = pe::read_at<std::uint32_t>(header, pe::CharacteristicsField);
            return section;
        }

        const ImageSection* section_holding(const ImageLayout& layout, std::uint64_t offset)
        {
            for (const ImageSection& section : layout.sections) {
                // The end is exclusive: a section at 0x1000 of size 0x200 holds 0x11FF but not
                // 0x1200. If sections overlap, the first in header order wins.
                if (offset >= section.virtual_address && offset - section.virtual_address < section.size) {
                    return &section;
                }
            }
            return nullptr;
        }

        std::uint64_t first_section_start(const ImageLayout& layout)
        {
            // Starting from the image size gives a layout without sections an answer too:
            // everything inside the image then counts as headers.
            std::uint64_t first = layout.image_size;
            for (const ImageSection& section : layout.sections) {
                first = std::min<std::uint64_t>(first, section.virtual_address);
            }
            return first;
        }

        // Expects an offset that is inside the image and that section_holding did not find. The
        // limit stays 0 for a gap between sections, as the message for that fault shows none.
        PlaceProblem outside_every_section(const ImageLayout& layout, std::uint64_t offset)
        {
            const std::uint64_t first = first_section_start(layout);
            if (offset < first) {
                return { PlaceFault::in_headers, first, {} };
            }
            return { PlaceFault::between_sections, 0, {} };
        }
    }

    namespace details
    {
        ImageLayout read_image_layout(std::span<const std::byte> headers)
        {
            const std::byte* bytes = headers.data();
            const std::size_t size = headers.size();
            ImageLayout layout;
            if (size < pe::DosHeaderSize) {
                return layout;
            }
            const auto ntOffset = pe::read_at<std::int32_t>(bytes, pe::LfanewField);
            // The NT headers must fit whole after this offset. That also keeps `optional` below
            // within `size`, so the later `size - optional` cannot wrap.
            if (ntOffset < 0 || static_cast<std::size_t>(ntOffset) > size - pe::NtFixedSize) {
                return layout;
            }
            const std::size_t nt = static_cast<std::size_t>(ntOffset);
            const auto sectionCount = pe::read_at<std::uint16_t>(bytes, nt + pe::SectionCountField);
            const auto optionalHeaderSize = pe::read_at<std::uint16_t>(bytes, nt + pe::OptionalHeaderSizeField);
            const std::size_t optional = nt + pe::NtFixedSize;
            // Both the declared size of the optional header and the bytes at hand must reach past
            // the four-byte image size field.
            if (optionalHeaderSize < pe::SizeOfImageField + 4 || size - optional < pe::SizeOfImageField + 4) {
                return layout;
            }
            layout.image_size = pe::read_at<std::uint32_t>(bytes, optional + pe::SizeOfImageField);
            // The section table follows the optional header at its declared size, which differs
            // between images, so no fixed distance would do.
            const std::size_t table = optional + optionalHeaderSize;
            for (std::size_t i = 0; i < sectionCount; ++i) {
                const std::size_t at = table + i * pe::SectionHeaderSize;
                // A table cut short keeps the sections read whole so far; an offset in a later one
                // is then reported as lying in no section.
                if (at > size || size - at < pe::SectionHeaderSize) {
                    break;
                }
                layout.sections.push_back(read_section(bytes + at));
            }
            return layout;
        }

        std::optional<PlaceProblem> check_place(const ImageLayout& layout, std::uint64_t offset, PlaceUse use)
        {
            // The image size is itself out of range: an image of 0x3000 bytes has 0x2FFF as its
            // last offset.
            if (offset >= layout.image_size) {
                return PlaceProblem{ PlaceFault::beyond_image, layout.image_size, {} };
            }
            const ImageSection* section = section_holding(layout, offset);
            if (section == nullptr) {
                return outside_every_section(layout, offset);
            }
            // Only code use is restricted; a data use may lie in any section, an executable one
            // included.
            if (use.kind == PlaceUse::Kind::code && !section->executable()) {
                return PlaceProblem{ PlaceFault::not_code, 0, section->name };
            }
            // No section reaches past the image, whatever its header says.
            const std::uint64_t end = std::min(section->virtual_address + section->size, layout.image_size);
            // A use that names no span still needs its first byte, so 0 counts as 1.
            const std::uint64_t span = std::max<std::uint32_t>(use.span, 1);
            // The offset is already known to be below `end`, so the subtraction cannot wrap. With
            // a section end of 0x1200 and offset 0x11F0, 0x10 bytes remain: a span of 0x10 fits,
            // and 0x20 is reported with limit 0x1200.
            if (span > end - offset) {
                return PlaceProblem{ PlaceFault::past_section_end, end, section->name };
            }
            return std::nullopt;
        }

        // Gives the tail of a sentence, not a whole one: place_problem_message puts the library's
        // path and the ID before it.
        std::string place_problem_text(std::uint64_t offset, PlaceUse use, const PlaceProblem& problem)
        {
            const char* what = use.kind == PlaceUse::Kind::code ? "code" : "data";
            std::string why;
            // The meaning of `limit` depends on the fault: the image's size, the start of the
            // first section, or the end of the section that was overrun.
            switch (problem.fault) {
            case PlaceFault::beyond_image:
                why = fmt::format("the game's image ends at offset 0x{:X}", problem.limit);
                break;
            case PlaceFault::in_headers:
                why = fmt::format("in the headers of the game's image, before its first section at offset 0x{:X}",
                                  problem.limit);
                break;
            case PlaceFault::between_sections:
                why = "in no section of the game's image";
                break;
            case PlaceFault::not_code:
                why = fmt::format("in its section {}, which holds no code", problem.section);
                break;
            case PlaceFault::past_section_end:
                why = fmt::format("the 0x{:X} bytes that the plugin reads there run past the end of its section {} "
                                  "at offset 0x{:X}",
                                  std::max<std::uint32_t>(use.span, 1), problem.section, problem.limit);
                break;
            }
            return fmt::format("at offset 0x{:X}, outside the game's {} ({})", offset, what, why);
        }

        std::string place_problem_message(GameVersion running, std::uint64_t id, std::uint64_t offset, PlaceUse use,
                                          const PlaceProblem& problem)
        {
            return fmt::format("The address library {} puts ID {} {}. "
                               "Install the address library for this game version again.",
                               message_path(library_path(running)), id, place_problem_text(offset, use, problem));
        }

        // Returns quietly when check_place finds no problem; otherwise the error is reported at
        // the caller's `where`, not at this function.
        void require_place(const ImageLayout& layout, GameVersion running, std::uint64_t id, std::uint64_t offset,
                           PlaceUse use, const SourceLocation& where)
        {
            if (const auto problem = check_place(layout, offset, use)) {
                report_fatal_error(place_problem_message(running, id, offset, use, *problem), where);
            }
        }
    }
}
