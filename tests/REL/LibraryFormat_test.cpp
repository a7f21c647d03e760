/*
 * Checks the decoding, checking and sorting of a packed table of ID and offset pairs. Helpers
 * build the packed bytes by hand, one type byte and its operands per entry, and the tests compare
 * the decoded table, the status and the number of complete entries with values worked out
 * separately. Each entry builds on the one before it, so most cases put a known first entry ahead
 * of the one under test. The later tests hold the sorted decoding to the plain one: check_entries
 * finds the order first, and unpack_sorted takes its result to decide whether it may store at all.
 */
#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "REL/LibraryFormat.h"
#include "support/CaseNames.h"
#include "support/GameStandIn.h"

namespace REL
{
    // Stands in the namespace of IdOffsetPair because GoogleTest finds PrintTo by
    // argument-dependent lookup; elsewhere a failure might show raw bytes instead of the pair.
    void PrintTo(const IdOffsetPair& pair, std::ostream* out)
    {
        *out << "(" << pair.id << ", 0x" << std::hex << pair.offset << std::dec << ")";
    }
}

namespace
{
    using REL::IdOffsetPair;
    using REL::details::UnpackResult;
    using REL::details::UnpackStatus;
    using test::append_number;

    // Also stands for -1 in unsigned 64-bit arithmetic, so the cases that wrap below zero are
    // written as Max minus something.
    constexpr std::uint64_t Max = std::numeric_limits<std::uint64_t>::max();

    // The span only points into the string. A temporary string may be passed within one call, as
    // it lives to the end of that full expression, but the span must not be kept longer.
    std::span<const std::byte> as_bytes(const std::string& bytes)
    {
        return { reinterpret_cast<const std::byte*>(bytes.data()), bytes.size() };
    }

    struct Decoded
    {
        UnpackResult result;
        std::vector<IdOffsetPair> table;
    };

    // Decodes as many entries as `count` says, since the size of the table is what tells
    // unpack_entries how many to expect.
    Decoded decode(const std::string& bytes, std::int32_t pointerSize, std::size_t count)
    {
        // The table starts with a filler pair that no case expects, so a slot that was never
        // stored cannot pass for a decoded one.
        Decoded decoded{ {}, std::vector<IdOffsetPair>(count, IdOffsetPair{ 0xAAAA, 0xAAAA }) };
        decoded.result = REL::details::unpack_entries(as_bytes(bytes), pointerSize, decoded.table);
        return decoded;
    }

    // A first entry with full operands, so the entry under test has a known
    // previous ID and offset.
    std::string first_entry(std::uint64_t id, std::uint64_t offset)
    {
        // Type byte 0 has ID encoding 0 and offset encoding 0. Both take a full 8-byte operand and
        // ignore the previous entry, so this entry is 1 + 8 + 8 = 17 bytes long.
        std::string bytes(1, '\0');
        append_number(bytes, id);
        append_number(bytes, offset);
        return bytes;
    }

    // Writes the low `width` bytes of the value, lowest first: operand(0x1000, 4) gives 00 10 00
    // 00. A width of 0 gives no bytes, for encodings without an operand; the width may be 8 at
    // most, or the shift would exceed the value's bits.
    std::string operand(std::uint64_t value, std::size_t width)
    {
        std::string bytes;
        for (std::size_t i = 0; i < width; ++i) {
            bytes.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
        }
        return bytes;
    }

    // The four entries of the file format's worked example, pointer size 8.
    std::string worked_example()
    {
        // In a type byte, bits 0 to 2 choose the ID encoding, bits 4 to 6 the offset encoding, and
        // bit 7 scales the offset by the pointer size. The ID operand comes before the offset
        // operand.
        std::string bytes;
        bytes += '\x70' + operand(100, 8) + operand(0x1000, 4);
        bytes += '\x21' + operand(0x20, 1);
        // 0x92 adds a one-byte operand to the ID, 101 + 4 = 105. Its offset is scaled encoding 1:
        // 0x1020 / 8 + 1 = 0x205, times 8 is 0x1028.
        bytes += '\x92' + operand(4, 1);
        // 0x63 steps the ID back, 105 - 3 = 102, so the decoded table is not in ID order. The
        // offset 0x800 replaces the previous one.
        bytes += '\x63' + operand(3, 1) + operand(0x800, 2);
        return bytes;
    }

