// How a library's entries are ordered, and the loads that this order
// allows: straight into the table when they ascend, through a sorting
// window when each is near its place, and the general sort otherwise.

#include <algorithm>
#include <type_traits>

#include "EntryDecoding.h"
#include "REL/LibraryFormat.h"

namespace REL::details
{
    namespace
    {
        using entries::Decoder;
        using entries::IdDecoder;
        using entries::Store;
        using entries::walk_bytes;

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

        // The load path, chosen by the order that check_entries found:
        // entries that ascend go straight to `next`, those near their place
        // through the sorting window. Any other order never comes here: the
        // caller decodes into private memory and sorts (sort_table).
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
