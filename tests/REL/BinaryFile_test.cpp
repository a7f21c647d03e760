/*
 * Checks that a binary reader gives back the right numbers, positions and errors for small files.
 * The fixture writes the same eight bytes to numbers.bin before each test, so the expected values
 * can be worked out by hand from them. A reader keeps one position that both reads and skips move,
 * so the order of calls within a test matters. The last test covers the free functions, which tell
 * of an absent file through their result.
 */
#include <bit>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "REL/BinaryFile.h"
#include "support/TestSupport.h"

namespace
{
    using ::testing::HasSubstr;

    class FileReader : public ::testing::Test
    {
    protected:
        // `folder` is a member, so it is already constructed when SetUp writes the file.
        void SetUp() override { test::write_file("numbers.bin", std::string{ "\x01\x02\x03\x04\xFF\xFE\x07\x08", 8 }); }

        test::ScratchFolder folder;
    };

    TEST_F(FileReader, AssemblesNumbersInItsByteOrder)
    {
        binfile::file_reader little(std::endian::little);
        little.open(L"numbers.bin");
        EXPECT_EQ(little.read<std::uint32_t>(), 0x04030201u);
        // The next two bytes are FF FE. Low byte first they make 0xFEFF, and as a signed 16-bit
        // number that is 65279 - 65536 = -257.
        EXPECT_EQ(little.read<std::int16_t>(), -257);

        binfile::file_reader big(std::endian::big);
        big.open(L"numbers.bin");
        EXPECT_EQ(big.read<std::uint32_t>(), 0x01020304u);
        EXPECT_EQ(big.read<std::uint16_t>(), 0xFFFEu);
    }

    TEST_F(FileReader, SkipsRelativeToThePositionAndReadsTheRest)
    {
        binfile::file_reader reader;
        reader.open(L"numbers.bin");
        reader.skip(5);
        // A negative skip goes back: 5 - 2 leaves the position at 3, on the byte 0x04.
        reader.skip(-2);
        EXPECT_EQ(reader.read<std::uint8_t>(), 0x04u);
        const auto rest = reader.read_rest();
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(rest.data()), rest.size()), "\xFF\xFE\x07\x08");
        // The first call left the position at the end, and reading the rest from there gives an
        // empty result, not an error.
        EXPECT_TRUE(reader.read_rest().empty());
    }

    TEST_F(FileReader, RaisesBufferExhaustedForAReadPastTheEnd)
    {
        binfile::file_reader reader;
        reader.open(L"numbers.bin");
        // Position 6 leaves two bytes, too few for the four-byte read below.
        reader.skip(6);
        try {
            (void)reader.read<std::uint32_t>();
            FAIL() << "read past the end";
        } catch (const binfile::exception& error) {
            // The handler catches by the base class, so the cast is what proves the specific type
            // was thrown.
            EXPECT_NE(dynamic_cast<const binfile::buffer_exhausted*>(&error), nullptr);
            EXPECT_STREQ(error.what(), "buffer has been exhausted");
        }
    }

    TEST_F(FileReader, RaisesASystemErrorForAPathThatIsNoRegularFile)
    {
        std::filesystem::create_directory("folder.bin");
        const struct
        {
            const wchar_t* path;
            const char* text;
        } cases[] = {
            { L"missing.bin", "failed to open file" },
            { L"folder.bin", "file is not a regular file" },
        };
        for (const auto& c : cases) {
            binfile::file_reader reader;
            try {
                reader.open(c.path);
                ADD_FAILURE() << c.text << " opened";
            } catch (const std::system_error& error) {
                // what() of a system_error also carries the message of its code, so only a part of
                // it is compared.
                EXPECT_THAT(error.what(), HasSubstr(c.text)) << c.text;
                EXPECT_EQ(error.code().value(), 2) << c.text;
            }
        }
    }

    // The start of a player's file: at most so many bytes, and nothing at
    // all where no file can be read.
    TEST_F(FileReader, ReadsTheStartOfAFileAndNothingWhereThereIsNone)
    {
        std::filesystem::create_directory("folder.bin");
        const struct
        {
            const wchar_t* path;
            std::size_t most;
            // No value and an empty string differ: 0 bytes asked of a file give an empty string, 0
            // bytes asked of a folder give no value.
            std::optional<std::string> bytes;
        } cases[] = {
            { L"numbers.bin", 100, std::string{ "\x01\x02\x03\x04\xFF\xFE\x07\x08", 8 } },
            { L"numbers.bin", 3, std::string{ "\x01\x02\x03" } },
            { L"numbers.bin", 0, std::string{} },
            { L"missing.bin", 100, std::nullopt },
            { L"folder.bin", 100, std::nullopt },
            { L"folder.bin", 0, std::nullopt },
        };
        for (const auto& c : cases) {
            EXPECT_EQ(binfile::read_start(c.path, c.most), c.bytes) << c.most;
        }
        const std::string large(100000, 'x');
        test::write_file("large.bin", large);
        EXPECT_EQ(binfile::read_start(L"large.bin", 70000), large.substr(0, 70000));
        EXPECT_EQ(binfile::read_start(L"large.bin", 200000), large);

        EXPECT_TRUE(binfile::is_file(L"numbers.bin"));
        EXPECT_FALSE(binfile::is_file(L"folder.bin"));
        EXPECT_FALSE(binfile::is_file(L"missing.bin"));
    }
}