    TEST(UnpackEntries, DecodesTheWorkedExample)
    {
        const auto decoded = decode(worked_example(), 8, 4);
        EXPECT_EQ(decoded.result.status, UnpackStatus::complete);
        EXPECT_EQ(decoded.table, (std::vector<IdOffsetPair>{ { 100, 0x1000 }, { 101, 0x1020 }, { 105, 0x1028 }, { 102, 0x800 } }));
    }

    struct IdCase
    {
        unsigned code;
        std::uint64_t previous;
        std::uint64_t value;
        // Bytes the operand takes in the file; it must match the code, or the decoder would run
        // short or leave bytes over.
        std::size_t width;
        std::uint64_t expected;
    };

    void PrintTo(const IdCase& c, std::ostream* out)
    {
        *out << "code " << c.code << " after 0x" << std::hex << c.previous << " gives 0x" << c.expected << std::dec;
    }

    class IdEncoding : public ::testing::TestWithParam<IdCase>
    {};

    TEST_P(IdEncoding, GivesItsIdFromThePreviousOneAndItsOperand)
    {
        const auto& c = GetParam();
        // Offset encoding 1 (previous + 1) takes no operand.
        const std::string bytes = first_entry(c.previous, 0x40) + static_cast<char>(0x10 | c.code) + operand(c.value, c.width);
        const auto decoded = decode(bytes, 8, 2);
        ASSERT_EQ(decoded.result.status, UnpackStatus::complete);
        // The offset must be 0x40 + 1 whatever the ID encoding, which shows that the ID operand
        // was consumed at its exact width.
        EXPECT_EQ(decoded.table[1], (IdOffsetPair{ c.expected, 0x41 }));
    }

    // Codes 1, 2 and 4 add to the previous ID, 3 and 5 subtract from it, and 0, 6 and 7 replace
    // it. Sums and differences wrap at 64 bits: 2 - 5 gives Max - 2, and Max - 1 + 3 gives 1. A
    // narrow replacement clears the upper bits, so 0x123456 becomes 0xBEEF.
    INSTANTIATE_TEST_SUITE_P(Codes, IdEncoding, ::testing::Values(
        IdCase{ 0, 7, 0x1122334455667788, 8, 0x1122334455667788 },
        IdCase{ 1, 41, 0, 0, 42 },
        IdCase{ 1, Max, 0, 0, 0 },
        IdCase{ 2, 41, 0xFF, 1, 41 + 0xFF },
        IdCase{ 2, Max - 1, 3, 1, 1 },
        IdCase{ 3, 300, 0xFF, 1, 300 - 0xFF },
        IdCase{ 3, 2, 5, 1, Max - 2 },
        IdCase{ 4, 10, 0xFFFF, 2, 10 + 0xFFFF },
        IdCase{ 5, 0x10000, 0xFFFF, 2, 1 },
        IdCase{ 5, 1, 2, 2, Max },
        IdCase{ 6, 0x123456, 0xBEEF, 2, 0xBEEF },
        IdCase{ 7, 0x123456, 0xDEADBEEF, 4, 0xDEADBEEF }),
        test::CaseName{});

    struct OffsetCase
    {
        unsigned char type;  // ID encoding 1, so only the offset operand follows
        std::int32_t pointerSize;
        std::uint64_t previous;
        std::uint64_t value;
        std::size_t width;
        std::uint64_t expected;
    };

    void PrintTo(const OffsetCase& c, std::ostream* out)
    {
        *out << "type 0x" << std::hex << unsigned{ c.type } << std::dec << " pointer size "
             << (c.pointerSize < 0 ? "minus " : "") << (c.pointerSize < 0 ? -c.pointerSize : c.pointerSize) << " after 0x"
             << std::hex << c.previous << " gives 0x" << c.expected << std::dec;
    }

    class OffsetEncoding : public ::testing::TestWithParam<OffsetCase>
    {};

