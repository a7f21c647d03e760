#include "REL/LibraryFormat.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <type_traits>

namespace REL::details
{
    namespace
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
        std::uint64_t load8(const unsigned char* at) noexcept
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
        std::uint64_t apply(const Encoding& e, std::uint64_t previous, std::uint64_t raw) noexcept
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

        std::size_t entry_size(unsigned char type) noexcept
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

        std::uint64_t key(std::uint64_t id) noexcept { return id; }
        std::uint64_t key(const IdOffsetPair& pair) noexcept { return pair.id; }

        // Puts entries that come a little out of order back in order on the
        // way through: it holds the last SortWindowSize - 1 entries, sorted,
        // and passes on the lowest whenever it is full. It fails (and passes
        // on nothing more) when an entry belongs before one it has passed on
        // already, or repeats an ID, so what it passes on ascends strictly.
        template <class Value, class Next>
        class SortingWindow
        {
        public:
            explicit SortingWindow(Next& next) noexcept : _next(next) {}

            bool operator()(const Value& value) noexcept
            {
                const std::uint64_t k = key(value);
                if (_passedAny && k <= _lastPassed) {
                    return false;
                }
                std::size_t at = _count;
                while (at > 0 && key(slot(at - 1)) > k) {
                    slot(at) = slot(at - 1);
                    --at;
                }
                if (at > 0 && key(slot(at - 1)) == k) {
                    return false;
                }
                slot(at) = value;
                return ++_count < Size || pass_lowest();
            }

            // Passes on what it still holds; false when the next step stops.
            bool flush() noexcept
            {
                while (_count > 0) {
                    if (!pass_lowest()) {
                        return false;
                    }
                }
                return true;
            }

        private:
            static constexpr std::size_t Size = SortWindowSize;
            static_assert(std::has_single_bit(Size));

            Value& slot(std::size_t i) noexcept { return _ring[(_head + i) & (Size - 1)]; }

            bool pass_lowest() noexcept
            {
                const Value lowest = _ring[_head];
                _head = (_head + 1) & (Size - 1);
                --_count;
                _passedAny = true;
                _lastPassed = key(lowest);
                return _next(lowest);
            }

            Next& _next;
            Value _ring[Size]{};
            std::size_t _head{ 0 };
            std::size_t _count{ 0 };
            bool _passedAny{ false };
            std::uint64_t _lastPassed{ 0 };
        };

        // Stops at the first ID that does not rise above the one before.
        struct Ascending
        {
            bool any{ false };
            std::uint64_t last{ 0 };

            bool operator()(std::uint64_t id) noexcept
            {
                if (any && id <= last) {
                    return false;
                }
                any = true;
                last = id;
                return true;
            }

            bool operator()(const IdOffsetPair& pair) noexcept { return (*this)(pair.id); }
        };

        struct Discard
        {
            template <class Value>
            bool operator()(const Value&) const noexcept
            {
                return true;
            }
        };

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

        // The same, reading the slot first and writing only when it differs:
        // a slot that holds its final value already is never written.
        struct StoreChanged
        {
            IdOffsetPair* at;

            bool operator()(const IdOffsetPair& pair) noexcept
            {
                if (!(*at == pair)) {
                    *at = pair;
                }
                ++at;
                return true;
            }
        };

        // Stops at the first slot that differs from its entry, or at the
        // first entry whose ID does not rise: slots that match a file's
        // entries in the file's own order are no sorted table unless the
        // file was in order.
        struct Compare
        {
            const IdOffsetPair* at;
            Ascending ascending{};

            bool operator()(const IdOffsetPair& pair) noexcept { return ascending(pair.id) && *at++ == pair; }
        };

        // All `count` entries through the window into `next`; false when the
        // window or `next` stopped before the end, or an entry is unusable.
        template <class Next>
        bool through_window(std::span<const std::byte> bytes, std::int32_t pointerSize, std::size_t count,
                            Next& next) noexcept
        {
            SortingWindow<IdOffsetPair, Next> window{ next };
            const auto result = walk_bytes<Decoder>(bytes, pointerSize, count, window);
            return result.status == UnpackStatus::complete && result.entries == count && window.flush();
        }

        // The same into a new table, the load that the game's start-up waits
        // for, with everything it calls inlined, so that each decoded pair
        // goes to the window in registers. GCC's link-time optimiser, which
        // weighs the whole DLL, otherwise left the decoding of an entry a
        // call that hands the pair over in memory, as two 8-byte stores that
        // the window read back at once as 16 bytes; such a load waits until
        // the stores are done, and the plugin's load of a library of 1M
        // entries whose first few are out of order took 10% longer. Only
        // here: inlined for every kind of table, it costs the DLL 4.6 KB.
        [[gnu::flatten]] bool through_window_into_new(std::span<const std::byte> bytes, std::int32_t pointerSize,
                                                      std::size_t count, Store& next) noexcept
        {
            return through_window(bytes, pointerSize, count, next);
        }

