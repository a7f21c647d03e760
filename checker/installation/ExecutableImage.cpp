/*
 * Parses the headers of a Windows executable held in memory once, then answers reads by relative
 * virtual address from the section table it kept. place maps one address to a file offset, range
 * builds on it for a whole stretch, and read copies what range finds. product_version gets the
 * version resource through the same range calls, after a walk down the resource tree, and then
 * descends its nested nodes by key. Numbers from the file go through the checked number_at readers
 * or follow an explicit bounds check, so a damaged offset gives no result instead of a read past
 * the end.
 */
#include "installation/ExecutableImage.h"

#include <algorithm>
#include <span>
#include <string_view>

namespace Checker
{
    namespace
    {
        using Bytes = std::span<const std::uint8_t>;

        // Little-endian numbers at `offset`, or no result past the end.
        template <class T>
        std::optional<T> number_at(Bytes bytes, std::uint64_t offset)
        {
            // The offset is compared first so that the subtraction cannot wrap. With 10 bytes and
            // offset 8, 2 bytes remain, too few for a 32-bit number.
            if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) {
                return std::nullopt;
            }
            std::uint64_t value = 0;
            // Runs from the highest byte down, so the result does not depend on the host's byte
            // order: the bytes 0B 02 give 0x20B.
            for (std::size_t i = sizeof(T); i-- > 0;) {
                value = value << 8 | bytes[offset + i];
            }
            return static_cast<T>(value);
        }

        // The same within a range of the image that the file holds only in
        // part: the zeros the loader adds after it are never allocated, so
        // a section that claims gigabytes costs nothing.
        template <class T>
        std::optional<T> number_at(const ImageRange& range, std::uint64_t offset)
        {
            // Checked against the claimed size, not the held bytes: an offset between the two is
            // valid and reads as zeros.
            if (offset > range.size || range.size - offset < sizeof(T)) {
                return std::nullopt;
            }
            std::uint64_t value = 0;
            for (std::size_t i = sizeof(T); i-- > 0;) {
                value = value << 8 | (offset + i < range.held.size() ? range.held[offset + i] : 0);
            }
            return static_cast<T>(value);
        }

        constexpr std::uint32_t PeSignature = 0x00004550;  // "PE\0\0"
        constexpr std::uint16_t Pe32Magic = 0x10B;
        constexpr std::uint16_t Pe32PlusMagic = 0x20B;
        constexpr std::size_t SectionHeaderSize = 40;
        constexpr std::uint32_t ResourceDirectory = 2;
        constexpr std::uint32_t VersionResourceType = 16;  // RT_VERSION
        constexpr std::uint32_t VersionResourceName = 1;   // VS_VERSION_INFO

        // One level of the resource tree: the entry with `id`, or without
        // one the first entry (the version resource's name and language are
        // taken as Windows takes them when a file has just one). The entry's
        // target is an offset from the start of the resource data; the high
        // bit tells a subdirectory from a data entry.
        std::optional<std::uint32_t> resource_entry(const ImageRange& tree, std::uint32_t directory, std::optional<std::uint32_t> id)
        {
            // A directory is a 16-byte header, with its two entry counts at 12 and 14, followed by
            // entries of 8 bytes. Named entries come before numbered ones; their name field has
            // the high bit set, so it never equals the small ids searched for here.
            const auto named = number_at<std::uint16_t>(tree, directory + 12);
            const auto numbered = number_at<std::uint16_t>(tree, directory + 14);
            if (!named || !numbered) {
                return std::nullopt;
            }
            std::optional<std::uint32_t> first;
            const std::uint32_t count = std::uint32_t{ *named } + *numbered;
            for (std::uint32_t i = 0; i < count; ++i) {
                const std::uint64_t entry = directory + 16 + std::uint64_t{ i } * 8;
                const auto name = number_at<std::uint32_t>(tree, entry);
                const auto target = number_at<std::uint32_t>(tree, entry + 4);
                if (!name || !target) {
                    // A count larger than the tree can hold ends here, at the first entry outside
                    // it.
                    return std::nullopt;
                }
                if (!first) {
                    first = *target;
                }
                if (id && *name == *id) {
                    return *target;
                }
            }
            return id ? std::nullopt : first;
        }

        constexpr std::uint32_t SubdirectoryBit = 0x80000000;

        // Takes and returns an optional so that the levels of the tree can be chained: a missing
        // entry and one that leads to data both give no result.
        std::optional<std::uint32_t> subdirectory(std::optional<std::uint32_t> target)
        {
            if (!target || (*target & SubdirectoryBit) == 0) {
                return std::nullopt;
            }
            return *target & ~SubdirectoryBit;
        }

