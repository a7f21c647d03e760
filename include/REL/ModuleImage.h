#pragma once
// What the game's identity is read from, apart from Windows: the text of the
// executable's product version and the section table of its image. Works on
// text and bytes only, so it builds anywhere.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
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
        // The environment variable that names the game's executable when it
        // is set and not empty, and the name otherwise.
        inline constexpr std::wstring_view RuntimeVariable = L"SKSE_RUNTIME";
        inline constexpr std::wstring_view DefaultRuntimeFileName = L"SkyrimSE.exe";

        // The four parts of a product-version text: up to four pieces split
        // at ".", each read as a signed 32-bit decimal number (leading white
        // space and a sign allowed, anything after the digits ignored) and cut
        // to its low 16 bits; missing parts are 0. A piece with no digits or
        // a number beyond the 32-bit range gives no version.
        [[nodiscard]] std::optional<GameVersion> parse_product_version(std::wstring_view text);

        // The segments named by the first eight section headers in `headers`,
        // the header bytes of an image loaded at `base`, each kind taken by
        // the first rule it matches. Nothing outside `headers` is read: NT
        // headers that do not fit give no segments, and the section table is
        // examined as far as whole headers of it fit.
        [[nodiscard]] ImageSegments record_segments(std::span<const std::byte> headers, std::uintptr_t base);

        // The header bytes that Windows mapped for the image loaded at `image`.
        [[nodiscard]] std::span<const std::byte> mapped_headers(const void* image);

        // The segments of the image loaded at `image`, over its mapped headers.
        [[nodiscard]] ImageSegments record_segments(const void* image);
    }
}
