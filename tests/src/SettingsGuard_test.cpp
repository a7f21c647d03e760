// The checks on the settings file's bytes: how far a dotted key may nest
// before toml++ would recurse too deep, which characters toml++ must not be
// asked about, and how much of a file is read.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <optional>
#include <string>

#include <io.h>

#include "SettingsGuard.h"
#include "support/CaseNames.h"
#include "support/RepeatedText.h"
#include "support/TestSupport.h"

namespace Config::details
{
    void PrintTo(const Refusal& refusal, std::ostream* out)
    {
        *out << "\"" << refusal.description << "\" at " << refusal.line << ":" << refusal.column;
    }
}

namespace
{
    using test::repeat;
    using Config::details::Refusal;
    using Config::details::TooDeep;

    // A key of `dots` + 1 parts.
    std::string key(std::size_t dots) { return repeat("a.", dots) + "a"; }

    struct DepthCase
    {
        const char* name;
        friend void PrintTo(const DepthCase& tested, std::ostream* out) { *out << tested.name; }
        std::string text;
        std::optional<Refusal> refusal;
    };

    class KeyDepth : public ::testing::TestWithParam<DepthCase>
    {};

    TEST_P(KeyDepth, RefusesOnlyKeysThatNestTooDeep)
    {
        EXPECT_EQ(Config::details::check_key_depth(GetParam().text), GetParam().refusal);
    }

    // The 65th dot of key(65) at the start of a line is in column 130.
    INSTANTIATE_TEST_SUITE_P(
        Settings, KeyDepth,
        ::testing::Values(
            DepthCase{ "KeyAtTheLimit", key(64) + " = 1\n", std::nullopt },
            DepthCase{ "KeyPastTheLimit", key(65) + " = 1\n", Refusal{ TooDeep, 1, 130 } },
            DepthCase{ "HeaderPastTheLimit", "x = 1\n[" + key(65) + "]\n", Refusal{ TooDeep, 2, 131 } },
            DepthCase{ "ArrayOfTablesHeaderPastTheLimit", "[[" + key(65) + "]]\n", Refusal{ TooDeep, 1, 132 } },
            DepthCase{ "InlineTableKeyPastTheLimit", "x = { y = 1.5, " + key(65) + " = 1 }\n",
                       Refusal{ TooDeep, 1, 145 } },
            // Each line starts a new statement; the count does not carry over.
            DepthCase{ "ManyKeysEachWithinTheLimit", repeat(key(40) + " = 1\n", 50), std::nullopt },
            // A multi-line array is one statement: keys inside it nest into each other.
            DepthCase{ "KeysNestedAcrossTheLinesOfAnArray",
                       "x = [ { " + key(40) + " = [\n{ " + key(40) + " = 1 } ] } ]\n", Refusal{ TooDeep, 2, 52 } },
            DepthCase{ "SiblingKeysOfAnInlineTable", "x = { " + key(40) + " = 1, " + key(40) + " = 2 }\n", std::nullopt },
            DepthCase{ "SiblingInlineTablesAcrossTheLinesOfAnArray",
                       "x = [\n" + repeat("{ " + key(40) + " = 1 },\n", 3) + "]\n", std::nullopt },
            DepthCase{ "DotsOfValues", "x = [" + repeat("1.5, ", 200) + "]\nt = 07:32:00.999\n", std::nullopt },
            DepthCase{ "DotsInQuotedKeys", "\"" + key(100) + "\" = 1\n'" + key(100) + "' = 2\n", std::nullopt },
            DepthCase{ "DotsInComments", "# " + key(100) + "\nx = 1 # " + key(100) + "\n", std::nullopt },
            DepthCase{ "DotsInMultiLineStrings",
                       "x = \"\"\"\n" + key(100) + "\n\\\"\"\" \"\"\"\ny = '''\n" + key(100) + "'''\n", std::nullopt },
            // Strings must end where TOML ends them, or a key after them on the
            // same line would go unseen.
            DepthCase{ "KeyAfterAnEscapedQuote", "x = { s = \"a\\\"b\", " + key(65) + " = 1 }\n",
                       Refusal{ TooDeep, 1, 148 } },
            DepthCase{ "KeyAfterAMultiLineStringEndingInQuotes", "x = { s = \"\"\"a\"\"\"\", " + key(65) + " = 1 }\n",
                       Refusal{ TooDeep, 1, 150 } },
            DepthCase{ "KeyAfterALiteralStringEndingInABackslash", "x = { s = 'a\\', " + key(65) + " = 1 }\n",
                       Refusal{ TooDeep, 1, 146 } },
            // Columns count characters, and the byte-order mark is none.
            DepthCase{ "ColumnsAfterMultiByteCharacters", "\xEF\xBB\xBFx = { s = \"\xC3\xA9\xC3\xA9\", " + key(65) + " = 1 }\n",
                       Refusal{ TooDeep, 1, 146 } }),
        test::CaseName{});