        // A node of the version resource: its key, its value and where its
        // children lie, as VerQueryValueW walks them. Offsets are from the
        // start of the resource, which the format aligns every node to four
        // bytes from.
        struct VersionNode
        {
            std::u16string key;
            std::uint64_t valueStart{ 0 };
            std::uint16_t valueLength{ 0 };  // UTF-16 units for text, bytes otherwise
            std::uint64_t childrenStart{ 0 };
            std::uint64_t end{ 0 };
        };

        constexpr std::uint64_t align4(std::uint64_t offset) { return (offset + 3) & ~std::uint64_t{ 3 }; }

        // Reads the node at `start`: three 16-bit numbers (length, value length, type), a
        // zero-terminated UTF-16 key, then the value and the children, each aligned. For a
        // 15-letter key at offset 0, the terminator is at 36 and the value starts at align4(38) =
        // 40; with a value of 52 bytes the children start at 92.
        std::optional<VersionNode> version_node(const ImageRange& data, std::uint64_t start, std::uint64_t limit)
        {
            const auto length = number_at<std::uint16_t>(data, start);
            const auto valueLength = number_at<std::uint16_t>(data, start + 2);
            const auto type = number_at<std::uint16_t>(data, start + 4);
            if (!length || !valueLength || !type || *length < 6) {
                return std::nullopt;
            }
            VersionNode node;
            // A node cannot reach past its parent, whatever length it claims; the key loop and the
            // search for children both stop at this end.
            node.end = std::min<std::uint64_t>(start + *length, limit);
            std::uint64_t at = start + 6;
            for (;; at += 2) {
                const auto unit = number_at<std::uint16_t>(data, at);
                if (!unit || at + 2 > node.end) {
                    return std::nullopt;
                }
                if (*unit == 0) {
                    break;
                }
                node.key.push_back(static_cast<char16_t>(*unit));
            }
            node.valueStart = align4(at + 2);
            node.valueLength = *valueLength;
            // Type 1 marks text, whose length counts UTF-16 units and is doubled to get bytes.
            const std::uint64_t valueBytes = *type == 1 ? std::uint64_t{ *valueLength } * 2 : *valueLength;
            node.childrenStart = align4(node.valueStart + valueBytes);
            return node;
        }

        // Folds ASCII letters only; other units must match exactly. The sizes are compared first
        // because std::equal takes its length from `key` alone.
        bool same_key(std::u16string_view key, std::string_view wanted)
        {
            auto lower = [](char32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
            return key.size() == wanted.size() &&
                   std::equal(key.begin(), key.end(), wanted.begin(),
                              [&](char16_t a, char b) { return lower(a) == lower(static_cast<unsigned char>(b)); });
        }

        // The child of `parent` whose key equals `key`, ignoring letter case
        // as Windows does. Children follow each other at their length
        // rounded up to four bytes; one of length 0 ends the search.
        std::optional<VersionNode> version_child(const ImageRange& data, const VersionNode& parent, std::string_view key)
        {
            for (std::uint64_t at = parent.childrenStart; at < parent.end;) {
                const auto child = version_node(data, at, parent.end);
                if (!child) {
                    return std::nullopt;
                }
                if (same_key(child->key, key)) {
                    return child;
                }
                const auto length = number_at<std::uint16_t>(data, at);
                if (!length || *length == 0) {
                    return std::nullopt;
                }
                // version_node has refused lengths below 6, so `at` moves forward on every turn
                // and the loop ends. A child at 92 with length 70 puts the next one at align4(162)
                // = 164.
                at = align4(at + *length);
            }
            return std::nullopt;
        }
    }

