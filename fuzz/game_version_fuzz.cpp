// What the game's identity is read from: the product-version text of the
// executable's version resource (UTF-16, as Windows hands it over, with the
// length it reports) and the header bytes of its image (the section table).
// The text must give the parts a C library's strtol gives each piece, or no
// version exactly when strtol finds no number or one beyond 32 bits; the
// section table must give the segments the first eight whole section
// headers name, without a read outside the bytes; and every place that the
// whole table lets the plugin touch must lie, with all the bytes touched,
// inside one section (an executable one for code) and inside the image.
//
// Input: a 16-bit count N of UTF-16 units, N units of text, then the image
// header bytes.

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "REL/ImagePlace.h"
#include "REL/ModuleImage.h"

namespace
{
    using REL::GameVersion;

    // Each piece up to "." read by strtol: leading white space, a sign, digits.
    std::optional<GameVersion> version_by_strtol(const std::u16string& text)
    {
        std::uint16_t parts[4]{};
        std::size_t start = 0;
        for (std::size_t index = 0; index < 4 && start < text.size(); ++index) {
            std::size_t dot = text.find(u'.', start);
            if (dot == std::u16string::npos) {
                dot = text.size();
            }
            // Units beyond ASCII are neither digits nor white space to strtol;
            // a NUL ends the piece for it as for the plugin's reading.
            std::string narrow;
            for (std::size_t i = start; i < dot; ++i) {
                const char16_t unit = text[i];
                narrow += unit < 0x80 ? static_cast<char>(unit) : 'x';
            }
            const char* begin = narrow.c_str();
            char* end = nullptr;
            errno = 0;
            const long value = std::strtol(begin, &end, 10);
            if (end == begin || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
                return std::nullopt;
            }
            parts[index] = static_cast<std::uint16_t>(static_cast<std::uint32_t>(value));
            start = dot + 1;
        }
        return GameVersion{ parts[0], parts[1], parts[2], parts[3] };
    }

    template <class T>
    T read_at(const std::vector<std::byte>& bytes, std::size_t at)
    {
        T value{};
        std::memcpy(&value, bytes.data() + at, sizeof value);
        return value;
    }

    // The section headers read the plain way.
    REL::ImageSegments segments_plainly(const std::vector<std::byte>& bytes, std::uintptr_t base)
    {
        struct Rule
        {
            std::string_view name;
            std::uint32_t flags;
        };
        constexpr Rule Rules[] = { { ".text", 0x20000000 }, { ".idata", 0 }, { ".rdata", 0 }, { ".data", 0 },
                                   { ".pdata", 0 },        { ".tls", 0 },   { ".text", 0x80000000 }, { ".gfids", 0 } };
        REL::ImageSegments segments{};
        if (bytes.size() < 0x40) {
            return segments;
        }
        const auto nt = read_at<std::int32_t>(bytes, 0x3C);
        if (nt < 0 || static_cast<std::size_t>(nt) + 0x18 > bytes.size()) {
            return segments;
        }
        const auto count = read_at<std::uint16_t>(bytes, static_cast<std::size_t>(nt) + 6);
        const auto optional = read_at<std::uint16_t>(bytes, static_cast<std::size_t>(nt) + 0x14);
        for (std::size_t i = 0; i < count && i < 8; ++i) {
            const std::size_t at = static_cast<std::size_t>(nt) + 0x18 + optional + 40 * i;
            if (at + 40 > bytes.size()) {
                break;
            }
            const std::string name(reinterpret_cast<const char*>(bytes.data() + at), 8);
            const auto flags = read_at<std::uint32_t>(bytes, at + 36);
            for (std::size_t kind = 0; kind < 8; ++kind) {
                if (name.compare(0, Rules[kind].name.size(), Rules[kind].name) == 0 &&
                    (flags & Rules[kind].flags) == Rules[kind].flags) {
                    segments[kind] = { base, base + read_at<std::uint32_t>(bytes, at + 12), read_at<std::uint32_t>(bytes, at + 8) };
                    break;
                }
            }
        }
        return segments;
    }

    // Whether `use` at `offset` lies wholly inside the section that holds
    // it (the first one, where a damaged table has them overlap), and that
    // section allows it.
    bool inside_a_section(const REL::ImageLayout& layout, std::uint64_t offset, REL::PlaceUse use)
    {
        const std::uint64_t end = offset + std::max<std::uint32_t>(use.span, 1);
        if (end < offset || end > layout.image_size) {
            return false;
        }
        for (const REL::ImageSection& section : layout.sections) {
            if (offset >= section.virtual_address && offset < section.virtual_address + section.size) {
                return end <= section.virtual_address + section.size &&
                       (use.kind == REL::PlaceUse::Kind::data || section.executable());
            }
        }
        return false;
    }

    // Places at and around the edges of every section and of the image.
    void check_places(const REL::ImageLayout& layout)
    {
        std::vector<std::uint64_t> edges{ 0, layout.image_size - 1, layout.image_size };
        for (const REL::ImageSection& section : layout.sections) {
            const std::uint64_t end = section.virtual_address + section.size;
            edges.insert(edges.end(), { section.virtual_address, end - 1, end, end - 0x10F });
        }
        for (const std::uint64_t offset : edges) {
            for (const REL::PlaceUse use : { REL::PlaceUse::code(1), REL::PlaceUse::code(0x10F), REL::PlaceUse::data(8) }) {
                const bool allowed = !REL::details::check_place(layout, offset, use);
                fuzz::expect(allowed == inside_a_section(layout, offset, use),
                             "a place is allowed exactly when it lies wholly in a section that allows it");
            }
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::ByteSource input{ data, size };
    const std::size_t units = std::min<std::size_t>(input.take<std::uint16_t>(), input.left() / 2);
    std::u16string text;
    std::wstring wide;
    for (std::size_t i = 0; i < units; ++i) {
        const auto unit = input.take<char16_t>();
        text += unit;
        wide += static_cast<wchar_t>(unit);
    }
    const auto version = REL::details::parse_product_version(wide);
    fuzz::expect(version == version_by_strtol(text), "the parts strtol reads from each piece");

    // The header bytes on their own, so that a read past them is seen.
    const auto rest = input.rest();
    std::vector<std::byte> headers(rest.size());
    if (!rest.empty()) {
        std::memcpy(headers.data(), rest.data(), rest.size());
    }
    constexpr std::uintptr_t Base = 0x140000000;
    const auto segments = REL::details::record_segments(std::span<const std::byte>{ headers }, Base);
    fuzz::expect(segments == segments_plainly(headers, Base), "the segments the whole section headers name");
    check_places(REL::details::read_image_layout(std::span<const std::byte>{ headers }));
    return 0;
}
