// The checker's paths against one table on both builds: the Windows program
// reads names as Windows does (both separators, drives), the Linux one as
// Linux does, each as GCC 12's std::filesystem::path did there; and the
// file-system calls under them, on a small folder with names beyond ASCII.

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CheckerPath.h"
#include "system/FileSystem.h"
#include "system/FileText.h"
#include "system/Path.h"
#include "system/WideText.h"

namespace
{
    using namespace Checker;
    using checktest::Checked;
    using ::testing::UnorderedElementsAre;
    namespace fs = std::filesystem;

#ifdef _WIN32
    // A constant and not only a macro, so that tables and expectations can use it in plain
    // expressions. The #ifdef stays for code that compiles on one system only.
    constexpr bool Windows = true;
#else
    constexpr bool Windows = false;
#endif

    // What each system makes of a path, in UTF-8.
    struct OnEach
    {
        const char* windows;
        const char* elsewhere;

        // Picks the column for the build that is running. The other column is not checked in that
        // run, so a changed row needs a run on both systems.
        [[nodiscard]] std::string here() const { return Windows ? windows : elsewhere; }
    };

    Path P(const char* text)
    {
        return Path::FromUtf8(text);
    }

    // The text the system's file functions get, in UTF-8.
    std::string NativeText(const Path& path)
    {
        // A view or string of the system's own character: wchar_t on Windows, char elsewhere.
        const auto native = path.native();
        // This is no template, so the branch not taken must compile too. Both do: the cast is
        // well-formed from char as well, though it is only carried out on Windows, where wchar_t
        // has the 16 bits of char16_t.
        if constexpr (Windows) {
            return details::Utf8FromUtf16({ reinterpret_cast<const char16_t*>(native.data()), native.size() });
        } else {
            return { native.begin(), native.end() };
        }
    }

    // One path and what is expected of it. Each pair has the Windows text first; the fields are in
    // the order in which the loop checks them.
    struct PartsCase
    {
        const char* path;
        OnEach shown, filename, parent, normal;
    };

