/*
 * Checks how an offset into the game's image is judged fit for use as code or data, and how the
 * section table behind that judgement is read. A hand-written layout goes to check_place, which
 * returns nothing for a good place and otherwise a problem; require_place takes the same layout
 * and turns a problem into a fatal report. The layout tests go a step further back: they build
 * header bytes, read them into a layout and compare the fields, and the last one passes its layout
 * on to check_place.
 */
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "REL/ImagePlace.h"
#include "support/CaseNames.h"
#include "support/TestSupport.h"

namespace
{
    using REL::PlaceFault;
    using REL::PlaceProblem;
    using REL::PlaceUse;

    // Supplies the 1-6-353-0 in the library's file name that the messages are expected to contain.
    constexpr REL::GameVersion Running{ 1, 6, 353, 0 };
    constexpr std::uint32_t Executable = 0x60000020;  // code, execute, read
    constexpr std::uint32_t ReadOnly = 0x40000040;    // initialised data, read
    constexpr std::uint32_t Writable = 0xC0000040;    // initialised data, read, write

    // An image of 0x5000 bytes: headers, .text at 0x1000 up to 0x2800, a gap,
    // .rdata at 0x3000 up to 0x3800, .data at 0x4000 up to 0x4100.
    REL::ImageLayout example_layout()
    {
        return { 0x5000,
                 { { ".text", 0x1000, 0x1800, Executable },
                   { ".rdata", 0x3000, 0x800, ReadOnly },
                   { ".data", 0x4000, 0x100, Writable } } };
    }

    struct PlaceCase
    {
        const char* name;
        std::uint64_t offset;
        PlaceUse use;
        // Empty for a good place. Otherwise it holds the fault, a limit and a section name. The
        // limit is the image's end, the first section's start or the section's end, depending on
        // the fault, and 0 where no limit applies.
        std::optional<PlaceProblem> problem;
    };

    void PrintTo(const PlaceCase& param, std::ostream* out) { *out << param.name; }

    class Place : public ::testing::TestWithParam<PlaceCase>
    {};

    TEST_P(Place, IsRefusedExactlyWhereThePluginCannotTouchIt)
    {
        EXPECT_EQ(REL::details::check_place(example_layout(), GetParam().offset, GetParam().use), GetParam().problem);
    }

    // The drop path's span, from the function's start to the end of its epilogue.
    constexpr auto DropSpan = PlaceUse::code(0x10F);

    // Ends are exclusive. 0x2800 - 0x10F is 0x26F1, and a span of 0x10F from there stops exactly
    // at 0x2800 and is accepted; starting one byte later it reaches 0x2801 and is refused.
    // Likewise 0x40F8 + 8 = 0x4100 fits into .data, while 0x40FC + 8 = 0x4104 does not. The offset
    // 0xFFFFFFFFFFFFFFF0 is what 0x10 bytes below the base become in unsigned arithmetic. Code
    // needs an executable section, while data may also lie in a read-only one.
    INSTANTIATE_TEST_SUITE_P(Table, Place, ::testing::Values(
        PlaceCase{ "CodeAtTheStartOfText", 0x1000, DropSpan, std::nullopt },
        PlaceCase{ "CodeWhoseSpanEndsWithText", 0x2800 - 0x10F, DropSpan, std::nullopt },
        PlaceCase{ "DataInData", 0x40F8, PlaceUse::data(8), std::nullopt },
        PlaceCase{ "DataInReadOnlyData", 0x3000, PlaceUse::data(8), std::nullopt },
        PlaceCase{ "BeyondTheImage", 0x7FFF0000, DropSpan, PlaceProblem{ PlaceFault::beyond_image, 0x5000, {} } },
        PlaceCase{ "AtTheImagesEnd", 0x5000, PlaceUse::data(8), PlaceProblem{ PlaceFault::beyond_image, 0x5000, {} } },
        PlaceCase{ "BelowTheBase", 0xFFFFFFFFFFFFFFF0, PlaceUse::code(1),
                   PlaceProblem{ PlaceFault::beyond_image, 0x5000, {} } },
        PlaceCase{ "CodeInTheHeaders", 0x40, PlaceUse::code(1), PlaceProblem{ PlaceFault::in_headers, 0x1000, {} } },
        PlaceCase{ "DataInTheHeaders", 0x0, PlaceUse::data(8), PlaceProblem{ PlaceFault::in_headers, 0x1000, {} } },
        PlaceCase{ "BetweenSections", 0x2800, PlaceUse::code(1), PlaceProblem{ PlaceFault::between_sections, 0, {} } },
        PlaceCase{ "CodeInReadOnlyData", 0x3000, PlaceUse::code(1), PlaceProblem{ PlaceFault::not_code, 0, ".rdata" } },
        PlaceCase{ "CodeInData", 0x4000, PlaceUse::code(1), PlaceProblem{ PlaceFault::not_code, 0, ".data" } },
        PlaceCase{ "CodeSpanOneBytePastText", 0x2800 - 0x10E, DropSpan,
                   PlaceProblem{ PlaceFault::past_section_end, 0x2800, ".text" } },
        PlaceCase{ "DataAcrossTheEndOfData", 0x40FC, PlaceUse::data(8),
                   PlaceProblem{ PlaceFault::past_section_end, 0x4100, ".data" } }),
        test::CaseName{});

