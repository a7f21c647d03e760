#pragma once
// The decoding of an address library's packed entries: how each encoding
// derives a value from the one before, the decoding of one entry, and the
// walk over a file's entries that hands each to a sink. The order check and
// the sorted loads (EntryOrder.cpp) and the plain decode (LibraryFormat.cpp)
// share it; the public side is include/REL/LibraryFormat.h.

#include <array>
#include <bit>
#include <cstring>

#include "REL/LibraryFormat.h"

namespace REL::details::entries
{
    // How an ID or offset encoding derives its value from the previous one
    // and its operand, as data, so that decoding takes no branch on the
    // encoding: value = (previous & keep) + (±operand & mask) + step.
    struct Encoding
    {
        std::uint8_t width;    // operand bytes
        std::uint64_t mask;    // operand bits
        std::uint64_t keep;    // all ones when relative to the previous value
        std::uint64_t negate;  // all ones when the operand is subtracted
        std::uint64_t step;    // 1 for "previous + 1"
    };

    constexpr std::uint64_t All = ~std::uint64_t{ 0 };

    constexpr Encoding Encodings[8] = {
        { 8, All, 0, 0, 0 },         // operand, 64-bit
        { 0, 0, All, 0, 1 },         // previous + 1
        { 1, 0xFF, All, 0, 0 },      // previous + 8-bit
        { 1, 0xFF, All, All, 0 },    // previous - 8-bit
        { 2, 0xFFFF, All, 0, 0 },    // previous + 16-bit
        { 2, 0xFFFF, All, All, 0 },  // previous - 16-bit
        { 2, 0xFFFF, 0, 0, 0 },      // operand, 16-bit
        { 4, 0xFFFFFFFF, 0, 0, 0 },  // operand, 32-bit
    };

    // Type byte, a 64-bit ID operand and a 64-bit offset operand.
    constexpr std::size_t LargestEntry = 17;

    constexpr unsigned char UnhandledBit = 0x08;
    constexpr unsigned char ScaleBit = 0x80;