    TEST(Path, TakesAPathApartAsItsSystemDoes)
    {
        // "a\\b" shows the difference between the systems: two parts on Windows, with the parent
        // "a", but a single name elsewhere, with no parent. A separator at the end leaves an empty
        // last part, so "a/b/" has the filename "" and the parent "a/b", not "a".
        const PartsCase cases[] = {
            { "a/b", { "a/b", "a/b" }, { "b", "b" }, { "a", "a" }, { "a/b", "a/b" } },
            { "a\\b", { "a/b", "a\\b" }, { "b", "a\\b" }, { "a", "" }, { "a/b", "a\\b" } },
            { "a//b", { "a/b", "a/b" }, { "b", "b" }, { "a", "a" }, { "a/b", "a/b" } },
            { "a/b/", { "a/b/", "a/b/" }, { "", "" }, { "a/b", "a/b" }, { "a/b/", "a/b/" } },
            { ".", { ".", "." }, { ".", "." }, { "", "" }, { ".", "." } },
            { "..", { "..", ".." }, { "..", ".." }, { "", "" }, { "..", ".." } },
            { ".hidden", { ".hidden", ".hidden" }, { ".hidden", ".hidden" }, { "", "" }, { ".hidden", ".hidden" } },
            { "a/.hidden", { "a/.hidden", "a/.hidden" }, { ".hidden", ".hidden" }, { "a", "a" }, { "a/.hidden", "a/.hidden" } },
            { "a/..", { "a/..", "a/.." }, { "..", ".." }, { "a", "a" }, { ".", "." } },
            { "a/./b/../c", { "a/./b/../c", "a/./b/../c" }, { "c", "c" }, { "a/./b/..", "a/./b/.." }, { "a/c", "a/c" } },
            { "a/../..", { "a/../..", "a/../.." }, { "..", ".." }, { "a/..", "a/.." }, { "..", ".." } },
            { "../a/", { "../a/", "../a/" }, { "", "" }, { "../a", "../a" }, { "../a/", "../a/" } },
            { "/", { "/", "/" }, { "", "" }, { "/", "/" }, { "/", "/" } },
            { "/..", { "/..", "/.." }, { "..", ".." }, { "/", "/" }, { "/", "/" } },
            { "C:", { "C:", "C:" }, { "", "C:" }, { "C:", "" }, { "C:", "C:" } },
            { "C:\\", { "C:/", "C:\\" }, { "", "C:\\" }, { "C:/", "" }, { "C:/", "C:\\" } },
            { "C:a", { "C:a", "C:a" }, { "a", "C:a" }, { "C:", "" }, { "C:a", "C:a" } },
            { "C:\\a\\..\\..", { "C:/a/../..", "C:\\a\\..\\.." }, { "..", "C:\\a\\..\\.." }, { "C:/a/..", "" }, { "C:/", "C:\\a\\..\\.." } },
            // On Windows a server and a device are a root, as Windows reads them.
            { "\\\\server\\share", { "//server/share", "\\\\server\\share" }, { "share", "\\\\server\\share" },
              { "//server/", "" }, { "//server/share", "\\\\server\\share" } },
            { "//server/share", { "//server/share", "/server/share" }, { "share", "share" }, { "//server/", "/server" },
              { "//server/share", "/server/share" } },
            { "\\\\?\\C:\\Games\\..\\Skyrim", { "//?/C:/Games/../Skyrim", "\\\\?\\C:\\Games\\..\\Skyrim" },
              { "Skyrim", "\\\\?\\C:\\Games\\..\\Skyrim" }, { "//?/C:/Games/..", "" },
              { "//?/C:/Skyrim", "\\\\?\\C:\\Games\\..\\Skyrim" } },
            { "\\\\\\server", { "/server", "\\\\\\server" }, { "server", "\\\\\\server" }, { "/", "" },
              { "/server", "\\\\\\server" } },
            { "Caf\xC3\xA9/d\xC3\xBC r", { "Caf\xC3\xA9/d\xC3\xBC r", "Caf\xC3\xA9/d\xC3\xBC r" }, { "d\xC3\xBC r", "d\xC3\xBC r" },
              { "Caf\xC3\xA9", "Caf\xC3\xA9" }, { "Caf\xC3\xA9/d\xC3\xBC r", "Caf\xC3\xA9/d\xC3\xBC r" } },
        };
        for (const PartsCase& c : cases) {
            const Path path = P(c.path);
            // utf8() shows "/" for either separator on Windows and one separator for a run of
            // them, so "a//b" is shown as "a/b". Elsewhere a backslash is a character of the name
            // and stays.
            EXPECT_EQ(path.utf8(), c.shown.here()) << c.path;
            EXPECT_EQ(path.filename().utf8(), c.filename.here()) << c.path;
            EXPECT_EQ(path.parent().utf8(), c.parent.here()) << c.path;
            // Worked out from the text alone, as none of these folders needs to exist.
            // "a/./b/../c" becomes "a/c"; "a/.." becomes "." and not an empty path; "a/../.."
            // keeps the ".." that has nothing left to cancel; and "/.." stops at "/".
            EXPECT_EQ(path.normal().utf8(), c.normal.here()) << c.path;
        }
    }

    // The three answers for one system. In the Windows column absolute is true just where name and
    // folder both are; in the other it equals folder, and name is false throughout.
    struct Root
    {
        bool name, folder, absolute;
    };

    struct RootCase
    {
        const char* path;
        Root windows, elsewhere;
    };

