// The joining of the log folder's path, which the plugin does on plain
// UTF-16 text the way the standard path type would.

#include <string>

#include "SKSE/Logger.h"
#include "support/TestSupport.h"

namespace
{
    TEST(LogFolder, JoinsWithOneBackslashAsThePathTypeWould)
    {
        const struct
        {
            const wchar_t* folder;
            const wchar_t* part;
            const wchar_t* joined;
        } cases[] = {
            { L"C:\\Users\\Ann\\Documents", L"My Games/Skyrim Special Edition/SKSE",
              L"C:\\Users\\Ann\\Documents\\My Games/Skyrim Special Edition/SKSE" },
            { L"D:\\", L"Brindlewick.log", L"D:\\Brindlewick.log" },
            { L"D:/Docs/", L"Brindlewick.log", L"D:/Docs/Brindlewick.log" },
            { L"", L"Brindlewick.log", L"Brindlewick.log" },
        };
        for (const auto& c : cases) {
            EXPECT_EQ(SKSE::details::append_path(c.folder, c.part), c.joined);
            EXPECT_EQ(SKSE::details::append_path(c.folder, c.part), (std::filesystem::path{ c.folder } / c.part).wstring());
        }
    }
}