        template <class Next>
        bool sorted_into(std::span<const std::byte> bytes, std::int32_t pointerSize, EntryOrder order,
                         std::size_t count, Next next) noexcept
        {
            if (order == EntryOrder::ascending) {
                const auto result = walk_bytes<Decoder>(bytes, pointerSize, count, next);
                return result.status == UnpackStatus::complete && result.entries == count;
            }
            if constexpr (std::is_same_v<Next, Store>) {
                return through_window_into_new(bytes, pointerSize, count, next);
            } else {
                return through_window(bytes, pointerSize, count, next);
            }
        }

        // An object, not a function pointer, so that the sort inlines it.
        // Equal IDs are ordered by offset, so that every loader of the same
        // file sorts it to the same bytes.
        constexpr auto pair_less = [](const IdOffsetPair& a, const IdOffsetPair& b) noexcept {
            return a.id != b.id ? a.id < b.id : a.offset < b.offset;
        };

        // Insertion sort, for tables that are nearly in order already; false
        // when it has moved entries `budget` places in all and given up (the
        // table is then in some other order of the same entries).
        bool insertion_sort(std::span<IdOffsetPair> table, std::size_t budget) noexcept
        {
            for (std::size_t i = 1; i < table.size(); ++i) {
                if (!pair_less(table[i], table[i - 1])) {
                    continue;
                }
                const IdOffsetPair moving = table[i];
                std::size_t at = i;
                for (; at > 0 && pair_less(moving, table[at - 1]); --at) {
                    table[at] = table[at - 1];
                }
                table[at] = moving;
                const std::size_t moved = i - at;
                if (moved > budget) {
                    return false;
                }
                budget -= moved;
            }
            return true;
        }
    }

    UnpackResult unpack_entries(std::span<const std::byte> bytes, std::int32_t pointerSize,
                                std::span<IdOffsetPair> table) noexcept
    {
        Store store{ table.data() };
        return walk_bytes<Decoder>(bytes, pointerSize, table.size(), store);
    }

    EntryCheck check_entries(std::span<const std::byte> bytes, std::int32_t pointerSize, std::size_t count) noexcept
    {
        Ascending ascending;
        const auto plain = walk_bytes<IdDecoder>(bytes, pointerSize, count, ascending);
        if (plain.status != UnpackStatus::complete || plain.entries == count) {
            return { plain, EntryOrder::ascending };
        }
        // Not ascending: again from the start, through the window.
        Discard discard;
        SortingWindow<std::uint64_t, Discard> window{ discard };
        const auto windowed = walk_bytes<IdDecoder>(bytes, pointerSize, count, window);
        if (windowed.status != UnpackStatus::complete || windowed.entries == count) {
            return { windowed, EntryOrder::nearby };
        }
        // Further out of order: only a whole decode finds any fault after.
        Discard rest;
        return { walk_bytes<IdDecoder>(bytes, pointerSize, count, rest), EntryOrder::other };
    }

    bool unpack_sorted(std::span<const std::byte> bytes, std::int32_t pointerSize, const EntryCheck& check,
                       std::span<IdOffsetPair> table, bool onlyChanged) noexcept
    {
        if (check.order == EntryOrder::other || check.result.status != UnpackStatus::complete ||
            check.result.entries != table.size()) {
            return false;
        }
        if (onlyChanged) {
            return sorted_into(bytes, pointerSize, check.order, table.size(), StoreChanged{ table.data() });
        }
        return sorted_into(bytes, pointerSize, check.order, table.size(), Store{ table.data() });
    }

    bool holds_sorted_entries(std::span<const std::byte> bytes, std::int32_t pointerSize,
                              std::span<const IdOffsetPair> table) noexcept
    {
        // Libraries come in ascending order, most of them: try that first.
        return sorted_into(bytes, pointerSize, EntryOrder::ascending, table.size(), Compare{ table.data() }) ||
               sorted_into(bytes, pointerSize, EntryOrder::nearby, table.size(), Compare{ table.data() });
    }

    void sort_table(std::span<IdOffsetPair> table)
    {
        // Address libraries usually come in order already, or nearly: an
        // insertion sort costs about one pass then. Given no more work than
        // that pass, it hands anything else to the general sort.
        if (!insertion_sort(table, table.size())) {
            std::sort(table.begin(), table.end(), pair_less);
        }
    }
}
