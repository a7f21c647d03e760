/*
 * Tests how the game's module is found and described: its product version, its segments, and the
 * fatal reports given when the module or its version information can't be obtained. Version
 * parsing and section headers are tested on plain strings and hand-built header bytes, without a
 * real image. After that GameModule::get() runs against this test program and against DLLs loaded
 * for the purpose. SKSE_RUNTIME names the module to look for, so a ScopedEnvironment has to be in
 * place before get() is called.
 */
#include <cstring>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <windows.h>

#include "TextConversion.h"
#include "REL/Module.h"
#include "support/CaseNames.h"
#include "support/TestSupport.h"

namespace REL
{
    // Found through argument-dependent lookup in REL; GoogleTest also uses it for the value inside
    // a std::optional<GameVersion>.
    void PrintTo(const GameVersion& v, std::ostream* out)
    {
        *out << v.major << "." << v.minor << "." << v.patch << "." << v.build;
    }
}

namespace
{
    using REL::GameModule;
    using REL::GameVersion;
    using REL::SegmentKind;

    // ---- product-version text ------------------------------------------

    struct VersionText
    {
        // Carries its own length, so NUL characters can be part of the text.
        std::wstring text;
        std::optional<GameVersion> expected;
    };

    // The text with the characters that matter spelt out, so that it can
    // name its case too.
    void PrintTo(const VersionText& c, std::ostream* out)
    {
        // Without this an empty text would print nothing, as the loop has no characters to go
        // through.
        if (c.text.empty()) {
            *out << "empty";
        }
        for (const wchar_t ch : c.text) {
            switch (ch) {
            case L'\0': *out << " NUL "; break;
            case L'\t': *out << " tab "; break;
            case L'\n': *out << " line feed "; break;
            case L'\v': *out << " vertical tab "; break;
            case L'\f': *out << " form feed "; break;
            case L'\r': *out << " carriage return "; break;
            case L' ': *out << " space "; break;
            case L'+': *out << " plus "; break;
            case L'-': *out << " minus "; break;
            case L'.': *out << '.'; break;
            // Characters outside printable ASCII become a question mark. The cast is needed
            // because a narrow stream does not print a wchar_t as a character.
            default: *out << (ch >= 0x20 && ch < 0x7F ? static_cast<char>(ch) : '?');
            }
        }
    }

    class ProductVersionText : public ::testing::TestWithParam<VersionText>
    {};

    TEST_P(ProductVersionText, GivesTheLow16BitsOfUpToFourPieces)
    {
        EXPECT_EQ(REL::details::parse_product_version(GetParam().text), GetParam().expected);
    }

    using namespace std::string_literals;

    // A piece is converted as a signed 32-bit number and keeps its low 16 bits: 2147483647 gives
    // 0xFFFF, while -2147483648 and 65536 give 0. Missing pieces are 0 and a final dot adds none,
    // but an empty piece between dots refuses the text. Characters after the digits are passed
    // over, as in 9x. The s suffix keeps the written NUL inside the string, where a plain literal
    // would end at it.
    INSTANTIATE_TEST_SUITE_P(Texts, ProductVersionText, ::testing::Values(
        // A terminating NUL counted in the length ends the last piece.
        VersionText{ L"1.6.353.0\0"s, GameVersion{ 1, 6, 353, 0 } },
        VersionText{ L"1.6.", GameVersion{ 1, 6, 0, 0 } },
        VersionText{ L"", GameVersion{ 0, 0, 0, 0 } },
        VersionText{ L"+7.\t8.\n9x.10", GameVersion{ 7, 8, 9, 10 } },
        // The rest of the white space that the conversion passes over.
        VersionText{ L"\r1.6.353.0", GameVersion{ 1, 6, 353, 0 } },
        VersionText{ L"1.\v6.353.0", GameVersion{ 1, 6, 353, 0 } },
        VersionText{ L"1.6.\f353.0", GameVersion{ 1, 6, 353, 0 } },
        VersionText{ L"2147483647.-2147483648.65536.65535", GameVersion{ 0xFFFF, 0, 0, 0xFFFF } },
        VersionText{ L"1.6.353.0.", GameVersion{ 1, 6, 353, 0 } },
        // No digits, or beyond the signed 32-bit range: no version.
        VersionText{ L"1.6.beta.0", std::nullopt },
        VersionText{ L"1.6.353.beta", std::nullopt },
        VersionText{ L"1..353.0", std::nullopt },
        VersionText{ L".6.353.0", std::nullopt },
        VersionText{ L"1. .353", std::nullopt },
        VersionText{ L"1.-.353", std::nullopt },
        VersionText{ L"1.6.2147483648", std::nullopt },
        VersionText{ L"-2147483649.0", std::nullopt },
        VersionText{ L"1.99999999999999999999999", std::nullopt }),
        test::CaseName{});

