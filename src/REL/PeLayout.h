#pragma once
// Where the fields that the relocation layer reads lie in a Windows image's
// headers, the same in the loaded image and in its file: the DOS header
// points to the NT headers, which are followed by the optional header and
// then the section table.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace REL::pe
{
    inline constexpr std::size_t DosHeaderSize = 0x40;
    inline constexpr std::size_t LfanewField = 0x3C;  // the NT headers' offset
    // Signature and file header; the optional header follows.
    inline constexpr std::size_t NtFixedSize = 0x18;
    inline constexpr std::size_t SectionCountField = 6;         // from the NT headers
    inline constexpr std::size_t OptionalHeaderSizeField = 0x14;  // from the NT headers
    // At the same place in 32- and 64-bit optional headers.
    inline constexpr std::size_t SizeOfImageField = 56;
    inline constexpr std::size_t SizeOfHeadersField = 60;
    inline constexpr std::size_t SectionHeaderSize = 40;
    // In a section header.
    inline constexpr std::size_t VirtualSizeField = 8;
    inline constexpr std::size_t VirtualAddressField = 12;
    inline constexpr std::size_t RawSizeField = 16;
    inline constexpr std::size_t CharacteristicsField = 36;

    // A field of the headers, which need not be aligned.
    template <class T, class Byte>
    [[nodiscard]] T read_at(const Byte* bytes, std::size_t offset)
    {
        static_assert(sizeof(Byte) == 1);
        T value;
        std::memcpy(&value, bytes + offset, sizeof(T));
        return value;
    }
}
