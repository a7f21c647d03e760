/*
 * Checks two ways of overwriting protected memory, and the byte patterns that are compared with
 * code. The writers run through one function type on pages that the tests allocate themselves; the
 * tests then compare the bytes, the page protection, the returned result and the ranges that a
 * watch recorded. The watch has to exist before the write it observes. The patterns are parsed
 * from text and held against a fixed array of eight bytes: a mismatch ends in a fatal report, and
 * malformed text already throws in the constructor.
 */
#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "REL/CodeWrite.h"
#include "WinAPI.h"
#include "support/CaseNames.h"
#include "support/CodeWriteWatch.h"
#include "support/TestSupport.h"

namespace
{
    // Windows changes protection in whole pages, so this has to be the real page size for
    // neighbouring pages to hold different protections.
    constexpr std::size_t Page = 4096;

    // Pages of our own, committed read-write, filled with 0x11 and then
    // given the protections asked for, page by page.
    class Pages
    {
    public:
        explicit Pages(std::initializer_list<WinAPI::DWORD> protections) :
            _count(protections.size()),
            _base(static_cast<std::uint8_t*>(WinAPI::VirtualAlloc(nullptr, _count * Page, WinAPI::MemCommit | WinAPI::MemReserve,
                                                                  WinAPI::PageReadWrite)))
        {
            // The fill has to come before the loop: once a page is read-only, writing to it would
            // fault.
            std::memset(_base, 0x11, _count * Page);
            std::size_t page = 0;
            for (const auto protection : protections) {
                // VirtualProtect fails without a place to store the old protection, even though
                // the value is not used here.
                WinAPI::DWORD old = 0;
                EXPECT_TRUE(WinAPI::VirtualProtect(_base + page++ * Page, Page, protection, &old));
            }
        }
        // A release takes the address that VirtualAlloc returned and a size of 0, and gives back
        // all the pages at once.
        ~Pages() { WinAPI::VirtualFree(_base, 0, WinAPI::MemRelease); }
        // A copy would hold the same _base, and the second destructor would release pages that are
        // already gone.
        Pages(const Pages&) = delete;
        Pages& operator=(const Pages&) = delete;

        [[nodiscard]] std::uintptr_t address(std::size_t offset) const { return reinterpret_cast<std::uintptr_t>(_base) + offset; }
        [[nodiscard]] std::uint8_t at(std::size_t offset) const { return _base[offset]; }

        // Asks Windows for the protection in force now instead of remembering what was set. It is
        // static so that a test can also use it on memory that no Pages object owns.
        [[nodiscard]] static WinAPI::DWORD protection(std::uintptr_t address)
        {
            WinAPI::MemoryBasicInformation info{};
            EXPECT_EQ(WinAPI::VirtualQuery(reinterpret_cast<const void*>(address), &info, sizeof info), sizeof info);
            return info.Protect;
        }

    private:
        // Has to stay declared before _base: members are initialised in declaration order, and the
        // initialiser of _base reads _count.
        std::size_t _count;
        std::uint8_t* _base;
    };

    // The two writers, brought to one shape: both put 0xAB into the range.
    using Writer = REL::CodeWriteResult (*)(std::uintptr_t address, std::size_t count);
    // write_code copies from a source, so this builds one of count equal bytes; the result can
    // then be checked just like that of fill_code.
    REL::CodeWriteResult by_write_code(std::uintptr_t address, std::size_t count)
    {
        const std::string bytes(count, '\xAB');
        return REL::write_code(address, bytes.data(), count);
    }
    REL::CodeWriteResult by_fill_code(std::uintptr_t address, std::size_t count) { return REL::fill_code(address, 0xAB, count); }

    struct WriteCase
    {
        const char* name;
        Writer write;
        WinAPI::DWORD protection;
    };
    // GoogleTest finds this by argument-dependent lookup and prints the row's name in place of its
    // raw bytes.
    void PrintTo(const WriteCase& row, std::ostream* out) { *out << row.name; }

    class CodeWrite : public ::testing::TestWithParam<WriteCase>
    {};

    TEST_P(CodeWrite, ChangesTheBytesAndPutsTheProtectionBack)
    {
        const Pages pages{ GetParam().protection };
        const auto result = GetParam().write(pages.address(16), 8);
        EXPECT_TRUE(result.written);
        EXPECT_EQ(result.error, 0u);
        // The write covers offsets 16 to 23. Offsets 15 and 24 are its direct neighbours and must
        // keep the fill value, which catches a range that is one byte too long at either end.
        EXPECT_EQ(pages.at(15), 0x11);
        for (std::size_t i = 16; i < 24; ++i) {
            EXPECT_EQ(pages.at(i), 0xAB) << i;
        }
        EXPECT_EQ(pages.at(24), 0x11);
        EXPECT_EQ(Pages::protection(pages.address(0)), GetParam().protection);
    }