    // The first entry has ID 5 and the type's ID encoding is 1, so the second ID is 6 in each case
    // and only the offset varies.
    TEST_P(OffsetEncoding, GivesItsOffsetFromThePreviousOneAndItsOperand)
    {
        const auto& c = GetParam();
        const std::string bytes = first_entry(5, c.previous) + static_cast<char>(c.type) + operand(c.value, c.width);
        const auto decoded = decode(bytes, c.pointerSize, 2);
        ASSERT_EQ(decoded.result.status, UnpackStatus::complete);
        EXPECT_EQ(decoded.table[1], (IdOffsetPair{ 6, c.expected }));
    }

    // The offset codes work like the ID codes, one hex digit higher: 0x31 subtracts a byte, and
    // 0x10 - 0x20 wraps to Max - 0xF.
    INSTANTIATE_TEST_SUITE_P(Unscaled, OffsetEncoding, ::testing::Values(
        OffsetCase{ 0x01, 8, 0x10, 0x1122334455667788, 8, 0x1122334455667788 },
        OffsetCase{ 0x11, 8, 0x1000, 0, 0, 0x1001 },
        OffsetCase{ 0x11, 8, Max, 0, 0, 0 },
        OffsetCase{ 0x21, 8, 0x10, 0xF0, 1, 0x100 },
        OffsetCase{ 0x31, 8, 0x10, 0x20, 1, Max - 0xF },
        OffsetCase{ 0x41, 8, 0x10, 0xFFFF, 2, 0x1000F },
        OffsetCase{ 0x51, 8, 0x10000, 0xFFFF, 2, 1 },
        OffsetCase{ 0x61, 8, 0x10000, 0x1234, 2, 0x1234 },
        OffsetCase{ 0x71, 8, 0x10000, 0xFFFFFFFF, 4, 0xFFFFFFFF },
        // Without the scale flag a pointer size of 0 is never used.
        OffsetCase{ 0x21, 0, 0x10, 1, 1, 0x11 }),
        test::CaseName{});

    // The operand is applied to the quotient and the result multiplied back, wrapping at 64 bits.
    // For 0xA1 after 0x1023: 0x1023 / 8 = 0x204, plus 2 is 0x206, times 8 is 0x1030. For 0x81 the
    // product 0x2000000000000001 * 8 passes 2^64 and leaves 8.
    INSTANTIATE_TEST_SUITE_P(Scaled, OffsetEncoding, ::testing::Values(
        // Base is the previous offset divided by the pointer size, remainder dropped.
        OffsetCase{ 0x81, 8, 0x10, 0x2000000000000001, 8, 8 },
        OffsetCase{ 0x91, 8, 0x1020, 0, 0, 0x1028 },
        OffsetCase{ 0x91, 8, 0x1027, 0, 0, 0x1028 },
        OffsetCase{ 0xA1, 8, 0x1023, 2, 1, 0x1030 },
        OffsetCase{ 0xB1, 8, 0x100, 1, 1, 0xF8 },
        OffsetCase{ 0xB1, 8, 0x8, 2, 1, Max - 7 },
        OffsetCase{ 0xC1, 4, 0x100, 0xFFFF, 2, (0x40 + 0xFFFF) * 4 },
        OffsetCase{ 0xD1, 4, 0x100, 0x40, 2, 0 },
        OffsetCase{ 0xE1, 8, 0x100, 0x1234, 2, 0x1234 * 8 },
        OffsetCase{ 0xF1, 8, 0x100, 0xFFFFFFFF, 4, 0x7FFFFFFF8 },
        OffsetCase{ 0xA1, 1, 0x100, 1, 1, 0x101 },
        // A negative pointer size widens with its sign: 2^64 - 1 here.
        OffsetCase{ 0x91, -1, 5, 0, 0, Max }),
        test::CaseName{});

    TEST(UnpackEntries, ChainsEachEntryFromTheFinalScaledOffsetBeforeIt)
    {
        // 0x1003 scaled by 8: (0x200 + 1) * 8 = 0x1008; then unscaled + 1.
        const std::string bytes = first_entry(1, 0x1003) + '\x91' + '\x11';
        const auto decoded = decode(bytes, 8, 3);
        EXPECT_EQ(decoded.table[1].offset, 0x1008u);
        // The base is the stored 0x1008. Had the quotient 0x201 been carried on instead, this
        // would be 0x202.
        EXPECT_EQ(decoded.table[2].offset, 0x1009u);
    }

