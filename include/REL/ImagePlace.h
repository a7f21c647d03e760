#pragma once
// Whether a place that the address library names lies where the plugin may
// touch it. The library is a file from outside, and a damaged one, or one
// made for another build, can give any offset at all: reading code there
// would fault on memory that is not mapped, and rewriting a data section as
// if it were code would corrupt the game. So every place is checked against
// the game image's own section table before anything reads, writes or calls
// it: it must lie in one section, code in an executable one, together with
// every byte that the plugin reads or rewrites from it. Works on the section
// table alone, whether it was read from the loaded game or from its file.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "SourceLocation.h"
#include "REL/Version.h"

namespace REL
{
    // What the plugin does at a place: runs or rewrites code there, or reads
    // a variable, and how many bytes from the place's start it touches.
    struct PlaceUse
    {
        enum class Kind : std::uint8_t
        {
            code,
            data
        };

        Kind kind{ Kind::data };
        std::uint32_t span{ 1 };

        [[nodiscard]] static constexpr PlaceUse code(std::uint32_t bytes) noexcept { return { Kind::code, bytes }; }
        [[nodiscard]] static constexpr PlaceUse data(std::uint32_t bytes) noexcept { return { Kind::data, bytes }; }
    };

    // One section as the loader maps it, at offsets from the image's base.
    struct ImageSection
    {
        std::string name;  // up to eight characters
        std::uint32_t virtual_address{ 0 };
        std::uint64_t size{ 0 };  // the bytes the loader maps for it
        std::uint32_t characteristics{ 0 };

        [[nodiscard]] bool executable() const noexcept { return (characteristics & 0x20000000) != 0; }  // IMAGE_SCN_MEM_EXECUTE
    };

    // The image's extent and every one of its sections.
    struct ImageLayout
    {
        std::uint64_t image_size{ 0 };  // SizeOfImage
        std::vector<ImageSection> sections;
    };

    // Why a place was refused.
    enum class PlaceFault
    {
        beyond_image,      // at or past the image's end
        in_headers,        // before the first section: the image's headers
        between_sections,  // in the image, in no section
        not_code,          // code in a section that is not executable
        past_section_end   // starts in a section, but the bytes touched run past its end
    };

    struct PlaceProblem
    {
        PlaceFault fault;
        std::uint64_t limit{ 0 };  // the image's end, the first section's start or the section's end
        std::string section;       // the section's name, for not_code and past_section_end

        friend bool operator==(const PlaceProblem&, const PlaceProblem&) = default;
    };

    namespace details
    {
        // The section table of an image from its header bytes, as laid out in
        // memory and in the file alike: the DOS header's pointer to the NT
        // headers, the image's size in the optional header, then the section
        // headers. Nothing outside `headers` is read; what does not fit in it
        // is left out, so headers that are cut short give an empty layout
        // (where every place is refused).
        [[nodiscard]] ImageLayout read_image_layout(std::span<const std::byte> headers);

        // No result when `use` may touch `offset` in the image of `layout`.
        [[nodiscard]] std::optional<PlaceProblem> check_place(const ImageLayout& layout, std::uint64_t offset, PlaceUse use);

        // "at offset 0x7FFF0000, outside the game's code (the game's image
        // ends at offset 0x2000000)": where the place is and what is wrong.
        [[nodiscard]] std::string place_problem_text(std::uint64_t offset, PlaceUse use, const PlaceProblem& problem);

        // The fatal report's message for ID `id` of the address library of
        // the game version `running`, which it names by its path.
        [[nodiscard]] std::string place_problem_message(GameVersion running, std::uint64_t id, std::uint64_t offset,
                                                        PlaceUse use, const PlaceProblem& problem);

        // Returns when the place is one that `use` may touch; otherwise the
        // fatal report, raised at `where`. Allocates nothing on the way back.
        void require_place(const ImageLayout& layout, GameVersion running, std::uint64_t id, std::uint64_t offset,
                           PlaceUse use, const SourceLocation& where = SourceLocation::current());
    }
}