    // The UTF-8 form of a character of the Basic Multilingual Plane.
    std::string utf8(char32_t c)
    {
        if (c < 0x80) {
            return std::string(1, static_cast<char>(c));
        }
        std::string bytes;
        if (c < 0x800) {
            bytes += static_cast<char>(0xC0 | c >> 6);
        } else {
            bytes += static_cast<char>(0xE0 | c >> 12);
            bytes += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        }
        bytes += static_cast<char>(0x80 | (c & 0x3F));
        return bytes;
    }

    struct EdgeCase
    {
        char32_t character;
        bool misjudged;
        friend void PrintTo(const EdgeCase& tested, std::ostream* out)
        {
            *out << "U+" << std::hex << std::uppercase << std::setw(4) << std::setfill('0') << static_cast<std::uint32_t>(tested.character)
                 << (tested.misjudged ? " refused" : " passed");
        }
    };

    class MisjudgedRangeEdge : public ::testing::TestWithParam<EdgeCase>
    {};

    // Outside quotes, where toml++ asks of every character whether it is
    // white space: a key that starts with the character.
    TEST_P(MisjudgedRangeEdge, IsRefusedExactlyInsideItsRange)
    {
        const std::string text = "[General]\n" + utf8(GetParam().character) + " = 1\n";
        const auto expected = GetParam().misjudged
                                  ? std::optional{ Refusal{ Config::details::OutsideQuotes, 2, 1 } }
                                  : std::nullopt;
        EXPECT_EQ(Config::details::check_text(text), expected);
    }

    // Both edges of each range: U+00A1-U+0499, U+2C5E-U+2FFF, U+3001-U+3057,
    // U+FB26-U+FEFE. U+00A0, U+3000 and U+FEFF are toml++'s white space.
    INSTANTIATE_TEST_SUITE_P(Settings, MisjudgedRangeEdge,
                             ::testing::Values(EdgeCase{ 0x00A0, false }, EdgeCase{ 0x00A1, true },
                                               EdgeCase{ 0x0499, true }, EdgeCase{ 0x049A, false },
                                               EdgeCase{ 0x2C5D, false }, EdgeCase{ 0x2C5E, true },
                                               EdgeCase{ 0x2FFF, true }, EdgeCase{ 0x3000, false },
                                               EdgeCase{ 0x3001, true }, EdgeCase{ 0x3057, true },
                                               EdgeCase{ 0x3058, false }, EdgeCase{ 0xFB25, false },
                                               EdgeCase{ 0xFB26, true }, EdgeCase{ 0xFEFE, true },
                                               EdgeCase{ 0xFEFF, false }),
                             test::CaseName{});

    // Every character beyond ASCII that toml++ 3.3 takes for horizontal
    // white space, and so passes over after a line-ending backslash.
    constexpr char32_t UnicodeSpaces[] = { 0x00A0, 0x1680, 0x180E, 0x2000, 0x2001, 0x2002, 0x2003,
                                           0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A,
                                           0x200B, 0x202F, 0x205F, 0x2060, 0x3000, 0xFEFF };

    TEST(MisjudgedAfterLineEndingBackslash, IsRefusedAfterEveryUnicodeSpaceThatTomlPassesOver)
    {
        for (const char32_t space : UnicodeSpaces) {
            const std::string text = "x = \"\"\"a\\\n" + utf8(space) + "\xC3\xA9\"\"\"\n";
            EXPECT_EQ(Config::details::check_text(text),
                      (Refusal{ Config::details::AfterLineEndingBackslash, 2, 2 }))
                << "U+" << std::hex << static_cast<std::uint32_t>(space);
        }
    }

    struct ContinuedCase
    {
        const char* name;
        friend void PrintTo(const ContinuedCase& tested, std::ostream* out) { *out << tested.name; }
        std::string text;
        std::optional<Refusal> refusal;
    };

    class MisjudgedAfterBackslash : public ::testing::TestWithParam<ContinuedCase>
    {};

    TEST_P(MisjudgedAfterBackslash, IsRefusedWhereTomlWouldJudgeIt)
    {
        EXPECT_EQ(Config::details::check_text(GetParam().text), GetParam().refusal);
    }

    const std::string EAcute = "\xC3\xA9";  // é, U+00E9, one that toml++ misjudges

