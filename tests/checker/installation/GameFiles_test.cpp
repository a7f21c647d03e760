// The checker's own readers on bytes made for each case: the executable's
// headers, sections and version resource, and paths found as Windows finds
// them.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include "CheckerPath.h"
#include "installation/ExecutableImage.h"
#include "installation/GameLocation.h"
#include "installation/GamePaths.h"

namespace
{
    using namespace Checker;
    using checktest::Checked;
    using ::testing::ElementsAre;
    using Bytes = std::vector<std::uint8_t>;

    void Put(Bytes& bytes, std::size_t at, std::uint64_t value, std::size_t size)
    {
        if (bytes.size() < at + size) {
            bytes.resize(at + size);
        }
        for (std::size_t i = 0; i < size; ++i) {
            bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    }

    void Append(Bytes& bytes, std::uint64_t value, std::size_t size)
    {
        Put(bytes, bytes.size(), value, size);
    }

    void Align4(Bytes& bytes)
    {
        bytes.resize((bytes.size() + 3) & ~std::size_t{ 3 });
    }

    // One node of a version resource: length, value length, type, key,
    // value and children, each aligned to four bytes from the node's start.
    Bytes VersionNode(std::u16string_view key, const Bytes& value, std::uint16_t valueLength, std::uint16_t type,
                      const std::vector<Bytes>& children = {})
    {
        Bytes node(6, 0);
        for (const char16_t c : key) {
            Append(node, c, 2);
        }
        Append(node, 0, 2);
        Align4(node);
        node.insert(node.end(), value.begin(), value.end());
        for (const Bytes& child : children) {
            Align4(node);
            node.insert(node.end(), child.begin(), child.end());
        }
        Put(node, 0, node.size(), 2);
        Put(node, 2, valueLength, 2);
        Put(node, 4, type, 2);
        return node;
    }

    Bytes Text(std::u16string_view text)
    {
        Bytes bytes;
        for (const char16_t c : text) {
            Append(bytes, c, 2);
        }
        Append(bytes, 0, 2);
        return bytes;
    }

    // `other` is the value of the string before ProductVersion.
    Bytes VersionResource(std::u16string_view language, std::u16string_view version, std::u16string_view other = u"9.9.9.9")
    {
        const Bytes value = VersionNode(u"ProductVersion", Text(version), static_cast<std::uint16_t>(version.size() + 1), 1);
        const Bytes before = VersionNode(u"FileVersion", Text(other), static_cast<std::uint16_t>(other.size() + 1), 1);
        const Bytes table = VersionNode(language, {}, 0, 1, { before, value });
        const Bytes strings = VersionNode(u"StringFileInfo", {}, 0, 1, { table });
        return VersionNode(u"VS_VERSION_INFO", Bytes(52, 0), 52, 0, { strings });
    }

    constexpr std::uint32_t TextRva = 0x1000;
    constexpr std::uint32_t ResourceRva = 0x4000;

    // A 64-bit executable with two sections: .text (0x200 bytes in the file,
    // 0x2000 in memory) and .rsrc, which holds `version` (if any) as the
    // version resource 1, language 0x409.
    Bytes Executable(const Bytes& version)
    {
        Bytes file(0x400, 0);
        file[0] = 'M', file[1] = 'Z';
        Put(file, 0x3C, 0x40, 4);
        Put(file, 0x40, 0x00004550, 4);
        Put(file, 0x44, 0x8664, 2);
        Put(file, 0x46, 2, 2);       // sections
        Put(file, 0x54, 0xF0, 2);    // optional header size
        const std::size_t optional = 0x58;
        Put(file, optional, 0x20B, 2);
        Put(file, optional + 60, 0x200, 4);  // headers size
        Put(file, optional + 108, 16, 4);    // data directories
        Put(file, optional + 112 + 16, ResourceRva, 4);
        const std::size_t sections = optional + 0xF0;
        const char* names[] = { ".text", ".rsrc" };
        const std::uint32_t rvas[] = { TextRva, ResourceRva };
        const std::uint32_t virtualSizes[] = { 0x2000, 0x1000 };
        for (std::size_t i = 0; i < 2; ++i) {
            std::copy_n(names[i], 5, file.begin() + static_cast<std::ptrdiff_t>(sections + 40 * i));
            Put(file, sections + 40 * i + 8, virtualSizes[i], 4);
            Put(file, sections + 40 * i + 12, rvas[i], 4);
            Put(file, sections + 40 * i + 16, 0x200, 4);
            Put(file, sections + 40 * i + 20, 0x200 * (i + 1), 4);
        }
        for (std::size_t i = 0; i < 0x200; ++i) {
            file[0x200 + i] = static_cast<std::uint8_t>(i);
        }

        // The resource tree: type 16, then name 1, then language 0x409, each
        // level one directory with one entry; then the data entry.
        Bytes tree;
        auto directory = [&](std::uint32_t id, std::uint32_t target) {
            Append(tree, 0, 12);
            Append(tree, 0, 2);
            Append(tree, 1, 2);
            Append(tree, id, 4);
            Append(tree, target, 4);
        };
        if (!version.empty()) {
            directory(16, 0x80000000 | 24);
            directory(1, 0x80000000 | 48);
            directory(0x409, 72);
            Append(tree, ResourceRva + 88, 4);
            Append(tree, version.size(), 4);
            Append(tree, 0, 8);
            tree.insert(tree.end(), version.begin(), version.end());
        } else {
            Append(tree, 0, 16);
        }
        Put(file, optional + 112 + 20, tree.size(), 4);
        file.resize(0x600);
        std::copy(tree.begin(), tree.end(), file.begin() + 0x400);
        return file;
    }

    std::optional<ExecutableImage> Parse(Bytes bytes)
    {
        ImageProblem why{};
        return ExecutableImage::parse(std::move(bytes), why);
    }

    TEST(ExecutableImage, FindsTheProductVersionAsWindowsDoesIgnoringTheCaseOfTheLanguage)
    {
        for (const std::u16string_view language : { u"040904B0", u"040904b0" }) {
            const auto image = Parse(Executable(VersionResource(language, u"1.6.353.0")));
            ASSERT_TRUE(image);
            EXPECT_EQ(image->product_version(), std::u16string(u"1.6.353.0") + u'\0');
        }
    }

    TEST(ExecutableImage, FindsTheNextChildAtTheNextFourByteBoundary)
    {
        // "1.00" and its NUL: a node 2 bytes short of a multiple of four.
        const Bytes resource = VersionResource(u"040904B0", u"1.6.353.0", u"1.00");
        const auto image = Parse(Executable(resource));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->product_version(), std::u16string(u"1.6.353.0") + u'\0');
    }