    TEST(Path, IsAbsoluteWithADriveServerOrDeviceAndARootFolderOnWindowsWithARootFolderElsewhere)
    {
        // "C:a" has a drive but no root folder: Windows reads it from that drive's current folder,
        // so it is not absolute. "/a" is the reverse, a root folder without a drive, and is not
        // absolute there either. Three backslashes are no server, only a root folder.
        const RootCase cases[] = {
            { "/", { false, true, false }, { false, true, true } },
            { "/a", { false, true, false }, { false, true, true } },
            { "\\a", { false, true, false }, { false, false, false } },
            { "//server/share", { true, true, true }, { false, true, true } },
            { "\\\\server", { true, false, false }, { false, false, false } },
            { "\\\\?\\C:\\a", { true, true, true }, { false, false, false } },
            { "\\\\\\a", { false, true, false }, { false, false, false } },
            { "C:", { true, false, false }, { false, false, false } },
            { "C:a", { true, false, false }, { false, false, false } },
            { "C:\\a", { true, true, true }, { false, false, false } },
            { "C:/a", { true, true, true }, { false, false, false } },
            { "a/b", { false, false, false }, { false, false, false } },
        };
        for (const RootCase& c : cases) {
            const Root& root = Windows ? c.windows : c.elsewhere;
            const Path path = P(c.path);
            EXPECT_EQ(path.hasRootName(), root.name) << c.path;
            EXPECT_EQ(path.hasRootFolder(), root.folder) << c.path;
            EXPECT_EQ(path.isAbsolute(), root.absolute) << c.path;
        }
    }

    struct JoinCase
    {
        const char* folder;
        const char* part;
        // Told in the system's own separators, unlike the table of parts above.
        OnEach native;  // what the system's calls get
    };

    TEST(Path, JoinsWithTheSystemsSeparatorUnlessThePartHasARootOfItsOwn)
    {
        // A separator is added only where the folder does not end in one: "a/" and "b" give "a/b"
        // even on Windows, and "C:" and "b" give "C:b", as a separator would turn it into a path
        // from the drive's root. A part with a root folder but no drive keeps the folder's drive:
        // "C:a" and "\\b" give "C:\\b". A part on the same drive is appended without its drive,
        // one on another replaces the folder, and drive letters are compared by case, so "c:b"
        // replaces "C:\\a".
        const JoinCase cases[] = {
            { "a", "b", { "a\\b", "a/b" } },
            { "a/", "b", { "a/b", "a/b" } },
            { "a\\", "b", { "a\\b", "a\\/b" } },
            { "", "b", { "b", "b" } },
            { "a", "", { "a\\", "a/" } },
            { "a", "/b", { "/b", "/b" } },
            { "a", "\\b", { "\\b", "a/\\b" } },
            { "/", "b", { "/b", "/b" } },
            { "C:", "b", { "C:b", "C:/b" } },
            { "C:\\", "b", { "C:\\b", "C:\\/b" } },
            { "C:a", "\\b", { "C:\\b", "C:a/\\b" } },
            { "C:\\a", "C:b", { "C:\\a\\b", "C:\\a/C:b" } },
            { "C:\\a", "D:b", { "D:b", "C:\\a/D:b" } },
            { "C:\\a", "c:b", { "c:b", "C:\\a/c:b" } },
            { "\\\\server\\share", "b", { "\\\\server\\share\\b", "\\\\server\\share/b" } },
        };
        for (const JoinCase& c : cases) {
            // Compared in native form because utf8() would hide the separator: on Windows "a\\b"
            // and "a/b" are both shown as "a/b".
            EXPECT_EQ(NativeText(P(c.folder) / P(c.part)), c.native.here()) << c.folder << " / " << c.part;
        }
    }

    TEST(Path, ComparesPartByPartAndSortsNamesAsItsSystemDoes)
    {
        EXPECT_EQ(P("a/b"), P("a//b"));
        EXPECT_EQ(P("a/b") == P("a\\b"), Windows);
        // Names are compared as they are written, case included, even on Windows, where both name
        // the same folder.
        EXPECT_FALSE(P("C:\\a") == P("c:\\a"));
        // The separator at the end counts as one more, empty part, so these differ although a run
        // of separators does not matter.
        EXPECT_FALSE(P("a") == P("a/"));
        EXPECT_TRUE(P("a") < P("a/b") && P("a/b") < P("ab") && P("ab") < P("b"));
        // U+E000 and U+1F600: Windows sorts by UTF-16 unit, where the second is a
        // pair of units from 0xD83D; Linux by byte, where it starts with 0xF0.
        EXPECT_EQ(P("\xF0\x9F\x98\x80") < P("\xEE\x80\x80"), Windows);
    }