    TEST(UnpackEntries, AcceptsEveryTypeByteWithBitThreeClearAndRefusesTheRest)
    {
        // Operand bytes for each 3-bit code, the same for IDs and offsets. Type 0x52, for example,
        // takes 1 byte for the ID and 2 for the offset.
        constexpr std::size_t Width[8] = { 8, 0, 1, 1, 2, 2, 2, 4 };
        for (unsigned type = 0; type < 256; ++type) {
            const std::string entry = static_cast<char>(type) +
                                      std::string(Width[type & 7] + Width[(type >> 4) & 7], '\x01');
            const auto decoded = decode(first_entry(1, 0x100) + entry, 8, 2);
            // A refusal still counts the entries before it, so the first entry gives 1.
            const auto expected = (type & 0x08) != 0 ? UnpackResult{ UnpackStatus::unhandled_type, 1 }
                                                     : UnpackResult{ UnpackStatus::complete, 2 };
            EXPECT_EQ(decoded.result.status, expected.status) << "type byte " << type;
            EXPECT_EQ(decoded.result.entries, expected.entries) << "type byte " << type;
        }
    }

    TEST(UnpackEntries, ReportsHowManyEntriesWereCompleteWhenTheBytesEndEarly)
    {
        // Each file, and where each of its entries ends. Type 0x00 is the
        // largest entry (17 bytes): alone, and last after smaller ones.
        const struct
        {
            const char* name;
            std::string bytes;
            std::vector<std::size_t> ends;
        } files[] = {
            { "worked example", worked_example(), { 13, 15, 17, 21 } },
            { "largest entry", first_entry(1, 0x100), { 17 } },
            { "largest entry last", worked_example() + first_entry(1, 0x100), { 13, 15, 17, 21, 38 } },
        };
        for (const auto& file : files) {
            // The full length is left out, so every cut must be reported as truncated, including
            // one that falls exactly between two entries.
            for (std::size_t cut = 0; cut < file.bytes.size(); ++cut) {
                // An entry counts only if its last byte is kept. Cut at 14, the worked example has
                // one complete entry and the lone type byte of the second; cut at 15 it has two.
                const auto complete = static_cast<std::size_t>(
                    std::count_if(file.ends.begin(), file.ends.end(), [&](std::size_t end) { return end <= cut; }));
                const auto decoded = decode(file.bytes.substr(0, cut), 8, file.ends.size());
                EXPECT_EQ(decoded.result.status, UnpackStatus::truncated) << file.name << " cut at " << cut;
                EXPECT_EQ(decoded.result.entries, complete) << file.name << " cut at " << cut;
            }
        }
    }

    TEST(UnpackEntries, ReadsNothingAfterTheLastCountedEntry)
    {
        // An unhandled type byte right after, and a long tail of them.
        for (const std::size_t tail : { std::size_t{ 1 }, std::size_t{ 4096 } }) {
            // The type byte 0x08 has bit 3 set and would be refused if it were decoded, so a
            // complete status shows that decoding stopped at the count.
            const auto decoded = decode(worked_example() + std::string(tail, '\x08'), 8, 4);
            EXPECT_EQ(decoded.result.status, UnpackStatus::complete) << tail;
            EXPECT_EQ(decoded.result.entries, 4u) << tail;
        }
        // With a count of 0 even the first byte is left alone.
        EXPECT_EQ(decode(std::string(4096, '\x08'), 8, 0).result.status, UnpackStatus::complete);
    }

    TEST(UnpackEntries, RefusesAScaledOffsetWithAPointerSizeOfZero)
    {
        // The second entry is unscaled and passes with a pointer size of 0. The third would divide
        // by it, so decoding stops there with two entries complete.
        const std::string bytes = first_entry(1, 0x100) + '\x11' + '\x91';
        const auto decoded = decode(bytes, 0, 3);
        EXPECT_EQ(decoded.result.status, UnpackStatus::zero_pointer_scale);
        EXPECT_EQ(decoded.result.entries, 2u);
    }

    struct SortCase
    {
        const char* name;
        std::vector<std::uint64_t> ids;
    };

    void PrintTo(const SortCase& c, std::ostream* out)
    {
        *out << c.name;
    }

    class SortTable : public ::testing::TestWithParam<SortCase>
    {};