    INSTANTIATE_TEST_SUITE_P(
        Settings, MisjudgedAfterBackslash,
        ::testing::Values(
            ContinuedCase{ "RightAfterTheBackslash", "x = \"\"\"\\" + EAcute + "\"\"\"\n",
                           Refusal{ Config::details::AfterBackslash, 1, 9 } },
            ContinuedCase{ "AfterSpacesOnTheBackslashsLine", "x = \"\"\"a\\  " + EAcute + "\"\"\"\n",
                           Refusal{ Config::details::AfterLineEndingBackslash, 1, 12 } },
            ContinuedCase{ "AfterARunOfLineBreaksTabsAndUnicodeSpaces",
                           "x = \"\"\"a\\ \r\n\t" + utf8(0x3000) + "\n\n" + utf8(0xFEFF) + " " + utf8(0x00A0) + EAcute +
                               "\"\"\"\n",
                           Refusal{ Config::details::AfterLineEndingBackslash, 4, 4 } },
            ContinuedCase{ "AfterASecondLineEndingBackslash",
                           "x = \"\"\"a\\\n" + utf8(0x00A0) + "b\\\n" + utf8(0x2003) + EAcute + "\"\"\"\n",
                           Refusal{ Config::details::AfterLineEndingBackslash, 3, 2 } },
            // The run ends at the first character that is no white space;
            // toml++ judges nothing after it.
            ContinuedCase{ "AfterTheRunHasEnded", "x = \"\"\"a\\\n" + utf8(0x00A0) + "b" + EAcute + "\"\"\"\n", std::nullopt },
            ContinuedCase{ "AfterACharacterThatIsNoSpace", "x = \"\"\"a\\\n" + utf8(0x2061) + EAcute + "\"\"\"\n",
                           std::nullopt },
            ContinuedCase{ "AfterAnEscapeCode", "x = \"\"\"a\\t" + EAcute + "\"\"\"\n", std::nullopt },
            // A Unicode space on the backslash's own line makes toml++ refuse
            // the file there, before it judges what follows.
            ContinuedCase{ "AfterAUnicodeSpaceBeforeTheLineBreak", "x = \"\"\"a\\" + utf8(0x00A0) + EAcute + "\"\"\"\n",
                           std::nullopt },
            // toml++ passes tabs as it passes spaces, wherever they stand
            // in the run before the line break.
            ContinuedCase{ "AfterTabsAndSpacesMixedBeforeTheLineBreak",
                           "x = \"\"\"a\\\t \t \n" + EAcute + "\"\"\"\n",
                           Refusal{ Config::details::AfterLineEndingBackslash, 2, 1 } },
            // A CR without its LF ends no line: toml++ refuses it there, on
            // the backslash's line or in the run after it, and judges
            // nothing after it.
            ContinuedCase{ "AfterALoneCarriageReturnOnTheBackslashsLine",
                           "x = \"\"\"a\\ \r " + EAcute + "\"\"\"\n", std::nullopt },
            ContinuedCase{ "AfterALoneCarriageReturnInTheRun",
                           "x = \"\"\"a\\\n\r " + EAcute + "\"\"\"\n", std::nullopt },
            ContinuedCase{ "InAStringOfOneLine", "x = \"a\\ " + EAcute + "\"\n", std::nullopt },
            ContinuedCase{ "ACharacterThatIsNotMisjudged", "x = \"\"\"a\\\n" + utf8(0x00A0) + utf8(0x65E5) + "\"\"\"\n",
                           std::nullopt }),
        test::CaseName{});

    // A C file of the case's own holding `bytes`, opened with `mode`.
    struct CaseFile
    {
        CaseFile(const std::string& bytes, const char* mode)
        {
            test::write_file(path, bytes);
            file = std::fopen(path.string().c_str(), mode);
        }
        ~CaseFile()
        {
            if (file) {
                std::fclose(file);
            }
        }
        CaseFile(const CaseFile&) = delete;
        CaseFile& operator=(const CaseFile&) = delete;

        std::filesystem::path path = test::case_file("bounded.txt");
        std::FILE* file{ nullptr };
    };

    TEST(BoundedRead, TakesWholeFilesUpToTheLimitAndRefusesLargerOnes)
    {
        const std::string largest(Config::details::MaxFileSize, 'x');
        const struct
        {
            std::string bytes;
            std::optional<Refusal> refusal;
        } cases[] = {
            { "", std::nullopt },
            { "[General]\r\n", std::nullopt },
            { std::string(64 * 1024, 'y'), std::nullopt },  // exactly one chunk
            { largest, std::nullopt },
            { largest + "x", Refusal{ Config::details::TooLarge } },
        };
        for (const auto& c : cases) {
            const CaseFile in{ c.bytes, "rb" };
            ASSERT_NE(in.file, nullptr);
            std::string text = "left over";
            EXPECT_EQ(Config::details::read_bounded(in.file, text), c.refusal) << c.bytes.size();
            if (!c.refusal) {
                EXPECT_EQ(text, c.bytes);
            }
        }
    }

    TEST(BoundedRead, ReportsAReadError)
    {
        // The file's descriptor closed under it: the next read fails, as a
        // device error would.
        CaseFile in{ "abc", "rb" };
        ASSERT_NE(in.file, nullptr);
        ::_close(::_fileno(in.file));
        std::string text;
        EXPECT_EQ(Config::details::read_bounded(in.file, text), Refusal{ Config::details::CannotRead });
    }
}