    TEST(Place, NoSectionReachesPastTheImage)
    {
        // By its own entry .text would reach 0x1000 + 0x8000 = 0x9000, far past the image's end at
        // 0x3000. The span from 0x2F00 to 0x3100 lies inside that claim, so it is refused only
        // because the section's end is cut back to the image's.
        const REL::ImageLayout layout{ 0x3000, { { ".text", 0x1000, 0x8000, Executable } } };
        EXPECT_EQ(REL::details::check_place(layout, 0x2F00, PlaceUse::code(0x200)),
                  (PlaceProblem{ PlaceFault::past_section_end, 0x3000, ".text" }));
    }

    struct MessageCase
    {
        const char* name;
        std::uint64_t offset;
        PlaceUse use;
        const char* says;
    };

    void PrintTo(const MessageCase& param, std::ostream* out) { *out << param.name; }

    class PlaceMessage : public ::testing::TestWithParam<MessageCase>
    {};

    // Each message names the library, the ID and its offset and says what
    // is wrong there, in the fatal report raised where the place is checked.
    TEST_P(PlaceMessage, NamesTheLibraryTheIdItsOffsetAndWhatIsWrong)
    {
        // The table rows give just the middle of the sentence; the library, the ID and the closing
        // advice are the same for all of them.
        const std::string expected = std::string{ "The address library Data/SKSE/Plugins/versionlib-1-6-353-0.bin puts ID "
                                                  "51857 " } +
                                     GetParam().says + ". Install the address library for this game version again.";
        EXPECT_FATAL_REPORT(REL::details::require_place(example_layout(), Running, 51857, GetParam().offset,
                                                        GetParam().use),
                            expected);
    }

    // Whether the message speaks of the game's code or data follows from the use asked for, not
    // from the section found. In PastTheSectionsEnd the span ends at 0x2780 + 0x10F = 0x288F,
    // beyond 0x2800.
    INSTANTIATE_TEST_SUITE_P(Table, PlaceMessage, ::testing::Values(
        MessageCase{ "BeyondTheImage", 0x7FFF0000, DropSpan,
                     "at offset 0x7FFF0000, outside the game's code (the game's image ends at offset 0x5000)" },
        MessageCase{ "InTheHeaders", 0x40, DropSpan,
                     "at offset 0x40, outside the game's code (in the headers of the game's image, before its first "
                     "section at offset 0x1000)" },
        MessageCase{ "BetweenSections", 0x2900, DropSpan,
                     "at offset 0x2900, outside the game's code (in no section of the game's image)" },
        MessageCase{ "InData", 0x3010, DropSpan,
                     "at offset 0x3010, outside the game's code (in its section .rdata, which holds no code)" },
        MessageCase{ "PastTheSectionsEnd", 0x2780, DropSpan,
                     "at offset 0x2780, outside the game's code (the 0x10F bytes that the plugin reads there run past "
                     "the end of its section .text at offset 0x2800)" },
        MessageCase{ "DataInTheHeaders", 0x8, PlaceUse::data(8),
                     "at offset 0x8, outside the game's data (in the headers of the game's image, before its first "
                     "section at offset 0x1000)" }),
        test::CaseName{});