    // As the library orders them: after the drives, a path without a root
    // folder comes before one with, whatever their names.
    TEST(Path, SortsARelativePathBeforeARootedOne)
    {
        EXPECT_FALSE(P("/a") == P("a"));
        // Comparing the texts would give the opposite, as "/" (0x2F) comes before "b" (0x62).
        EXPECT_TRUE(P("b") < P("/a"));
        EXPECT_FALSE(P("/a") < P("b"));
    }

    TEST(Path, TakesOnWindowsOnlyTextThatHasAUtf16Form)
    {
        // In turn: a Latin-1 byte, an overlong form, a code point beyond U+10FFFF and a character
        // cut short.
        const char* notUtf8[] = { "caf\xE9", "\xC0\xAF", "\xF4\x90\x80\x80", "\xE2\x82" };
        for (const char* text : notUtf8) {
            if (Windows) {
                EXPECT_THROW((void)P(text), std::system_error) << text;
            } else {
                // Linux names are plain bytes, so the text comes back unchanged and a file with
                // such a name can still be named.
                EXPECT_EQ(P(text).utf8(), text);
            }
        }
        // Windows lets a file name hold half of a UTF-16 pair: it opens, but
        // has no UTF-8 form to show.
#ifdef _WIN32
        const Path half = Path::FromNative(std::wstring{ L'a', wchar_t{ 0xD800 } });
        // The extra parentheses are needed: braces do not keep the preprocessor from splitting the
        // macro's arguments at the comma.
        EXPECT_EQ(half.native(), (std::wstring{ L'a', wchar_t{ 0xD800 } }));
        EXPECT_THROW((void)half.utf8(), std::system_error);
#endif
    }

    TEST(WideText, ConvertsAsTheLibraryDidAHalfOfAPairIncluded)
    {
        EXPECT_EQ(details::Utf16FromUtf8("Caf\xC3\xA9 \xF0\x9F\x98\x80"), std::u16string(u"Caf\u00E9 \U0001F600"));
        // Strict UTF-8 refuses these three bytes, but here they are taken as the half they spell:
        // 0xD000 from the first, 0x800 from the second and nothing from the third make 0xD800.
        EXPECT_EQ(details::Utf16FromUtf8("\xED\xA0\x80"), std::u16string(u"\xD800"));
        // Besides the kinds refused above, this holds an overlong form of three bytes, a
        // continuation byte with no lead, and a lead byte for five.
        for (const char* refused : { "caf\xE9", "\xC0\xAF", "\xE0\x80\xAF", "\xF4\x90\x80\x80", "\xE2\x82", "a\x80", "\xF8\x88\x80\x80\x80" }) {
            EXPECT_EQ(details::Utf16FromUtf8(refused), std::nullopt) << refused;
        }
        EXPECT_EQ(details::Utf8FromUtf16(u"\U0001F600"), "\xF0\x9F\x98\x80");
        // The halves are in the wrong order and so make no pair. Each is written by itself in
        // three bytes: 0xDE00 as ED B8 80, 0xD83D as ED A0 BD.
        EXPECT_EQ(details::Utf8FromUtf16(u"\xDE00\xD83D"), "\xED\xB8\x80\xED\xA0\xBD");
        EXPECT_TRUE(details::HoldsLoneHalf(details::Utf8FromUtf16(u"a\xD800")));
        // U+D7FF and U+E000 are the neighbours of the range of halves. U+D7FF also starts with the
        // byte 0xED, so a check on the first byte alone would take it for a half.
        EXPECT_FALSE(details::HoldsLoneHalf(details::Utf8FromUtf16(u"\U0001F600 \uD7FF \uE000")));
    }