    // ---- section headers ---------------------------------------------------

    constexpr std::uint32_t Exec = 0x20000000;
    // These are section characteristics of the PE format. Exec and Write decide the kind of a
    // .text section; Read has no influence on it.
    constexpr std::uint32_t Write = 0x80000000;
    constexpr std::uint32_t Read = 0x40000000;

    struct Section
    {
        // At most 8 characters reach the header.
        const char* name;
        std::uint32_t flags;
    };

    // A DOS header, NT headers and section headers as a loaded image has
    // them; section i lies at virtual address (i + 1) * 0x1000 with virtual
    // size 0x100 + i.
    std::vector<unsigned char> image_headers(const std::vector<Section>& sections, std::uint16_t optionalHeaderSize)
    {
        constexpr std::int32_t NtOffset = 0x90;
        std::vector<unsigned char> image(0x1000, 0);
        // Writes as many bytes as the type of `value` has, so the casts at the calls set the field
        // widths.
        const auto put = [&](std::size_t at, auto value) { std::memcpy(image.data() + at, &value, sizeof(value)); };
        // Offset 0x3C of the DOS header holds the position of the NT headers.
        put(0x3C, NtOffset);
        // The section count follows the 4-byte signature and the 2-byte machine field.
        put(NtOffset + 6, static_cast<std::uint16_t>(sections.size()));
        // A reader needs this size to find the first section header.
        put(NtOffset + 0x14, optionalHeaderSize);
        for (std::size_t i = 0; i < sections.size(); ++i) {
            // 0x18 is the 4-byte signature plus the 20-byte file header, and a section header
            // takes 40 bytes. With an optional header of 0xF0 the first one starts at 0x198, and
            // nine of them end at 0x300, well inside the 0x1000 bytes.
            const std::size_t header = NtOffset + 0x18 + optionalHeaderSize + i * 40;
            // The field is already zero, so shorter names end in NULs; .textbss fills all 8 bytes
            // and has no terminator.
            std::memcpy(image.data() + header, sections[i].name, std::min<std::size_t>(8, std::strlen(sections[i].name)));
            // Size, address and flags go to offsets 8, 12 and 36. Size and address differ from
            // section to section, so taking the wrong section shows in the result.
            put(header + 8, static_cast<std::uint32_t>(0x100 + i));
            put(header + 12, static_cast<std::uint32_t>((i + 1) * 0x1000));
            put(header + 36, sections[i].flags);
        }
        return image;
    }

    struct SegmentCase
    {
        const char* name;
        std::vector<Section> sections;
        // Kinds left out of the map must stay value-initialised in the result.
        std::map<SegmentKind, std::size_t> expected;  // kind -> index of its section
    };

    void PrintTo(const SegmentCase& c, std::ostream* out)
    {
        *out << c.name;
    }

    class RecordSegments : public ::testing::TestWithParam<SegmentCase>
    {};