    // Eight bytes from `at`, little-endian; the caller guarantees them.
    inline std::uint64_t load8(const unsigned char* at) noexcept
    {
        std::uint64_t value = 0;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&value, at, sizeof(value));
        } else {
            for (std::size_t i = 8; i-- > 0;) {
                value = value << 8 | at[i];
            }
        }
        return value;
    }

    // All arithmetic wraps modulo 2^64, as the files expect.
    inline std::uint64_t apply(const Encoding& e, std::uint64_t previous, std::uint64_t raw) noexcept
    {
        const std::uint64_t operand = raw & e.mask;
        return (previous & e.keep) + ((operand ^ e.negate) - e.negate) + e.step;
    }

    // A pointer size that is a power of two scales by shifting, which is
    // exact for unsigned division and needs no branch on the scale flag.
    struct ShiftScale
    {
        unsigned log2;

        bool offset(unsigned char type, std::uint64_t& offset, const Encoding& e, std::uint64_t raw) const noexcept
        {
            const unsigned shift = static_cast<unsigned>(type >> 7) * log2;
            offset = apply(e, offset >> shift, raw) << shift;
            return true;
        }

        bool refuses(unsigned char) const noexcept { return false; }
    };

    struct DivideScale
    {
        std::uint64_t size;

        bool offset(unsigned char type, std::uint64_t& offset, const Encoding& e, std::uint64_t raw) const noexcept
        {
            if ((type & ScaleBit) == 0) {
                offset = apply(e, offset, raw);
                return true;
            }
            if (size == 0) {
                return false;
            }
            offset = apply(e, offset / size, raw) * size;
            return true;
        }

        // A scaled offset with a pointer size of 0.
        bool refuses(unsigned char type) const noexcept { return (type & ScaleBit) != 0 && size == 0; }
    };

    // The size of an entry by its type byte, from one table: finding
    // where the next entry starts is the one step of decoding that each
    // entry waits for, so it takes a single load.
    constexpr auto EntrySizes = [] {
        std::array<std::uint8_t, 256> sizes{};
        for (std::size_t type = 0; type < sizes.size(); ++type) {
            sizes[type] = static_cast<std::uint8_t>(1 + Encodings[type & 0x07u].width +
                                                    Encodings[(type >> 4) & 0x07u].width);
        }
        return sizes;
    }();

    inline std::size_t entry_size(unsigned char type) noexcept
    {
        return EntrySizes[type];
    }

    struct Decoder
    {
        using Value = IdOffsetPair;

        std::uint64_t id{ 0 };
        std::uint64_t offset{ 0 };

        // The entry at `at`, with LargestEntry bytes readable from there.
        template <class Scale>
        UnpackStatus entry(const unsigned char*& at, const Scale& scale, IdOffsetPair& out) noexcept
        {
            const unsigned char type = at[0];
            if ((type & UnhandledBit) != 0) {
                return UnpackStatus::unhandled_type;
            }
            const Encoding& idEncoding = Encodings[type & 0x07u];
            const Encoding& offsetEncoding = Encodings[(type >> 4) & 0x07u];
            const unsigned char* offsetOperand = at + 1 + idEncoding.width;
            if (!scale.offset(type, offset, offsetEncoding, load8(offsetOperand))) {
                return UnpackStatus::zero_pointer_scale;
            }
            id = apply(idEncoding, id, load8(at + 1));
            out = { id, offset };
            at += entry_size(type);
            return UnpackStatus::complete;
        }
    };

    // The IDs alone, for finding out how the entries are ordered before
    // anything is stored: it refuses exactly the entries Decoder refuses.
    struct IdDecoder
    {
        using Value = std::uint64_t;

        std::uint64_t id{ 0 };

        template <class Scale>
        UnpackStatus entry(const unsigned char*& at, const Scale& scale, std::uint64_t& out) noexcept
        {
            const unsigned char type = at[0];
            if ((type & UnhandledBit) != 0) {
                return UnpackStatus::unhandled_type;
            }
            if (scale.refuses(type)) {
                return UnpackStatus::zero_pointer_scale;
            }
            const Encoding& idEncoding = Encodings[type & 0x07u];
            id = apply(idEncoding, id, load8(at + 1));
            out = id;
            at += entry_size(type);
            return UnpackStatus::complete;
        }
    };

    // Decodes up to `count` entries with `step`, handing each to `sink`,
    // which returns false to stop there; the result then says complete
    // with fewer entries than counted.
    template <class Step, class Scale, class Sink>
    UnpackResult walk(const unsigned char* at, const unsigned char* end, const Scale& scale, std::size_t count,
                      Step& step, Sink& sink) noexcept
    {
        typename Step::Value value{};
        std::size_t index = 0;
        // While a largest entry fits, every operand load stays in bounds.
        for (; index < count && static_cast<std::size_t>(end - at) >= LargestEntry; ++index) {
            const auto status = step.entry(at, scale, value);
            if (status != UnpackStatus::complete) {
                return { status, index };
            }
            if (!sink(value)) {
                return { UnpackStatus::complete, index };
            }
        }
        // Whatever follows the last counted entry is never read.
        if (index == count) {
            return { UnpackStatus::complete, index };
        }
        // The last few bytes (fewer than a largest entry), copied to
        // where loads past their end stay in bounds.
        unsigned char rest[2 * LargestEntry]{};
        const auto left = static_cast<std::size_t>(end - at);
        if (left > 0) {
            std::memcpy(rest, at, left);
        }
        const unsigned char* next = rest;
        for (; index < count; ++index) {
            const auto available = static_cast<std::size_t>(rest + left - next);
            if (available == 0 || ((*next & UnhandledBit) == 0 && available < entry_size(*next))) {
                return { UnpackStatus::truncated, index };
            }
            const auto status = step.entry(next, scale, value);
            if (status != UnpackStatus::complete) {
                return { status, index };
            }
            if (!sink(value)) {
                return { UnpackStatus::complete, index };
            }
        }
        return { UnpackStatus::complete, count };
    }

    // Calls `use` with the scale that suits the pointer size.
    template <class Use>
    auto with_scale(std::int32_t pointerSize, Use&& use)
    {
        // The pointer size is widened with its sign, then divides unsigned.
        const auto size = static_cast<std::uint64_t>(std::int64_t{ pointerSize });
        if (std::has_single_bit(size)) {
            return use(ShiftScale{ static_cast<unsigned>(std::countr_zero(size)) });
        }
        return use(DivideScale{ size });
    }

    template <class Step, class Sink>
    UnpackResult walk_bytes(std::span<const std::byte> bytes, std::int32_t pointerSize, std::size_t count,
                            Sink& sink) noexcept
    {
        const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
        const auto* end = at + bytes.size();
        return with_scale(pointerSize, [&](const auto& scale) {
            Step step;
            return walk(at, end, scale, count, step, sink);
        });
    }

    // Each entry into the next slot of a table.
    struct Store
    {
        IdOffsetPair* at;

        bool operator()(const IdOffsetPair& pair) noexcept
        {
            *at++ = pair;
            return true;
        }
    };
}
