#include "REL/LibraryFormat.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace REL::details
{
    namespace
    {
        // Operand width in bytes of each ID and offset encoding.
        constexpr std::uint8_t OperandSize[8] = { 8, 0, 1, 1, 2, 2, 2, 4 };

        constexpr unsigned char UnhandledBit = 0x08;
        constexpr unsigned char ScaleBit = 0x80;

        template <class T>
        std::uint64_t load(const unsigned char* bytes) noexcept
        {
            T value;
            if constexpr (std::endian::native == std::endian::little) {
                std::memcpy(&value, bytes, sizeof(T));
            } else {
                value = 0;
                for (std::size_t i = sizeof(T); i-- > 0;) {
                    value = static_cast<T>(value << 8 | bytes[i]);
                }
            }
            return value;
        }

        // The value an encoding gives from `previous` and the operand at `at`.
        // All arithmetic wraps modulo 2^64, as the files expect.
        std::uint64_t apply(unsigned code, std::uint64_t previous, const unsigned char* at) noexcept
        {
            switch (code) {
            case 0: return load<std::uint64_t>(at);
            case 1: return previous + 1;
            case 2: return previous + load<std::uint8_t>(at);
            case 3: return previous - load<std::uint8_t>(at);
            case 4: return previous + load<std::uint16_t>(at);
            case 5: return previous - load<std::uint16_t>(at);
            case 6: return load<std::uint16_t>(at);
            default: return load<std::uint32_t>(at);
            }
        }

        bool id_less(const IdOffsetPair& a, const IdOffsetPair& b) noexcept
        {
            return a.id < b.id;
        }
    }

    UnpackResult unpack_entries(std::span<const std::byte> bytes, std::int32_t pointerSize,
                                std::span<IdOffsetPair> table) noexcept
    {
        const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
        const auto* const end = at + bytes.size();
        // The pointer size is widened with its sign, then divides unsigned.
        const auto scale = static_cast<std::uint64_t>(std::int64_t{ pointerSize });
        std::uint64_t id = 0;
        std::uint64_t offset = 0;
        for (std::size_t index = 0; index < table.size(); ++index) {
            if (at == end) {
                return { UnpackStatus::truncated, index };
            }
            const unsigned char type = *at;
            const unsigned idCode = type & 0x07u;
            const unsigned offsetCode = (type >> 4) & 0x07u;
            const bool scaled = (type & ScaleBit) != 0;
            if ((type & UnhandledBit) != 0) {
                return { UnpackStatus::unhandled_type, index };
            }
            if (static_cast<std::size_t>(end - at) < 1u + OperandSize[idCode] + OperandSize[offsetCode]) {
                return { UnpackStatus::truncated, index };
            }
            if (scaled && scale == 0) {
                return { UnpackStatus::zero_pointer_scale, index };
            }
            ++at;
            id = apply(idCode, id, at);
            at += OperandSize[idCode];
            if (scaled) {
                offset = apply(offsetCode, offset / scale, at) * scale;
            } else {
                offset = apply(offsetCode, offset, at);
            }
            at += OperandSize[offsetCode];
            table[index] = { id, offset };
        }
        return { UnpackStatus::complete, table.size() };
    }

    void sort_table(std::span<IdOffsetPair> table)
    {
        // Keep an ascending sequence in place and set aside what breaks it.
        // When an entry is smaller than the last kept one but fits after the
        // one before that, the last kept one is the outlier (a single entry
        // too large); otherwise the new entry is (too small).
        std::vector<IdOffsetPair> strays;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < table.size(); ++i) {
            const IdOffsetPair entry = table[i];
            if (kept > 0 && table[kept - 1].id > entry.id) {
                if (kept == 1 || table[kept - 2].id <= entry.id) {
                    strays.push_back(table[--kept]);
                } else {
                    strays.push_back(entry);
                    continue;
                }
            }
            if (kept != i) {
                table[kept] = entry;
            }
            ++kept;
        }
        if (strays.empty()) {
            return;
        }
        std::sort(strays.begin(), strays.end(), id_less);
        // Merge from the back: the write position never overtakes the kept
        // entries still to be read.
        std::size_t out = table.size();
        std::size_t j = strays.size();
        while (j > 0) {
            if (kept > 0 && table[kept - 1].id > strays[j - 1].id) {
                table[--out] = table[--kept];
            } else {
                table[--out] = strays[--j];
            }
        }
    }
}