    TEST_P(RecordSegments, TakesEachKindFromItsLastMatchingSectionAmongTheFirstEight)
    {
        // Two optional header sizes move the section headers, so a reader that assumed a fixed
        // position would fail one of the rounds.
        for (const std::uint16_t optionalHeaderSize : { std::uint16_t{ 0xF0 }, std::uint16_t{ 0x70 } }) {
            const auto image = image_headers(GetParam().sections, optionalHeaderSize);
            const auto base = reinterpret_cast<std::uintptr_t>(image.data());
            REL::ImageSegments expected{};
            for (const auto& [kind, index] : GetParam().expected) {
                // Repeats the formulas of image_headers: index 2 gives base + 0x3000 and size
                // 0x102.
                expected[static_cast<std::size_t>(kind)] = { base, base + (index + 1) * 0x1000, std::uint64_t{ 0x100 } + index };
            }
            EXPECT_EQ(REL::details::record_segments(image.data()), expected) << "optional header " << optionalHeaderSize;
        }
    }

    // A .text section is text_exec when Exec is set, even together with Write as in .textbss; it
    // is text_write with Write alone and no kind with neither. Since a prefix is enough, .datax
    // replaces .data, while .dat and .tex are too short to match.
    INSTANTIATE_TEST_SUITE_P(Images, RecordSegments, ::testing::Values(
        SegmentCase{ "usual sections",
                     { { ".text", Exec | Read }, { ".rdata", Read }, { ".data", Read | Write }, { ".pdata", Read },
                       { ".tls", Read | Write }, { ".rsrc", Read }, { ".reloc", Read } },
                     { { SegmentKind::text_exec, 0 }, { SegmentKind::rdata, 1 }, { SegmentKind::data, 2 },
                       { SegmentKind::pdata, 3 }, { SegmentKind::tls, 4 } } },
        SegmentCase{ "all eight kinds",
                     { { ".idata", 0 }, { ".gfids", 0 }, { ".text", Write }, { ".tls", 0 },
                       { ".text", Exec }, { ".data", 0 }, { ".pdata", 0 }, { ".rdata", 0 } },
                     { { SegmentKind::idata, 0 }, { SegmentKind::gfids, 1 }, { SegmentKind::text_write, 2 },
                       { SegmentKind::tls, 3 }, { SegmentKind::text_exec, 4 }, { SegmentKind::data, 5 },
                       { SegmentKind::pdata, 6 }, { SegmentKind::rdata, 7 } } },
        SegmentCase{ "ninth section ignored",
                     { { ".text", Exec }, { ".a", 0 }, { ".b", 0 }, { ".c", 0 }, { ".d", 0 }, { ".e", 0 },
                       { ".f", 0 }, { ".g", 0 }, { ".gfids", 0 } },
                     { { SegmentKind::text_exec, 0 } } },
        SegmentCase{ "later section replaces, names compared as prefixes",
                     { { ".text", Exec }, { ".textbss", Exec | Write }, { ".data", 0 }, { ".datax", 0 } },
                     { { SegmentKind::text_exec, 1 }, { SegmentKind::data, 3 } } },
        SegmentCase{ "text by its flags",
                     { { ".text", Read }, { ".text", Write | Read } },
                     { { SegmentKind::text_write, 1 } } },
        SegmentCase{ "names shorter than a kind",
                     { { ".dat", 0 }, { ".tl", 0 }, { ".tex", Exec }, { "text", Exec } },
                     {} },
        SegmentCase{ "no sections", {}, {} }),
        test::CaseName{});