    // A folder of the case's own holding "Café" (a folder) with "dü r.txt"
    // in it, and the current folder inside it for the case.
    class FileSystemCalls : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The test's name keeps the cases of this class out of each other's folder.
            root = fs::temp_directory_path() / ("checker-path-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
            // The name can come up again in a later run, so what a run that was broken off left
            // behind is removed first.
            fs::remove_all(root);
            fs::create_directories(root / Folder);
            // Exactly four bytes, which the size and ReadFileStart checks below count on.
            std::ofstream{ root / Folder / File, std::ios::binary } << "text";
            fs::create_directory(root / Folder / u8"sub folder");
            // Has to be read before the folder is changed, as TearDown goes back to it.
            previous = fs::current_path();
            fs::current_path(root);
        }
        void TearDown() override
        {
            // Comes before the removal: Windows does not delete a folder that is a process's
            // current one, and a case may have moved further inside root.
            fs::current_path(previous);
            fs::remove_all(root);
        }

        // As char8_t the names are taken as UTF-8 by std::filesystem on both systems. A plain char
        // string would be read in the code page on Windows.
        static constexpr const char8_t* Folder = u8"Caf\u00E9";
        static constexpr const char8_t* File = u8"d\u00FC r.txt";
        fs::path root;
        fs::path previous;
    };

    TEST_F(FileSystemCalls, TellAFileAFolderAndAMissingOne)
    {
        // Relative, as are most paths in these cases: they work only because SetUp made root the
        // current folder.
        const Path folder = P("Caf\xC3\xA9");
        const Path file = folder / "d\xC3\xBC r.txt";
        EXPECT_TRUE(IsFile(file));
        EXPECT_EQ(FileStatus(file)->size, 4u);
        EXPECT_TRUE(IsFolder(folder));
        EXPECT_FALSE(IsFile(folder));
        EXPECT_FALSE(Exists(folder / "missing.txt"));
        // A path that goes through a file gives an empty status, just as a missing file would, and
        // does not throw.
        EXPECT_FALSE(FileStatus(file / "below a file"));
        // Windows' stat fails on a separator at the end; the library asked it
        // without, and so a file with one is found there.
        EXPECT_TRUE(IsFolder(P("Caf\xC3\xA9/")));
        EXPECT_EQ(IsFile(P("Caf\xC3\xA9/d\xC3\xBC r.txt/")), Windows);
        EXPECT_EQ(ReadFileText(file), "text");
        // Linux lets a folder be opened for reading and fails only at the read, so a successful
        // open is not enough to return a text.
        EXPECT_EQ(ReadFileText(folder), std::nullopt);
        EXPECT_EQ(ReadFileText(folder / "missing.txt"), std::nullopt);
        EXPECT_EQ(ReadFileStart(file, 4), "text");
        // All the bytes asked for or nothing: the file has four, so asking for five does not
        // return the four.
        EXPECT_EQ(ReadFileStart(file, 5), std::nullopt);
    }

    TEST_F(FileSystemCalls, ListAFolderOfNamesBeyondAscii)
    {
        const Path folder = P("Caf\xC3\xA9");
        std::vector<std::string> names;
        std::vector<std::string> files;
        for (const FolderEntry& entry : ListFolder(folder)) {
            names.push_back(entry.name.utf8());
            // The entry holds the bare name, so the folder has to be passed along for it to be
            // looked up.
            if (IsFileEntry(folder, entry)) {
                files.push_back(entry.name.utf8());
            }
        }
        // In any order, as the file system decides it. The entries "." and ".." are not listed.
        EXPECT_THAT(names, UnorderedElementsAre("d\xC3\xBC r.txt", "sub folder"));
        EXPECT_THAT(files, UnorderedElementsAre("d\xC3\xBC r.txt"));
        // A missing folder and a file both list as empty, so the result alone does not tell them
        // from an empty folder.
        EXPECT_TRUE(ListFolder(folder / "missing").empty());
        EXPECT_TRUE(ListFolder(folder / "d\xC3\xBC r.txt").empty());
    }

    TEST_F(FileSystemCalls, ResolveAndEnterFoldersFromTheCurrentOne)
    {
        const Path current = CurrentFolder();
        EXPECT_EQ(current, Checked(fs::current_path()));
        EXPECT_EQ(Absolute(P("Caf\xC3\xA9/sub folder")), current / P("Caf\xC3\xA9/sub folder"));
        // GetFullPathNameW takes ".." out; elsewhere it stays for normal().
        EXPECT_EQ(Absolute(P("x/../Caf\xC3\xA9")), Windows ? current / P("Caf\xC3\xA9") : current / P("x/../Caf\xC3\xA9"));
        EXPECT_EQ(Absolute(current), current);
        // An empty path stays empty and does not become the current folder.
        EXPECT_EQ(Absolute(Path{}), Path{});

        // Takes out "." and ".." and drops the separator at the end, besides making the path
        // absolute.
        EXPECT_EQ(Resolved(P("./Caf\xC3\xA9/sub folder/../")), current / P("Caf\xC3\xA9"));
        // What does not exist comes back as it was given: still relative, with its separator.
        EXPECT_EQ(Resolved(P("missing/")), P("missing/"));
        // Decided by what the paths lead to, not by their text, which differs here.
        EXPECT_TRUE(SameFile(P("Caf\xC3\xA9"), current / P("Caf\xC3\xA9/sub folder/..")));
        // On Windows the separator at the end makes the answer false, although IsFolder takes the
        // same path.
        EXPECT_EQ(SameFile(P("Caf\xC3\xA9"), P("Caf\xC3\xA9/")), !Windows);
        EXPECT_FALSE(SameFile(P("Caf\xC3\xA9"), P("Caf\xC3\xA9/sub folder")));
        // Equal texts are not enough: a path that leads to nothing is not the same file even as
        // itself.
        EXPECT_FALSE(SameFile(P("missing"), P("missing")));

        // Returns 0 or the error number. It moves the whole process, so the relative paths after
        // it start in the new folder, and this has to come last in the case.
        EXPECT_EQ(ChangeFolder(P("Caf\xC3\xA9")), 0);
        EXPECT_EQ(CurrentFolder().filename().utf8(), "Caf\xC3\xA9");
        EXPECT_EQ(ChangeFolder(P("missing")), ENOENT);
    }