    TEST_P(SortTable, OrdersByAscendingUnsignedIdAndKeepsEveryEntry)
    {
        std::vector<IdOffsetPair> table;
        for (std::size_t i = 0; i < GetParam().ids.size(); ++i) {
            // The offset is the entry's place in the input, which keeps pairs with equal IDs apart
            // and lets the comparison below notice a lost or doubled entry.
            table.push_back({ GetParam().ids[i], i });
        }
        auto expected = table;
        REL::details::sort_table(table);

        // The order is checked before the table is sorted again below, since that second sort
        // would hide a wrong one.
        EXPECT_TRUE(std::is_sorted(table.begin(), table.end(), [](auto& a, auto& b) { return a.id < b.id; }));
        // Equal IDs may come in any order: compare as sets of whole pairs.
        const auto by_pair = [](auto& a, auto& b) { return a.id != b.id ? a.id < b.id : a.offset < b.offset; };
        std::sort(table.begin(), table.end(), by_pair);
        std::sort(expected.begin(), expected.end(), by_pair);
        EXPECT_EQ(table, expected);
    }

    // Multiples of 3 with a few random pairs exchanged: 50 swaps displace at most 100 of 20000
    // entries. The fixed seed gives the same table on each run.
    std::vector<std::uint64_t> nearly_ascending(std::size_t size, std::size_t swaps)
    {
        std::vector<std::uint64_t> ids(size);
        std::mt19937_64 random{ 353 };
        for (std::size_t i = 0; i < size; ++i) {
            ids[i] = i * 3;
        }
        for (std::size_t i = 0; i < swaps; ++i) {
            std::swap(ids[random() % size], ids[random() % size]);
        }
        return ids;
    }

    std::vector<std::uint64_t> shuffled(std::size_t size)
    {
        std::vector<std::uint64_t> ids(size);
        std::mt19937_64 random{ 1 };
        for (auto& id : ids) {
            // Only size / 2 different values are possible, so some IDs must repeat. The size must
            // not be 1, as the remainder would then be taken by zero.
            id = random() % (size / 2);
        }
        return ids;
    }

    // The row above 2^63 tells unsigned from signed comparison: as signed numbers, Max and 2^63
    // would sort before 0.
    INSTANTIATE_TEST_SUITE_P(Orders, SortTable, ::testing::Values(
        SortCase{ "empty", {} },
        SortCase{ "single", { 9 } },
        SortCase{ "ascending", { 1, 2, 3, 4 } },
        SortCase{ "descending", { 4, 3, 2, 1 } },
        SortCase{ "one entry too large", { 1, 2, 1000, 3, 4 } },
        SortCase{ "first entry too large", { 1000, 1, 2, 3 } },
        SortCase{ "last entry too small", { 1, 2, 3, 0 } },
        SortCase{ "two runs", { 5, 6, 7, 1, 2, 3 } },
        SortCase{ "run moved forward", { 1, 2, 3, 10, 11, 12, 4, 5, 6, 13 } },
        SortCase{ "worked example", { 100, 101, 105, 102 } },
        SortCase{ "equal IDs", { 2, 2, 1, 1, 2 } },
        SortCase{ "above 2^63", { Max, 0, std::uint64_t{ 1 } << 63, 5 } },
        SortCase{ "nearly ascending", nearly_ascending(20000, 50) },
        SortCase{ "random", shuffled(5000) }),
        test::CaseName{});
}

namespace
{
    using REL::details::EntryOrder;

    // Entries with full 64-bit operands (type byte 0x00), in the order given.
    std::string full_entries(const std::vector<std::uint64_t>& ids)
    {
        std::string bytes;
        for (const std::uint64_t id : ids) {
            // The offset follows from the ID, so sorted_pairs can work out the expected table
            // without decoding. For very large IDs the product wraps, in both functions alike.
            bytes += '\0' + operand(id, 8) + operand(id * 16, 8);
        }
        return bytes;
    }

    // Takes the IDs by value because it sorts them, while the caller still needs the file order.
    std::vector<IdOffsetPair> sorted_pairs(std::vector<std::uint64_t> ids)
    {
        std::sort(ids.begin(), ids.end());
        std::vector<IdOffsetPair> table;
        for (const std::uint64_t id : ids) {
            table.push_back({ id, id * 16 });
        }
        return table;
    }