    TEST(ExecutableImage, HasNoProductVersionWithoutTheUsEnglishTableOrTheResource)
    {
        EXPECT_EQ(Parse(Executable(VersionResource(u"040704B0", u"1.6.353.0")))->product_version(), std::nullopt);
        EXPECT_EQ(Parse(Executable({}))->product_version(), std::nullopt);
    }

    TEST(ExecutableImage, ReadsAsTheLoaderLaysTheImageOut)
    {
        const auto image = Parse(Executable({}));
        ASSERT_TRUE(image);
        EXPECT_THAT(*image->read(TextRva + 0x10, 3), ElementsAre(0x10, 0x11, 0x12));
        // Past the raw data, inside the virtual size: the zeros the loader adds.
        EXPECT_THAT(*image->read(TextRva + 0x1FE, 4), ElementsAre(0xFE, 0xFF, 0, 0));
        EXPECT_EQ(image->place(TextRva + 0x10)->file_offset, 0x210u);
        EXPECT_FALSE(image->place(TextRva + 0x300)->in_file);
        // Beyond the section, or across the gap to the next one: nothing.
        EXPECT_EQ(image->read(TextRva + 0x2000, 1), std::nullopt);
        EXPECT_EQ(image->read(TextRva + 0x1FFF, 2), std::nullopt);
    }

    TEST(ExecutableImage, RefusesWhatIsNoWindowsExecutable)
    {
        Bytes cutTable = Executable({});
        cutTable.resize(0x160);
        Bytes farHeaders = Executable({});
        Put(farHeaders, 0x3C, 0x7FFFFFF0, 4);
        Bytes textFile{ 'h', 'e', 'l', 'l', 'o' };
        for (const Bytes& bytes : { Bytes{}, textFile, farHeaders, cutTable }) {
            EXPECT_FALSE(Parse(bytes));
        }
    }