    // Header bytes of an image that is not loaded (a damaged file, say):
    // nothing past their end is read.
    TEST(RecordSegmentsFromBytes, ReadsOnlyWholeHeadersWithinTheBytes)
    {
        auto image = image_headers({ { ".text", Exec | Read }, { ".rdata", Read }, { ".data", Read | Write },
                                     { ".pdata", Read }, { ".tls", Read } },
                                   0xF0);
        // Gives the first `size` bytes of the same image. It refers to the image, so the change of
        // the offset field further down is seen as well.
        const auto bytes = [&](std::size_t size) { return std::span{ reinterpret_cast<const std::byte*>(image.data()), size }; };
        // Only used for computing addresses. Being unrelated to the buffer, it shows that the
        // results use the base passed in.
        constexpr std::uintptr_t Base = 0x140000000;
        // Where the first section header starts, 0x198.
        constexpr std::size_t Sections = 0x90 + 0x18 + 0xF0;

        // .pdata and .tls stay value-initialised, because their headers are not whole within the
        // bytes.
        REL::ImageSegments firstThree{};
        firstThree[static_cast<std::size_t>(SegmentKind::text_exec)] = { Base, Base + 0x1000, 0x100 };
        firstThree[static_cast<std::size_t>(SegmentKind::rdata)] = { Base, Base + 0x2000, 0x101 };
        firstThree[static_cast<std::size_t>(SegmentKind::data)] = { Base, Base + 0x3000, 0x102 };
        // The fourth header is cut off 1 byte before its end.
        EXPECT_EQ(REL::details::record_segments(bytes(Sections + 4 * 40 - 1), Base), firstThree);

        // NT headers that end past the bytes, or an offset of them below 0.
        EXPECT_EQ(REL::details::record_segments(bytes(0x90 + 0x17), Base), REL::ImageSegments{});
        // The offset field takes bytes 0x3C to 0x3F, so a span of 0x3F bytes lacks its last one.
        EXPECT_EQ(REL::details::record_segments(bytes(0x3F), Base), REL::ImageSegments{});
        const std::int32_t negative = -0x10;
        // Comes last, as the checks above need the valid offset.
        std::memcpy(image.data() + 0x3C, &negative, sizeof negative);
        EXPECT_EQ(REL::details::record_segments(bytes(image.size()), Base), REL::ImageSegments{});
    }

    // ---- the running game ------------------------------------------------

    int InitialisedGlobal = 353;

    TEST(GameModule, IsThisProgramWhenSkseRuntimeNamesIt)
    {
        test::ScopedEnvironment runtime{ L"SKSE_RUNTIME", test::executable_name() };
        const auto& game = GameModule::get();
        // A null name gives the handle of the running program, which is also its load address.
        const auto base = reinterpret_cast<std::uintptr_t>(::GetModuleHandleW(nullptr));

        EXPECT_EQ(game.file_name(), test::executable_name());
        EXPECT_EQ(game.base(), base);
        // The test program needs this product version in its own resources for the check to hold.
        EXPECT_EQ(game.version(), (GameVersion{ 1, 6, 353, 0 }));

        // Tests a half-open range. Requiring segment.address to lie above base also shows that it
        // is an absolute address, not an offset into the image.
        const auto contains = [&](SegmentKind kind, const void* what) {
            const auto segment = game.segment(kind);
            const auto address = reinterpret_cast<std::uintptr_t>(what);
            return segment.module_base == base && segment.address > base && segment.address <= address &&
                   address < segment.address + segment.size;
        };
        EXPECT_TRUE(contains(SegmentKind::text_exec, reinterpret_cast<const void*>(&image_headers)));
        // The nonzero initial value keeps this variable among the initialised data.
        EXPECT_TRUE(contains(SegmentKind::data, &InitialisedGlobal));
        // A second call must return the same object, not an equal copy.
        EXPECT_EQ(&GameModule::get(), &game);
    }

    // Begins by closing the quotation mark around the first file name and ends by opening the one
    // for the second, so the report is built as name, hint, name.
    const std::string HandleHint =
        "\".\nYou have likely renamed the executable to something unexpected. Renaming the executable back to \"";

    struct MissingGame
    {
        // No value stands for an unset variable, a separate case from one set to empty text.
        std::optional<std::wstring> runtime;
        // UTF-8, the form in which the report is compared.
        std::string looked_up;
    };

    void PrintTo(const MissingGame& c, std::ostream* out)
    {
        *out << (!c.runtime ? "SKSE_RUNTIME unset" : c.runtime->empty() ? "SKSE_RUNTIME empty" : "SKSE_RUNTIME=" + c.looked_up);
    }

    class NoSuchModule : public ::testing::TestWithParam<MissingGame>
    {};