    std::vector<std::uint64_t> ascending_ids(std::size_t count)
    {
        std::vector<std::uint64_t> ids(count);
        for (std::size_t i = 0; i < count; ++i) {
            // Odd numbers from 5 up, all different, so a repeated ID appears only where a helper
            // puts one.
            ids[i] = 5 + 2 * i;
        }
        return ids;
    }

    // An entry `late` places after where it belongs.
    std::vector<std::uint64_t> one_late(std::size_t count, std::size_t late)
    {
        auto ids = ascending_ids(count);
        // Rotating by one moves entry 10, ID 25, to place 10 + late and shifts the entries between
        // forward by one. The list needs at least 11 + late entries.
        std::rotate(ids.begin() + 10, ids.begin() + 11, ids.begin() + 11 + static_cast<std::ptrdiff_t>(late));
        return ids;
    }

    // Entry 10's ID again, `distance` places after it: the sorting window
    // passes entry 10 on as the entry `SortWindowSize` places after it comes.
    std::vector<std::uint64_t> again_after(std::size_t count, std::size_t distance)
    {
        auto ids = ascending_ids(count);
        // The overwritten ID is lost, so 25 now occurs twice and the rest still ascends. The count
        // must be above 10 + distance.
        ids[10 + distance] = ids[10];
        return ids;
    }

    struct OrderCase
    {
        const char* name;
        std::vector<std::uint64_t> ids;
        EntryOrder order;
    };

    void PrintTo(const OrderCase& c, std::ostream* out)
    {
        *out << c.name;
    }

    class EntryOrders : public ::testing::TestWithParam<OrderCase>
    {};

    // The order decides whether the load may decode straight into the shared
    // table: only when every store is then a slot's final value.
    TEST_P(EntryOrders, AreFoundBeforeAnythingIsStoredAndDecodeSortedStraightIntoTheTable)
    {
        const std::string bytes = full_entries(GetParam().ids);
        const std::size_t count = GetParam().ids.size();
        // `check` carries both the result and the order, and goes to unpack_sorted below with the
        // same bytes and pointer size.
        const auto check = REL::details::check_entries(as_bytes(bytes), 8, count);
        EXPECT_EQ(check.result.status, UnpackStatus::complete);
        EXPECT_EQ(check.result.entries, count);
        EXPECT_EQ(check.order, GetParam().order);

        const auto expected = sorted_pairs(GetParam().ids);
        // Both settings start from a fresh table and must end with the same contents, so leaving
        // out unchanged slots may not alter the outcome.
        for (const bool onlyChanged : { false, true }) {
            std::vector<IdOffsetPair> table(count);
            const bool stored = REL::details::unpack_sorted(as_bytes(bytes), 8, check, table, onlyChanged);
            EXPECT_EQ(stored, GetParam().order != EntryOrder::other);
            if (stored) {
                EXPECT_EQ(table, expected);
                EXPECT_TRUE(REL::details::holds_sorted_entries(as_bytes(bytes), 8, table));
            } else {
                // On refusal the table must still hold its initial entries: an order of `other`
                // has to be turned down before the first store, not halfway through.
                EXPECT_EQ(table, std::vector<IdOffsetPair>(count)) << "stored into the table";
            }
        }
    }

    // A late entry is still `nearby` at SortWindowSize - 1 places and `other` at SortWindowSize. A
    // repeated ID gives `other` at any distance, so the last three rows try it just inside, at and
    // just beyond the edge of the window.
    INSTANTIATE_TEST_SUITE_P(Orders, EntryOrders, ::testing::Values(
        OrderCase{ "none", {}, EntryOrder::ascending },
        OrderCase{ "ascending", ascending_ids(1000), EntryOrder::ascending },
        OrderCase{ "IDs above 2^63", { 1, std::uint64_t{ 1 } << 63, Max }, EntryOrder::ascending },
        OrderCase{ "neighbours swapped", { 1, 3, 2, 4, 6, 5 }, EntryOrder::nearby },
        OrderCase{ "first entry last but in reach", one_late(300, REL::details::SortWindowSize - 1), EntryOrder::nearby },
        OrderCase{ "an entry just out of reach", one_late(600, REL::details::SortWindowSize), EntryOrder::other },
        OrderCase{ "descending", { 9, 7, 5, 3, 1 }, EntryOrder::nearby },
        OrderCase{ "an ID twice", { 1, 2, 2, 3 }, EntryOrder::other },
        OrderCase{ "an ID twice, apart", { 1, 2, 3, 4, 2 }, EntryOrder::other },
        OrderCase{ "an ID again, its first copy the oldest still held", again_after(600, REL::details::SortWindowSize - 1),
                   EntryOrder::other },
        OrderCase{ "an ID again, its first copy the last passed on", again_after(600, REL::details::SortWindowSize),
                   EntryOrder::other },
        OrderCase{ "an ID again, its first copy passed on before the last", again_after(600, REL::details::SortWindowSize + 1),
                   EntryOrder::other }),
        test::CaseName{});