    TEST(PlaceMessage, IsNotRaisedForAGoodPlace)
    {
        // There is nothing to compare: returning from the call is the expected outcome.
        REL::details::require_place(example_layout(), Running, 51857, 0x1000, DropSpan);
    }

    // --- The section table, from header bytes -----------------------------

    constexpr std::size_t NtHeaders = 0x80;
    // The signature takes 4 bytes and the file header 20, together 0x18.
    constexpr std::size_t OptionalHeader = NtHeaders + 0x18;
    constexpr std::size_t OptionalHeaderSize = 0xF0;
    // The section headers follow the optional header directly, here at 0x98 + 0xF0 = 0x188.
    constexpr std::size_t SectionTable = OptionalHeader + OptionalHeaderSize;

    // Call sites name T where the width matters, since it decides how many header bytes are
    // overwritten. The offset is not checked, so the value has to fit inside the vector.
    template <class T>
    void put(std::vector<std::byte>& bytes, std::size_t offset, T value)
    {
        std::memcpy(bytes.data() + offset, &value, sizeof(T));
    }

    // Size comes before address, as in a real section header, whereas the sections in
    // example_layout give the address first. Mixing up the two orders compiles without complaint.
    struct SectionHeader
    {
        const char* name;
        std::uint32_t virtualSize;
        std::uint32_t virtualAddress;
        std::uint32_t rawSize;
        std::uint32_t characteristics;
    };

    // The headers of a 64-bit image of `imageSize` bytes with these sections.
    std::vector<std::byte> image_headers(std::uint32_t imageSize, const std::vector<SectionHeader>& sections)
    {
        // The vector starts out zeroed, so fields that are not set below read as 0. From 0x188
        // there is room for 15 section headers of 40 bytes; more would be written past the end.
        std::vector<std::byte> bytes(0x400);
        bytes[0] = std::byte{ 'M' };
        bytes[1] = std::byte{ 'Z' };
        // The field at 0x3C tells a reader where the NT headers begin.
        put<std::int32_t>(bytes, 0x3C, NtHeaders);
        put<std::uint32_t>(bytes, NtHeaders, 0x00004550);
        put<std::uint16_t>(bytes, NtHeaders + 6, static_cast<std::uint16_t>(sections.size()));
        // A reader needs this size to find the section table behind the optional header.
        put<std::uint16_t>(bytes, NtHeaders + 0x14, OptionalHeaderSize);
        // 0x20B marks the 64-bit form of the optional header.
        put<std::uint16_t>(bytes, OptionalHeader, 0x20B);
        put<std::uint32_t>(bytes, OptionalHeader + 56, imageSize);
        put<std::uint32_t>(bytes, OptionalHeader + 60, 0x400);
        for (std::size_t i = 0; i < sections.size(); ++i) {
            const std::size_t at = SectionTable + 40 * i;
            // Copies the name without its terminator; the zeroed bytes after it pad the field. The
            // field has eight bytes, and a longer name would run into the sizes written next.
            std::memcpy(bytes.data() + at, sections[i].name, std::strlen(sections[i].name));
            put(bytes, at + 8, sections[i].virtualSize);
            put(bytes, at + 12, sections[i].virtualAddress);
            put(bytes, at + 16, sections[i].rawSize);
            put(bytes, at + 36, sections[i].characteristics);
        }
        return bytes;
    }