    TEST_P(NoSuchModule, EndsInTheFatalReportNamingTheFileLookedFor)
    {
        // Lives until the end of the test body, so the variable still has this value while get()
        // runs.
        test::ScopedEnvironment runtime{ L"SKSE_RUNTIME", GetParam().runtime };
        const auto& name = GetParam().looked_up;
        EXPECT_FATAL_REPORT((void)GameModule::get(),
                            "Failed to obtain module handle for: \"" + name + HandleHint + name + "\" may resolve the issue.");
    }

    // Unset and empty both fall back to SkyrimSE.exe. The last case checks the conversion: U+00F6
    // becomes the two bytes C3 B6. The hex escape ends there only because the r after it is not a
    // hex digit.
    INSTANTIATE_TEST_SUITE_P(Names, NoSuchModule, ::testing::Values(
        MissingGame{ std::nullopt, "SkyrimSE.exe" },
        MissingGame{ L"", "SkyrimSE.exe" },
        MissingGame{ L"TESV.exe", "TESV.exe" },
        MissingGame{ L"Sk\u00F6rim.exe", "Sk\xC3\xB6rim.exe" }),
        test::CaseName{});

    // ---- version resources of other images -----------------------------

    struct ImageVersion
    {
        const wchar_t* image;
        // No value means that the version information report is expected instead.
        std::optional<GameVersion> expected;
    };

    void PrintTo(const ImageVersion& c, std::ostream* out)
    {
        *out << *utf16_to_utf8(c.image);
    }

    class ProductVersionResource : public ::testing::TestWithParam<ImageVersion>
    {};

    TEST_P(ProductVersionResource, GivesTheGamesVersionOrTheVersionInformationReport)
    {
        // get() ends in the module handle report for a module that is not in the process, so the
        // image is loaded before the variable names it.
        const HMODULE image = ::LoadLibraryW(GetParam().image);
        // Stops before get() runs, as an image that can't be loaded would otherwise look like a
        // failed lookup.
        ASSERT_NE(image, nullptr) << ::GetLastError();
        test::ScopedEnvironment runtime{ L"SKSE_RUNTIME", GetParam().image };
        if (GetParam().expected) {
            EXPECT_EQ(GameModule::get().version(), *GetParam().expected);
            // An HMODULE is the address where the image is loaded, so this shows that the DLL was
            // found and not the test program.
            EXPECT_EQ(GameModule::get().base(), reinterpret_cast<std::uintptr_t>(image));
        } else {
            EXPECT_FATAL_REPORT((void)GameModule::get(),
                                "Failed to obtain file version info for: " + *utf16_to_utf8(GetParam().image) +
                                    "\nPlease contact the author of this script extender plugin for further assistance.");
        }
    }

    // The 16-bit rule of the text cases applies here too: 70000 - 65536 = 4464, and -1 gives
    // 65535. The images without an expected version must all give the same report, whether or not
    // they have a version resource.
    INSTANTIATE_TEST_SUITE_P(Images, ProductVersionResource, ::testing::Values(
        ImageVersion{ L"product_1_6_353_0.dll", GameVersion{ 1, 6, 353, 0 } },
        ImageVersion{ L"product_1_6_353.dll", GameVersion{ 1, 6, 353, 0 } },
        ImageVersion{ L"product_five_pieces.dll", GameVersion{ 1, 6, 353, 0 } },
        ImageVersion{ L"product_spaced_beta.dll", GameVersion{ 1, 6, 353, 0 } },
        ImageVersion{ L"product_patch_70000.dll", GameVersion{ 1, 6, 4464, 0 } },
        ImageVersion{ L"product_minus_one.dll", GameVersion{ 65535, 0, 0, 0 } },
        ImageVersion{ L"product_empty_piece.dll", std::nullopt },
        ImageVersion{ L"product_beyond_int32.dll", std::nullopt },
        ImageVersion{ L"product_german_block.dll", std::nullopt },
        ImageVersion{ L"no_version_image.dll", std::nullopt }),
        test::CaseName{});
}
