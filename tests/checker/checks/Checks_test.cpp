// Single checks on a small game folder made for each case, run in it as the
// checker runs them: the address library read into the checker's memory,
// and the script extender's two files.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include "checks/CheckSteps.h"
#include "installation/DataFolder.h"

namespace
{
    using namespace Checker;
    namespace fs = std::filesystem;

    constexpr REL::GameVersion Game{ 1, 6, 353, 0 };
    constexpr const char* Library = "Data/SKSE/Plugins/versionlib-1-6-353-0.bin";

    // An empty game folder, the current one for the case, with its own Data
    // folder in use.
    class GameFolder : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            std::string base = (fs::temp_directory_path() / "checker-checks-XXXXXX").string();
            ASSERT_NE(::mkdtemp(base.data()), nullptr);
            root = base;
            fs::create_directories(root / "Data/SKSE/Plugins");
            previous = fs::current_path();
            fs::current_path(root);
            UseDataFolder(DataFolder{});
        }
        void TearDown() override
        {
            fs::current_path(previous);
            fs::remove_all(root);
        }

        void Write(const fs::path& relative, const std::string& bytes) const
        {
            std::ofstream{ root / relative, std::ios::binary } << bytes;
        }

        fs::path root;
        fs::path previous;
    };

    void Append32(std::string& bytes, std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i) {
            bytes += static_cast<char>(value >> (8 * i));
        }
    }

    // A library for the game's version, pointer size 8, with `count` in its
    // header and `entries` after it.
    std::string LibraryFile(std::int32_t count, const std::string& entries)
    {
        std::string bytes;
        for (const std::uint32_t field : { 2u, 1u, 6u, 353u, 0u, 12u }) {
            Append32(bytes, field);
        }
        bytes += "SkyrimSE.exe";
        Append32(bytes, 8);
        Append32(bytes, static_cast<std::uint32_t>(count));
        return bytes + entries;
    }

    // Four entries of 13, 2, 2 and 4 bytes: IDs 100, 101, 105, 102.
    const std::string FourEntries = std::string("\x70\x64\0\0\0\0\0\0\0\0\x10\0\0", 13) + "\x21\x20" + "\x92\x04" +
                                    std::string("\x63\x03\0\x08", 4);

    std::string EndsEarly(std::size_t complete, std::int32_t count)
    {
        return "The address library " + std::string{ Library } + " ends before its last entry: " +
               std::to_string(complete) + " of its " + std::to_string(count) + " entries are complete.";
    }

    // The plugin's reader stops at a file that lists more entries than it
    // holds, however its bytes end: the checker says so, quoting the plugin.
    TEST_F(GameFolder, AddressLibraryWithFewerEntriesThanItsCountIsDamaged)
    {
        const struct
        {
            const char* what;
            std::string entries;
            std::int32_t count;
            std::size_t complete;
        } cases[] = {
            { "the bytes end after the fourth of six entries", FourEntries, 6, 4 },
            // One byte each (ID + 1, offset + 1): fewer bytes than the count.
            { "five bytes, each a whole entry, of six", std::string(5, '\x11'), 6, 5 },
        };
        for (const auto& each : cases) {
            Write(Library, LibraryFile(each.count, each.entries));
            details::LibraryFacts facts;
            const Finding finding = details::CheckAddressLibrary(Game, facts);
            EXPECT_FALSE(facts.read) << each.what;
            EXPECT_EQ(finding.status, Status::problem) << each.what;
            EXPECT_EQ(finding.line, "Address library: " + std::string{ Library } + " is damaged.") << each.what;
            EXPECT_EQ(finding.pluginMessage, EndsEarly(each.complete, each.count)) << each.what;
        }
    }

    // Under a limit of 1 GiB of address space: a reader that made room for
    // the count (32 GiB of table) before reading the entries would fail.
    [[noreturn]] void CheckLibraryUnderALimit(std::size_t complete, std::int32_t count)
    {
        const rlimit limit{ 1u << 30, 1u << 30 };
        ::setrlimit(RLIMIT_AS, &limit);
        details::LibraryFacts facts;
        const Finding finding = details::CheckAddressLibrary(Game, facts);
        std::_Exit(!facts.read && finding.pluginMessage == EndsEarly(complete, count) ? 0 : 1);
    }

    using GameFolderDeathTest = GameFolder;

    TEST_F(GameFolderDeathTest, AddressLibraryWithAHugeCountTakesNoMoreMemoryThanItsBytes)
    {
        Write(Library, LibraryFile(0x7FFFFFFF, FourEntries + "\x21\x20\x21\x20"));
        EXPECT_EXIT(CheckLibraryUnderALimit(6, 0x7FFFFFFF), ::testing::ExitedWithCode(0), "");
    }

    TEST_F(GameFolder, ScriptExtenderLineNamesEachFileThatIsMissing)
    {
        const struct
        {
            std::vector<const char*> present;
            const char* line;
        } cases[] = {
            { {}, "Script extender: skse64_loader.exe and skse64_1_6_353.dll are missing from the game folder." },
            { { "skse64_loader.exe" }, "Script extender: skse64_1_6_353.dll is missing from the game folder." },
            { { "skse64_1_6_353.dll" }, "Script extender: skse64_loader.exe is missing from the game folder." },
        };
        for (const auto& each : cases) {
            fs::remove(root / "skse64_loader.exe");
            fs::remove(root / "skse64_1_6_353.dll");
            for (const char* file : each.present) {
                Write(file, "MZ");
            }
            const Finding finding = details::CheckScriptExtender(details::GameFacts{});
            EXPECT_EQ(finding.status, Status::problem) << each.line;
            EXPECT_EQ(finding.line, each.line);
        }
    }
}
