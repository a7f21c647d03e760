// The joining of the log folder's path, which the plugin does on plain
// UTF-16 text the way the standard path type would; and the message sinks
// through which the checker, the fuzz targets and the tests read the log.

#include <string>
#include <string_view>
#include <vector>

#include "SKSE/LogSetup.h"
#include "SKSE/Logger.h"
#include "support/TestSupport.h"

namespace
{
    using ::testing::ElementsAre;
    using ::testing::EndsWith;

    // Each message as "level|text".
    SKSE::log::details::message_callback keep_in(std::vector<std::string>& kept)
    {
        return [&kept](SKSE::log::level lvl, std::string_view text) {
            kept.push_back(std::string{ SKSE::log::details::level_name(lvl) } + "|" + std::string{ text });
        };
    }

    void log_one_of_each_level()
    {
        SKSE::log::debug("debug {}", 1);
        SKSE::log::info("info {}", 2);
        SKSE::log::warn("warn {} {}", "a", 'b');
        SKSE::log::error("error {{as written}}");
        SKSE::log::critical("critical {}", "last");
    }

    TEST(MessageLogger, HandsOnEachMessageFromInfoUpWithItsLevelAndText)
    {
        std::vector<std::string> kept;
        SKSE::log::details::use_message_logger(keep_in(kept));
        log_one_of_each_level();
        EXPECT_THAT(kept, ElementsAre("info|info 2", "warning|warn a b", "error|error {as written}",
                                      "critical|critical last"));
    }

    // A sink added beside the log file gets what the file gets, at the level
    // set afterwards, and the file goes on getting it.
    TEST(MessageSink, SeesWhatTheFileLogWrites)
    {
        const auto file = test::case_file("beside.log");
        test::log_to_file(file);
        std::vector<std::string> kept;
        SKSE::log::details::add_message_sink(keep_in(kept));
        SKSE::log::details::set_level(SKSE::log::level::debug);
        log_one_of_each_level();
        SKSE::log::details::flush();
        EXPECT_THAT(kept, ElementsAre("debug|debug 1", "info|info 2", "warning|warn a b",
                                      "error|error {as written}", "critical|critical last"));
        EXPECT_THAT(test::read_lines(file),
                    ElementsAre(EndsWith("[debug] debug 1"), EndsWith("[info] info 2"), EndsWith("[warning] warn a b"),
                                EndsWith("[error] error {as written}"), EndsWith("[critical] critical last")));
    }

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
