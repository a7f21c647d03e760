/*
 * Checks what a fatal error tells the user and the log: the source path cut down for the message,
 * the body made of that path and the line number, the logged line, and the bare file name of a
 * module. The helpers in details are called directly with made-up input. The report itself goes
 * through EXPECT_FATAL_REPORT, because it ends the process, and its log file is read afterwards.
 */
#include <filesystem>

#include <windows.h>

#include "FatalError.h"
#include "support/CaseNames.h"
#include "support/TestSupport.h"

namespace
{
    struct TrimCase
    {
        const char* file;
        const char* expected;
    };

    void PrintTo(const TrimCase& c, std::ostream* out) { *out << c.file; }

    class TrimSourcePath : public ::testing::TestWithParam<TrimCase>
    {};

    TEST_P(TrimSourcePath, KeepsWhatFollowsTheLeftmostIncludeOrSrcFolder)
    {
        EXPECT_EQ(details::trim_source_path(GetParam().file), GetParam().expected);
    }

    // Only a whole folder name counts, so mysrc and source are kept, and something must follow it,
    // so a path that ends in src stays whole. In a\..\..\b\..\..\x.cpp the pairs a\.. and b\..
    // cancel out, which leaves two ".." before x.cpp.
    INSTANTIATE_TEST_SUITE_P(Paths, TrimSourcePath, ::testing::Values(
        TrimCase{ R"(C:\dev\proj\external\kit\include\REL\Relocation)", "REL/Relocation" },
        TrimCase{ R"(D:\proj\src\Hooks)", "Hooks" },
        TrimCase{ "src/main", "main" },
        TrimCase{ R"(D:\proj\source\x)", "D:/proj/source/x" },
        TrimCase{ R"(D:\a\src\b\include\c)", "b/include/c" },
        TrimCase{ R"(D:\a\..\src\.\x)", "x" },
        TrimCase{ R"(D:\a\..\b\.\x)", "D:/b/x" },
        TrimCase{ "/home/dev//proj/./lib/x.cpp", "/home/dev/proj/lib/x.cpp" },
        TrimCase{ R"(D:\proj\mysrc\x)", "D:/proj/mysrc/x" },
        TrimCase{ R"(D:\proj\src)", "D:/proj/src" },
        TrimCase{ "../src/x", "x" },
        // ".." folds only into a named folder, never into a ".." before it.
        TrimCase{ "../../x.cpp", "../../x.cpp" },
        TrimCase{ R"(a\..\..\b\..\..\x.cpp)", "../../x.cpp" },
        TrimCase{ R"(\\build\share\proj\src\Hooks)", "Hooks" },
        TrimCase{ R"(\\build\share\..\x)", "//build/x" },
        // A colon after a separator makes no drive: the separator is a root.
        TrimCase{ R"(\:a\b)", "/:a/b" }),
        test::CaseName{});

    TEST(FatalBody, PrefixesTheTrimmedPathAndLine)
    {
        // Of these four values only 473 and the path reach the body; 9 and "id2offset" are left
        // out.
        const SourceLocation where{ 473, 9, R"(C:\dev\proj\external\kit\include\REL\Relocation)", "id2offset" };
        EXPECT_EQ(details::fatal_body("m", where), "REL/Relocation(473): m");
    }

    TEST(FatalReport, EndsTheProcessWithExitCodeOneAndLogsTheMessageAlone)
    {
        EXPECT_FATAL_REPORT(report_fatal_error("something broke"), "something broke");
        const auto lines = test::read_lines(test::fatal_log_file());
        // Exactly one line, so the message is not logged twice. An assertion, because lines[0]
        // below needs that line to exist.
        ASSERT_EQ(lines.size(), 1u);
        // The untrimmed path of this very file, the line, the level, the message.
        EXPECT_THAT(lines[0], ::testing::StartsWith(__FILE__ "("));
        EXPECT_THAT(lines[0], ::testing::EndsWith("): [critical] something broke"));
    }

    TEST(ModuleFileName, IsTheBareFileNameOfTheModule)
    {
        // Null stands for the running program, as it does for GetModuleFileNameW.
        EXPECT_EQ(details::module_file_name(nullptr), test::executable_name());
    }

    TEST(ModuleFileName, AsksAgainWhenThePathIsLongerThanTheFirstBuffer)
    {
        // A path of more than 260 characters: the first answer comes back cut off.
        auto folder = test::case_file("deep");
        // Each round adds a separator and 40 characters, so the path gets long while each added
        // folder name stays well below the file system's limit for one name.
        while (folder.wstring().size() < 300) {
            folder /= std::wstring(40, L'x');
        }
        std::filesystem::create_directories(folder);
        const auto copy = folder / "Brindlewick.dll";
        // Overwriting lets the test run again where an earlier run left its copy.
        std::filesystem::copy_file(test::executable_path().parent_path() / "Brindlewick.dll", copy,
                                   std::filesystem::copy_options::overwrite_existing);

        // Loading runs only the plugin's static objects.
        const HMODULE module = ::LoadLibraryW((L"\\\\?\\" + copy.wstring()).c_str());
        // With a null handle the next check would ask about the program instead of the plugin, so
        // the test stops here.
        ASSERT_NE(module, nullptr) << ::GetLastError();
        EXPECT_EQ(details::module_file_name(module), L"Brindlewick.dll");
        ::FreeLibrary(module);
    }
}