    // The check decodes the IDs only, yet must refuse exactly the entries
    // that decoding them whole refuses, at the same entry.
    TEST(CheckEntries, RefusesWhatUnpackingRefusesAtTheSameEntry)
    {
        const std::string bytes = worked_example();
        for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
            const auto check = REL::details::check_entries(as_bytes(bytes.substr(0, cut)), 8, 4);
            const auto decoded = decode(bytes.substr(0, cut), 8, 4);
            EXPECT_EQ(check.result.status, decoded.result.status) << "cut at " << cut;
            EXPECT_EQ(check.result.entries, decoded.result.entries) << "cut at " << cut;
        }
        for (unsigned type = 0; type < 256; ++type) {
            // Sixteen operand bytes are enough for the widest type, 8 + 8, so no type is refused
            // for want of bytes and only the type byte and pointer size decide.
            const std::string entry = first_entry(1, 0x100) + static_cast<char>(type) + std::string(16, '\x01');
            // With a pointer size of 0 the types with bit 7 set are refused for their offset, so a
            // check that decodes only IDs still has to look at that bit.
            for (const std::int32_t pointerSize : { 8, 0 }) {
                const auto check = REL::details::check_entries(as_bytes(entry), pointerSize, 2);
                const auto decoded = decode(entry, pointerSize, 2);
                EXPECT_EQ(check.result.status, decoded.result.status) << "type " << type << ", P " << pointerSize;
                EXPECT_EQ(check.result.entries, decoded.result.entries) << "type " << type << ", P " << pointerSize;
            }
        }
    }

    // What an existing shared table may hold; only the sorted entries count
    // as holding them, so only then is the table left unwritten.
    TEST(HoldsSortedEntries, OnlyForTheWholeSortedTable)
    {
        // 30 and 20 are exchanged, so the file order and the sorted order differ and can be told
        // apart below.
        const std::vector<std::uint64_t> ids{ 10, 30, 20, 40, 50 };
        const std::string bytes = full_entries(ids);
        const auto sorted = sorted_pairs(ids);
        EXPECT_TRUE(REL::details::holds_sorted_entries(as_bytes(bytes), 8, sorted));

        auto oneSlotWrong = sorted;
        // Only the last offset differs, 808 instead of 800, with its ID still right. The
        // comparison has to reach the final slot and look at offsets too.
        oneSlotWrong[4].offset += 8;
        EXPECT_FALSE(REL::details::holds_sorted_entries(as_bytes(bytes), 8, oneSlotWrong));

        // The same five pairs as in the sorted table, with only slots 1 and 2 exchanged.
        std::vector<IdOffsetPair> fileOrder;
        for (const std::uint64_t id : ids) {
            fileOrder.push_back({ id, id * 16 });
        }
        EXPECT_FALSE(REL::details::holds_sorted_entries(as_bytes(bytes), 8, fileOrder)) << "not sorted";

        auto halfWritten = sorted;
        // The first two slots are right and the rest hold default entries, as if storing had
        // stopped midway.
        std::fill(halfWritten.begin() + 2, halfWritten.end(), IdOffsetPair{});
        EXPECT_FALSE(REL::details::holds_sorted_entries(as_bytes(bytes), 8, halfWritten));

        // The missing byte is the highest of the last offset, 800, and is zero. The table itself
        // is right, so it is the truncation alone that must be refused.
        EXPECT_FALSE(REL::details::holds_sorted_entries(as_bytes(bytes.substr(0, bytes.size() - 1)), 8, sorted))
            << "a file cut short";
    }
}
