#pragma once
// A Windows executable read from its bytes on disk, as the Windows loader
// would lay it out: the section table, reads by relative virtual address
// (the offsets that the address library gives), and the product version
// text of the version resource. Nothing here asks Windows, so a game can be
// checked from any system and while it runs.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "REL/ImagePlace.h"

namespace Checker
{
    enum class ImageProblem
    {
        not_an_executable,  // no MZ and PE signatures: some other kind of file
        damaged             // the headers point outside the file
    };

    struct Section
    {
        std::string name;  // up to eight characters
        std::uint32_t virtual_address{ 0 };
        std::uint32_t virtual_size{ 0 };
        std::uint32_t raw_offset{ 0 };
        std::uint32_t raw_size{ 0 };
    };

    // Where the bytes at a relative virtual address come from.
    struct ImagePlace
    {
        const Section* section{ nullptr };  // null for the headers
        std::uint64_t file_offset{ 0 };     // meaningful while `in_file`
        bool in_file{ true };               // false past the section's raw data: the loader gives zeros
    };

    // A range of the loaded image: the bytes the file holds for it (a view
    // of the image's own), then zeros up to `size`.
    struct ImageRange
    {
        std::span<const std::uint8_t> held;
        std::uint64_t size{ 0 };
    };

    class ExecutableImage
    {
    public:
        // Reads the DOS, NT and section headers of `bytes`; no result, and
        // `why` set, when they are not those of a Windows executable.
        [[nodiscard]] static std::optional<ExecutableImage> parse(std::vector<std::uint8_t> bytes, ImageProblem& why);

        [[nodiscard]] const std::vector<Section>& sections() const noexcept { return _sections; }

        // The image's extent and sections as the plugin reads them from the
        // loaded game, where it checks the places that IDs name.
        [[nodiscard]] const REL::ImageLayout& layout() const noexcept { return _layout; }

        // `count` bytes from `rva` on, as the loaded image holds them: from
        // the file, or zeros past a section's raw data. No result when the
        // range is not wholly inside the headers or one section.
        [[nodiscard]] std::optional<std::vector<std::uint8_t>> read(std::uint64_t rva, std::size_t count) const;

        // The same without copying, for ranges as large as the file claims.
        [[nodiscard]] std::optional<ImageRange> range(std::uint64_t rva, std::uint64_t count) const;

        // The place of `rva` (no result outside the headers and sections).
        [[nodiscard]] std::optional<ImagePlace> place(std::uint64_t rva) const;

        // The value that VerQueryValueW gives for
        // "\StringFileInfo\040904B0\ProductVersion": as many UTF-16 units as
        // it reports. No result when the file has no version resource or no
        // such value.
        [[nodiscard]] std::optional<std::u16string> product_version() const;

    private:
        [[nodiscard]] std::optional<ImageRange> version_resource() const;

        std::vector<std::uint8_t> _bytes;
        std::vector<Section> _sections;
        REL::ImageLayout _layout;
        std::uint32_t _headersSize{ 0 };
        std::uint32_t _resourceRva{ 0 };
        std::uint32_t _resourceSize{ 0 };
    };
}
