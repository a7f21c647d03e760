#pragma once
// Identity of the game executable loaded in this process: where it is
// loaded, which version it is, and where its sections lie.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "REL/Version.h"

namespace REL
{
    // Section kinds in the order a section header is matched against them.
    enum class SegmentKind : std::size_t
    {
        text_exec,
        idata,
        rdata,
        data,
        pdata,
        tls,
        text_write,
        gfids,
        total
    };

    struct ImageSegment
    {
        std::uintptr_t module_base{ 0 };
        std::uintptr_t address{ 0 };
        std::uint64_t size{ 0 };

        friend constexpr bool operator==(const ImageSegment&, const ImageSegment&) = default;
    };

    using ImageSegments = std::array<ImageSegment, static_cast<std::size_t>(SegmentKind::total)>;

    namespace details
    {
        // The four parts of a product-version text: up to four pieces split
        // at ".", each read as a signed 32-bit decimal number (leading white
        // space and a sign allowed, anything after the digits ignored) and cut
        // to its low 16 bits; missing parts are 0. A piece with no digits or
        // a number beyond the 32-bit range gives no version.
        [[nodiscard]] std::optional<GameVersion> parse_product_version(std::wstring_view text);

        // The segments named by the first eight section headers of the image
        // loaded at `image`, each kind taken by the first rule it matches.
        [[nodiscard]] ImageSegments record_segments(const void* image);
    }

    class GameModule
    {
    public:
        // The process-wide instance, found and read on first use; a game that
        // cannot be identified ends the process through the fatal report.
        [[nodiscard]] static const GameModule& get();

        [[nodiscard]] std::uintptr_t base() const noexcept { return _base; }
        [[nodiscard]] GameVersion version() const noexcept { return _version; }
        [[nodiscard]] ImageSegment segment(SegmentKind kind) const noexcept { return _segments[static_cast<std::size_t>(kind)]; }
        [[nodiscard]] const std::wstring& file_name() const noexcept { return _filename; }

    private:
        GameModule();
        void load();
        void load_version();

        std::wstring _filename;
        ImageSegments _segments{};
        GameVersion _version;
        std::uintptr_t _base{ 0 };
    };
}