    TEST(ExecutableImage, GivesNoVersionForAResourceThatPointsOutsideTheImage)
    {
        Bytes bytes = Executable(VersionResource(u"040904B0", u"1.6.353.0"));
        Put(bytes, 0x400 + 72, 0x7FFF0000, 4);  // the data entry's address
        EXPECT_EQ(Parse(bytes)->product_version(), std::nullopt);
    }

    // A section that claims 4 GiB in memory and a resource of almost as
    // much, in a file of a few KiB: reading it takes what the file holds,
    // not what it claims. Under a limit of 1 GiB of address space, a reader
    // that allocated the claim would fail.
    [[noreturn]] void ReadUnderALimit(const Bytes& bytes)
    {
        const rlimit limit{ 1u << 30, 1u << 30 };
        ::setrlimit(RLIMIT_AS, &limit);
        const auto image = Parse(bytes);
        const bool read = image && image->product_version() == std::u16string(u"1.6.353.0") + u'\0';
        std::_Exit(read ? 0 : 1);
    }

    TEST(ExecutableImageDeathTest, ReadsNoMoreThanTheFileHolds)
    {
        Bytes bytes = Executable(VersionResource(u"040904B0", u"1.6.353.0"));
        const std::size_t resourceSection = 0x58 + 0xF0 + 40;
        Put(bytes, resourceSection + 8, 0xFFFFFFFF, 4);  // virtual size
        Put(bytes, 0x58 + 112 + 20, 0xFFFFFFF0, 4);      // the resource directory's size
        EXPECT_EXIT(ReadUnderALimit(bytes), ::testing::ExitedWithCode(0), "");
    }

    class Folder : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            std::string base = (std::filesystem::temp_directory_path() / "checker-paths-XXXXXX").string();
            ASSERT_NE(::mkdtemp(base.data()), nullptr);
            root = base;
            std::filesystem::create_directories(root / "data" / "skse" / "PLUGINS");
            std::ofstream{ root / "data" / "skse" / "PLUGINS" / "Brindlewick.TOML" };
        }
        void TearDown() override { std::filesystem::remove_all(root); }

        std::filesystem::path root;
    };

    TEST_F(Folder, FindsEachPartOfAPathIgnoringLetterCaseAsWineDoes)
    {
        EXPECT_EQ(ResolveInFolder(Checked(root), "Data/SKSE/Plugins/Brindlewick.toml"),
                  Checked(root / "data/skse/PLUGINS/Brindlewick.TOML"));
        // A part that is not there stays as it was asked for.
        EXPECT_EQ(ResolveInFolder(Checked(root), "Data/SKSE/Plugins/versionlib.bin"),
                  Checked(root / "data/skse/PLUGINS/versionlib.bin"));
    }

    TEST_F(Folder, FoldsEveryAsciiLetterAndShowsTheNameOnDisk)
    {
        std::ofstream{ root / "abcdefghijklmnopqrstuvwxyz" };
        std::ofstream{ root / "ÄB" };
        EXPECT_EQ(ResolveInFolder(Checked(root), "ABCDEFGHIJKLMNOPQRSTUVWXYZ"), Checked(root / "abcdefghijklmnopqrstuvwxyz"));
        EXPECT_EQ(ResolveInFolder(Checked(root), "AbCdEfGhIjKlMnOpQrStUvWxYz"), Checked(root / "abcdefghijklmnopqrstuvwxyz"));
        // Beyond ASCII, Windows and Wine fold by tables of their own: only
        // the ASCII letters are folded here.
        EXPECT_EQ(ResolveInFolder(Checked(root), "Äb"), Checked(root / "ÄB"));
        EXPECT_EQ(ResolveInFolder(Checked(root), "äb"), Checked(root / "äb"));
    }

    TEST_F(Folder, ChecksTheCurrentFolderWhenItHoldsTheGameElseThreeAboveTheChecker)
    {
        const auto checker = root / "data" / "skse" / "PLUGINS";
        EXPECT_EQ(DefaultGameFolder(Checked(checker), Checked(checker), "SkyrimSE.exe"), Checked(root));
        std::ofstream{ checker / "skyrimse.EXE" };
        EXPECT_EQ(DefaultGameFolder(Checked(checker), Checked(checker), "SkyrimSE.exe"), Checked(checker));
    }
}