    TEST(ImageLayout, HoldsTheImagesSizeAndEverySection)
    {
        // The raw size of .text is larger than its virtual size, so the 0x1800 expected below
        // shows that the virtual size is the one taken.
        std::vector<SectionHeader> headers{ { ".text", 0x1800, 0x1000, 0x1A00, Executable },
                                            { ".rdata", 0x800, 0x3000, 0x800, ReadOnly } };
        // More than the eight sections that the segments look at.
        for (std::uint32_t i = 0; i < 9; ++i) {
            // Nine sections from 0x4000 in steps of 0x1000 put the last at 0xC000. With the two
            // above, that makes the eleven expected.
            headers.push_back({ ".data", 0x100, 0x4000 + 0x1000 * i, 0x200, Writable });
        }
        const REL::ImageLayout layout = REL::details::read_image_layout(image_headers(0xE000, headers));

        EXPECT_EQ(layout.image_size, 0xE000u);
        // Stops the test on a wrong count, because the lines below index into the sections.
        ASSERT_EQ(layout.sections.size(), 11u);
        EXPECT_EQ(layout.sections[0].name, ".text");
        EXPECT_EQ(layout.sections[0].virtual_address, 0x1000u);
        EXPECT_EQ(layout.sections[0].size, 0x1800u);
        EXPECT_TRUE(layout.sections[0].executable());
        EXPECT_FALSE(layout.sections[1].executable());
        EXPECT_EQ(layout.sections[10].virtual_address, 0xC000u);
    }

    TEST(ImageLayout, TakesTheRawSizeOfASectionWithoutAVirtualSize)
    {
        // The virtual size is 0 here, so the raw size 0x600 has to take its place.
        const auto layout = REL::details::read_image_layout(image_headers(0x3000, { { ".text", 0, 0x1000, 0x600, Executable } }));
        ASSERT_EQ(layout.sections.size(), 1u);
        EXPECT_EQ(layout.sections[0].size, 0x600u);
    }

    TEST(ImageLayout, ShowsUnprintableNameBytesAsQuestionMarks)
    {
        // The line feed and the byte 0xC3 each turn into one question mark, so the name keeps its
        // length of five.
        const auto layout = REL::details::read_image_layout(image_headers(0x3000, { { ".t\n\xC3t", 0x10, 0x1000, 0x10, 0 } }));
        ASSERT_EQ(layout.sections.size(), 1u);
        EXPECT_EQ(layout.sections[0].name, ".t??t");
    }

    TEST(ImageLayout, ReadsOnlyTheHeaderBytesItIsGiven)
    {
        const std::vector<std::byte> headers =
            image_headers(0x5000, { { ".text", 0x1800, 0x1000, 0x1A00, Executable }, { ".data", 0x100, 0x4000, 0x200, Writable } });
        const std::span<const std::byte> all{ headers };

        // The second header is one byte short of its 40. It is left out although the count in the
        // file header still says two, and the complete first one is kept.
        EXPECT_EQ(REL::details::read_image_layout(all.first(SectionTable + 40 + 39)).sections.size(), 1u);
        // Without its size, the image has no place that the plugin may touch.
        const auto cut = REL::details::read_image_layout(all.first(OptionalHeader + 59));
        // The image size occupies bytes 56 to 59 of the optional header, and this cut removes the
        // last of them. The size then reads as 0 instead of a value made from three bytes.
        EXPECT_EQ(cut.image_size, 0u);
        EXPECT_TRUE(cut.sections.empty());
        // The four-byte field at 0x3C ends with byte 0x3F, which is just missing here, so the NT
        // headers cannot be located.
        EXPECT_TRUE(REL::details::read_image_layout(all.first(0x3F)).sections.empty());
        // With an image size of 0, even 0x1000, which is good in the full image, counts as beyond
        // the end.
        EXPECT_EQ(REL::details::check_place(cut, 0x1000, PlaceUse::code(1)),
                  (PlaceProblem{ PlaceFault::beyond_image, 0, {} }));
    }
}