    std::optional<ExecutableImage> ExecutableImage::parse(std::vector<std::uint8_t> bytes, ImageProblem& why)
    {
        const Bytes view{ bytes };
        // Set ahead of the checks it describes, so each early return already carries its reason.
        // After a success `why` holds the later value, `damaged`, and means nothing.
        why = ImageProblem::not_an_executable;
        const auto lfanew = number_at<std::uint32_t>(view, 0x3C);
        // An empty optional compares unequal to the signature, so a header offset that points past
        // the end also counts as not an executable.
        if (view.size() < 2 || view[0] != 'M' || view[1] != 'Z' || !lfanew ||
            number_at<std::uint32_t>(view, *lfanew) != PeSignature) {
            return std::nullopt;
        }
        why = ImageProblem::damaged;
        // The signature takes 4 bytes and the file header 20, which puts the optional header at
        // 0x18.
        const std::uint64_t nt = *lfanew;
        const auto sectionCount = number_at<std::uint16_t>(view, nt + 6);
        const auto optionalSize = number_at<std::uint16_t>(view, nt + 0x14);
        const std::uint64_t optional = nt + 0x18;
        const auto magic = number_at<std::uint16_t>(view, optional);
        const auto headersSize = number_at<std::uint32_t>(view, optional + 60);
        if (!sectionCount || !optionalSize || !headersSize || (magic != Pe32Magic && magic != Pe32PlusMagic)) {
            return std::nullopt;
        }

        ExecutableImage image;
        image._headersSize = *headersSize;
        // The directories start at different offsets in the 64-bit and 32-bit optional headers;
        // their count is the 32-bit number just before them.
        const std::uint64_t directories = optional + (magic == Pe32PlusMagic ? 112 : 96);
        const auto directoryCount = number_at<std::uint32_t>(view, directories - 4);
        // The resource entry is used only if the count includes it and it lies wholly inside the
        // optional header: for the 64-bit form that takes a header of at least 112 + 24 = 136
        // bytes. Otherwise address and size stay 0, and the image still parses but has no product
        // version.
        if (directoryCount && *directoryCount > ResourceDirectory &&
            directories + 8 * (ResourceDirectory + 1) <= optional + *optionalSize) {
            image._resourceRva = number_at<std::uint32_t>(view, directories + 8 * ResourceDirectory).value_or(0);
            image._resourceSize = number_at<std::uint32_t>(view, directories + 8 * ResourceDirectory + 4).value_or(0);
        }

        // The section table follows the optional header at its declared size, not at a fixed
        // offset.
        const std::uint64_t table = optional + *optionalSize;
        for (std::uint64_t i = 0; i < *sectionCount; ++i) {
            const std::uint64_t header = table + i * SectionHeaderSize;
            // The whole header is checked here, which is why the name bytes and the four numbers
            // below are read without a check of their own.
            if (header + SectionHeaderSize > view.size()) {
                return std::nullopt;
            }
            Section section;
            // A name of eight characters has no terminator, so the count bounds the loop too.
            for (std::size_t c = 0; c < 8 && view[header + c] != 0; ++c) {
                section.name.push_back(static_cast<char>(view[header + c]));
            }
            section.virtual_size = *number_at<std::uint32_t>(view, header + 8);
            section.virtual_address = *number_at<std::uint32_t>(view, header + 12);
            section.raw_size = *number_at<std::uint32_t>(view, header + 16);
            section.raw_offset = *number_at<std::uint32_t>(view, header + 20);
            image._sections.push_back(std::move(section));
        }
        // The file's headers are the bytes that the loader maps at the image's base.
        image._layout = REL::details::read_image_layout(std::as_bytes(view));
        // Moved last, since everything above reads the bytes through `view`.
        image._bytes = std::move(bytes);
        return image;
    }

    // The section pointer in the result points into this image's own table, so it must not outlive
    // the image. For a section at 0x1000 with virtual size 0x300, raw offset 0x400 and raw size
    // 0x200, the address 0x1150 gives file offset 0x550, while 0x1250 is in the section but not in
    // the file.
    std::optional<ImagePlace> ExecutableImage::place(std::uint64_t rva) const
    {
        if (rva < _headersSize) {
            return ImagePlace{ nullptr, rva, rva < _bytes.size() };
        }
        for (const Section& section : _sections) {
            // A section without a virtual size takes the size of its raw data.
            const std::uint64_t extent = section.virtual_size != 0 ? section.virtual_size : section.raw_size;
            // The first comparison keeps the subtraction from wrapping for addresses below the
            // section.
            if (rva >= section.virtual_address && rva - section.virtual_address < extent) {
                const std::uint64_t into = rva - section.virtual_address;
                const std::uint64_t fileOffset = std::uint64_t{ section.raw_offset } + into;
                return ImagePlace{ &section, fileOffset, into < section.raw_size && fileOffset < _bytes.size() };
            }
        }
        return std::nullopt;
    }