#ifdef _WIN32
    // "\\?\C:\..." names the folder that "C:\..." does, and keeps its name as
    // given. Windows takes such a name verbatim: a "/" in it is no separator.
    TEST_F(FileSystemCalls, TakeAFolderByItsDeviceName)
    {
        // NativeText and not utf8(), which would write "/" between the folders, and after this
        // prefix that is no separator.
        const Path device = P(("\\\\?\\" + NativeText(CurrentFolder())).c_str());
        EXPECT_EQ(Absolute(device), device);
        // Holds only because joining adds a backslash on Windows.
        EXPECT_EQ(Resolved(device / "Caf\xC3\xA9"), device / "Caf\xC3\xA9");
        EXPECT_TRUE(IsFolder(device / "Caf\xC3\xA9"));
        EXPECT_EQ(ReadFileText(device / "Caf\xC3\xA9" / "d\xC3\xBC r.txt"), "text");
        EXPECT_TRUE(SameFile(device / "Caf\xC3\xA9", P("Caf\xC3\xA9")));
        EXPECT_EQ(ChangeFolder(device / "Caf\xC3\xA9"), 0);
        // Shows that the folder was really entered: the bare file name is found only from inside
        // it.
        EXPECT_TRUE(IsFile(P("d\xC3\xBC r.txt")));
    }
#endif
}
