// The checks on the settings file's bytes: how far a dotted key may nest
// before toml++ would recurse too deep, and how much of a file is read.

#include <cstdio>
#include <filesystem>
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