    TEST_P(CodeWrite, CoversARangeAcrossAPageBoundaryWithOneChange)
    {
        // Both pages end up with what Windows reported for the first one.
        const Pages pages{ GetParam().protection, WinAPI::PageReadOnly };
        // Page - 4 is 4092, so the eight bytes are 4092 to 4099, four on each page. The second
        // page starts out read-only, so in the execute-read rows its protection differs from the
        // first page's and visibly changes.
        const test::CodeWriteWatch watch;
        EXPECT_TRUE(GetParam().write(pages.address(Page - 4), 8).written);
        // Comparing the whole list shows that the range was unlocked in one piece; a change page
        // by page would give two entries.
        EXPECT_EQ(watch.unlocked(), (std::vector<test::CodeWriteWatch::Range>{ { pages.address(Page - 4), 8 } }));
        for (std::size_t i = Page - 4; i < Page + 4; ++i) {
            EXPECT_EQ(pages.at(i), 0xAB) << i;
        }
        EXPECT_EQ(pages.at(Page + 4), 0x11);
        EXPECT_EQ(Pages::protection(pages.address(0)), GetParam().protection);
        EXPECT_EQ(Pages::protection(pages.address(Page)), GetParam().protection);
    }

    TEST_P(CodeWrite, FlushesWhatItWroteFromTheInstructionCache)
    {
        const Pages pages{ GetParam().protection, GetParam().protection };
        const test::CodeWriteWatch watch;
        (void)GetParam().write(pages.address(Page - 4), 8);
        (void)GetParam().write(pages.address(32), 1);
        // The flushes are expected in the order of the writes and with their exact ranges, not
        // rounded to pages. The second write is a single byte, the shortest range tried here.
        EXPECT_EQ(watch.flushed(), (std::vector<test::CodeWriteWatch::Range>{ { pages.address(Page - 4), 8 },
                                                                             { pages.address(32), 1 } }));
    }

    TEST_P(CodeWrite, RefusedProtectionChangeWritesNothingAndGivesWindowsReason)
    {
        // The range runs from a committed page into one that is only
        // reserved, which Windows will not re-protect. The write is the
        // caller's to report: the primitive itself logs nothing.
        const auto log = test::case_file("codewrite.log");
        // The log file is set up before the write, so that its being empty at the end shows that
        // the write logged nothing.
        test::log_to_file(log);
        auto* region = static_cast<std::uint8_t*>(
            WinAPI::VirtualAlloc(nullptr, 2 * Page, WinAPI::MemReserve, WinAPI::PageReadWrite));
        // An assertion that stops the test, because the lines below write through this pointer.
        ASSERT_NE(region, nullptr);
        // Commits the first page alone. The second stays reserved, so it has an address but no
        // memory behind it.
        ASSERT_NE(WinAPI::VirtualAlloc(region, Page, WinAPI::MemCommit, WinAPI::PageReadWrite), nullptr);
        std::memset(region, 0x11, Page);
        WinAPI::DWORD old = 0;
        ASSERT_TRUE(WinAPI::VirtualProtect(region, Page, GetParam().protection, &old));
        const test::CodeWriteWatch watch;

        const auto result = GetParam().write(reinterpret_cast<std::uintptr_t>(region) + Page - 4, 8);

        EXPECT_FALSE(result.written);
        EXPECT_NE(result.error, 0u);
        // Looks at offsets 4088 to 4095: four bytes before the range and the four of the range
        // that lie on the committed page. Reading on to 4096 would fault, as that page is not
        // committed.
        for (std::size_t i = Page - 8; i < Page; ++i) {
            EXPECT_EQ(region[i], 0x11) << i;
        }
        EXPECT_EQ(Pages::protection(reinterpret_cast<std::uintptr_t>(region)), GetParam().protection);
        EXPECT_TRUE(watch.flushed().empty());
        EXPECT_EQ(test::read_file(log), "");
        WinAPI::VirtualFree(region, 0, WinAPI::MemRelease);
    }

    TEST_P(CodeWrite, RefusalGivesTheCodeWindowsGave)
    {
        const Pages pages{ GetParam().protection };
        test::CodeWriteWatch watch;
        // The refusal comes from the watch with a known code here, so the test can compare the
        // exact value, where a refusal by Windows itself can only be checked for being non-zero.
        watch.refuse(pages.address(0), pages.address(Page));
        const auto result = GetParam().write(pages.address(16), 8);
        EXPECT_FALSE(result.written);
        EXPECT_EQ(result.error, test::CodeWriteWatch::RefusalCode);
        EXPECT_EQ(pages.at(16), 0x11);
    }

    // Crosses both writers with two protections that forbid writing. A writer that did not change
    // the protection first would fault in each row.
    INSTANTIATE_TEST_SUITE_P(Table, CodeWrite,
                             ::testing::Values(WriteCase{ "write_code_read_only", by_write_code, WinAPI::PageReadOnly },
                                               WriteCase{ "write_code_execute_read", by_write_code, WinAPI::PageExecuteRead },
                                               WriteCase{ "fill_code_read_only", by_fill_code, WinAPI::PageReadOnly },
                                               WriteCase{ "fill_code_execute_read", by_fill_code, WinAPI::PageExecuteRead }),
                             test::CaseName{});