    // Only the two ends are placed: a section is one unbroken extent, so ends in the same section
    // enclose nothing else. Two ends in the headers match as well, both with a null section. The
    // view returned is into this image's bytes and lasts no longer than they do.
    std::optional<ImageRange> ExecutableImage::range(std::uint64_t rva, std::uint64_t count) const
    {
        const auto first = place(rva);
        // An empty range still needs a valid start address.
        if (!first || count == 0) {
            return first ? std::optional{ ImageRange{} } : std::nullopt;
        }
        // A sum that wraps past 64 bits comes out below `rva` and is refused.
        const auto last = rva + count - 1 >= rva ? place(rva + count - 1) : std::nullopt;
        if (!last || last->section != first->section) {
            return std::nullopt;
        }
        // The part that the file holds; the zeros the loader adds follow.
        const std::uint64_t fileEnd = first->section ? std::uint64_t{ first->section->raw_offset } + first->section->raw_size
                                                     : _headersSize;
        ImageRange range{ {}, count };
        if (first->in_file) {
            // Cannot wrap, because a start that is in the file lies below both limits. With the
            // section above, 0x100 bytes from 0x1150 have 0x600 - 0x550 = 0xB0 held bytes, and the
            // other 0x50 read as zeros.
            const std::uint64_t available = std::min<std::uint64_t>(fileEnd, _bytes.size()) - first->file_offset;
            range.held = Bytes{ _bytes }.subspan(static_cast<std::size_t>(first->file_offset),
                                                 static_cast<std::size_t>(std::min<std::uint64_t>(available, count)));
        }
        return range;
    }

    std::optional<std::vector<std::uint8_t>> ExecutableImage::read(std::uint64_t rva, std::size_t count) const
    {
        const auto found = range(rva, count);
        if (!found) {
            return std::nullopt;
        }
        // Allocated only once range has accepted the count, and filled with zeros so that the part
        // past the held bytes needs no further work.
        std::vector<std::uint8_t> bytes(count, 0);
        std::copy(found->held.begin(), found->held.end(), bytes.begin());
        return bytes;
    }

    // The tree has three levels, type, name and language, and then a data entry.
    std::optional<ImageRange> ExecutableImage::version_resource() const
    {
        if (_resourceRva == 0 || _resourceSize == 0) {
            return std::nullopt;
        }
        const auto tree = range(_resourceRva, _resourceSize);
        if (!tree) {
            return std::nullopt;
        }
        const auto names = subdirectory(resource_entry(*tree, 0, VersionResourceType));
        auto languages = names ? subdirectory(resource_entry(*tree, *names, VersionResourceName)) : std::nullopt;
        // Falls back to the first name when the usual one is absent or is not a subdirectory.
        if (names && !languages) {
            languages = subdirectory(resource_entry(*tree, *names, std::nullopt));
        }
        // No entry counts as a subdirectory: neither leads to the data.
        const std::uint32_t leaf =
            (languages ? resource_entry(*tree, *languages, std::nullopt) : std::nullopt).value_or(SubdirectoryBit);
        if ((leaf & SubdirectoryBit) != 0) {
            return std::nullopt;
        }
        // Unlike the offsets inside the tree, this address counts from the image base, so the data
        // is looked up in the whole image and may lie outside the tree.
        const auto dataRva = number_at<std::uint32_t>(*tree, leaf);
        const auto dataSize = number_at<std::uint32_t>(*tree, leaf + 4);
        if (!dataRva || !dataSize) {
            return std::nullopt;
        }
        return range(*dataRva, *dataSize);
    }

    std::optional<std::u16string> ExecutableImage::product_version() const
    {
        const auto data = version_resource();
        if (!data) {
            return std::nullopt;
        }
        const ImageRange& bytes = *data;
        const auto root = version_node(bytes, 0, bytes.size);
        if (!root || !same_key(root->key, "VS_VERSION_INFO")) {
            return std::nullopt;
        }
        const auto strings = version_child(bytes, *root, "StringFileInfo");
        const auto table = strings ? version_child(bytes, *strings, "040904B0") : std::nullopt;
        const auto value = table ? version_child(bytes, *table, "ProductVersion") : std::nullopt;
        if (!value) {
            return std::nullopt;
        }
        std::u16string text;
        // Stops at the node's end or the end of the data and keeps the units read so far. A
        // terminator counted in the value's length stays in the text: "1.5.0" stored with length 6
        // gives six units, the last of them zero.
        for (std::uint64_t i = 0; i < value->valueLength; ++i) {
            const auto unit = number_at<std::uint16_t>(bytes, value->valueStart + 2 * i);
            if (!unit || value->valueStart + 2 * i + 2 > value->end) {
                break;
            }
            text.push_back(static_cast<char16_t>(*unit));
        }
        return text;
    }
}