    TEST(CodeWriteCopy, TakesEachByteFromTheSource)
    {
        const Pages pages{ WinAPI::PageExecuteRead };
        constexpr std::array<std::uint8_t, 5> jump{ 0xE9, 0x01, 0x02, 0x03, 0x04 };
        EXPECT_TRUE(REL::write_code(pages.address(0), jump.data(), jump.size()).written);
        // The bytes all differ, so a copy that repeated one byte or mixed up the order would show,
        // which the uniform 0xAB of the other tests cannot reveal.
        for (std::size_t i = 0; i < jump.size(); ++i) {
            EXPECT_EQ(pages.at(i), jump[i]) << i;
        }
    }

    // Eight bytes of "game code" as a drop path might start.
    constexpr std::array<std::uint8_t, 8> Code{ 0x48, 0x8B, 0x0D, 0x10, 0x20, 0x30, 0x40, 0xE9 };

    struct PatternCase
    {
        const char* name;
        const char* text;
        bool matches;
    };
    void PrintTo(const PatternCase& row, std::ostream* out) { *out << row.name; }

    class Pattern : public ::testing::TestWithParam<PatternCase>
    {};

    TEST_P(Pattern, ComparesEveryPositionThatIsNotAWildcard)
    {
        const REL::BytePattern pattern{ GetParam().text };
        EXPECT_EQ(pattern.matches(reinterpret_cast<std::uintptr_t>(Code.data())), GetParam().matches);
    }

    TEST_P(Pattern, ReportsAMismatchWithThreeVersionPartsAndTheCallersLocation)
    {
        const test::ScopedEnvironment runtime{ L"SKSE_RUNTIME", test::executable_name() };
        const REL::BytePattern pattern{ GetParam().text };
        const auto address = reinterpret_cast<std::uintptr_t>(Code.data());
        // In a matching row it is enough that the call returns; the expectations below are for the
        // mismatches.
        if (GetParam().matches) {
            pattern.require_match(address);
            return;
        }
        EXPECT_FATAL_REPORT(pattern.require_match(address),
                            "A pattern has failed to match.\nThis means the plugin is incompatible with the current "
                            "version of the game (1.6.353). Head to the mod page of this plugin to see if an update "
                            "is available.");
        // The report has to name this test's source file, where require_match was called, not the
        // file that implements it.
        EXPECT_THAT(test::fatal_log_file_contents(), ::testing::HasSubstr("CodeWrite_test.cpp("));
        EXPECT_THAT(test::fatal_log_file_contents(), ::testing::Not(::testing::HasSubstr("1.6.353.0")));
    }

    // The mismatches sit at the first position, at the last, and between wildcards, where 99 meets
    // 0x20; a comparison that left out either end or stopped at a wildcard would pass one of them.
    // A short pattern such as 48 8B compares two bytes and ignores the rest.
    INSTANTIATE_TEST_SUITE_P(
        Table, Pattern,
        ::testing::Values(PatternCase{ "exact", "48 8B 0D 10 20 30 40 E9", true },
                          PatternCase{ "wildcards_over_the_operand", "48 8B 0D ?? ?? ?? ?? E9", true },
                          PatternCase{ "mismatch_in_the_middle", "48 8B 0D ?? 99 ?? ?? E9", false },
                          PatternCase{ "lower_case_digits", "48 8b 0d ?? ?? ?? ?? e9", true },
                          PatternCase{ "shorter_than_the_code", "48 8B", true },
                          PatternCase{ "all_wildcards", "?? ?? ?? ??", true },
                          PatternCase{ "mismatch_at_the_first_position", "49 8B 0D ?? ?? ?? ?? E9", false },
                          PatternCase{ "mismatch_at_the_last_position", "48 8B 0D ?? ?? ?? ?? E8", false }),
        test::CaseName{});

    struct MalformedCase
    {
        const char* name;
        const char* text;
    };
    void PrintTo(const MalformedCase& row, std::ostream* out) { *out << row.name; }

    class MalformedPattern : public ::testing::TestWithParam<MalformedCase>
    {};

    TEST_P(MalformedPattern, IsRefused)
    {
        EXPECT_THROW(REL::BytePattern{ GetParam().text }, std::invalid_argument);
    }

    // Together the rows pin down a strict form: positions of two hex digits or two question marks,
    // with exactly one space between them and none at the ends. Empty text is refused too, since
    // it would match anywhere.
    INSTANTIATE_TEST_SUITE_P(Table, MalformedPattern,
                             ::testing::Values(MalformedCase{ "empty", "" },
                                               MalformedCase{ "one digit", "4" },
                                               MalformedCase{ "two bytes unseparated", "488B" },
                                               MalformedCase{ "two spaces", "48  8B" },
                                               MalformedCase{ "trailing space", "48 8B " },
                                               MalformedCase{ "leading space", " 48" },
                                               MalformedCase{ "not a hex digit", "48 8G" },
                                               MalformedCase{ "half a wildcard", "48 ?" },
                                               MalformedCase{ "wildcard and digit", "48 ?x" },
                                               MalformedCase{ "tab separated", "48\t8B" }),
                             test::CaseName{});
}
