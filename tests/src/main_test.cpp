// The plugin file as the script extender sees it: its version record, its
// version resource, its log, and what its entry point does with a start-up
// that fails by exception.

#include <array>
#include <cstring>
#include <filesystem>
#include <vector>

#include <windows.h>

#include "Log.h"
#include "Plugin.h"
#include "SKSE/Logger.h"
#include "support/TestSupport.h"

namespace
{
    using ::testing::ElementsAre;
    using ::testing::HasSubstr;
    using ::testing::StartsWith;

    // The DLL is looked for beside the test executable, so the working directory does not matter
    // when it is loaded.
    std::filesystem::path plugin_path()
    {
        return test::executable_path().parent_path() / "Brindlewick.dll";
    }

    // The plugin, loaded as the host loads it: only its static objects run.
    class LoadedPlugin
    {
    public:
        LoadedPlugin() : _module(::LoadLibraryW(plugin_path().c_str())) {}
        ~LoadedPlugin()
        {
            // A failed load leaves the handle null. There is then nothing to release, and the
            // tests notice through operator bool.
            if (_module) {
                ::FreeLibrary(_module);
            }
        }
        // Each object owns one load of the DLL. A copy would free the same load a second time and
        // could unmap the plugin while pointers into it are still in use.
        LoadedPlugin(const LoadedPlugin&) = delete;
        LoadedPlugin& operator=(const LoadedPlugin&) = delete;

        // The detour through void* lets one template serve both kinds of export: data such as
        // SKSEPlugin_Version and functions such as SKSEPlugin_Load. T is not checked against the
        // export, so the caller must name the right type. A name that the plugin does not export
        // gives null, and the pointer is good only while this object keeps the DLL loaded.
        template <class T>
        T* symbol(const char* name) const
        {
            return reinterpret_cast<T*>(reinterpret_cast<void*>(::GetProcAddress(_module, name)));
        }

        explicit operator bool() const { return _module != nullptr; }

    private:
        HMODULE _module;
    };

    // Writes the low byte first, so 0x01061610 is stored as 10 16 06 01. The vector must already
    // reach at least four bytes past `at`, because nothing here grows it.
    void put_u32(std::vector<unsigned char>& bytes, std::size_t at, std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i) {
            bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
        }
    }

    TEST(VersionRecord, HoldsExactlyTheBytesTheHostReads)
    {
        LoadedPlugin plugin;
        ASSERT_TRUE(plugin);
        const auto* record = plugin.symbol<const unsigned char>("SKSEPlugin_Version");
        ASSERT_NE(record, nullptr);

        // The whole record is compared, so each byte not set below has to be zero in the plugin,
        // padding included. The zero fill also supplies the terminator after the 11 characters of
        // the name.
        std::vector<unsigned char> expected(848, 0);
        put_u32(expected, 0x000, 1);
        put_u32(expected, 0x004, 0x01040000);
        std::memcpy(&expected[0x008], "Brindlewick", 11);
        put_u32(expected, 0x308, 1);
        put_u32(expected, 0x30C, 0x01061610);

        EXPECT_EQ(std::vector<unsigned char>(record, record + 848), expected);
    }

    TEST(VersionRecord, PacksVersionsAsTheHostReadsThem)
    {
        // Major and minor take the top two bytes, the patch the next 12 bits and the build the
        // last 4. 353 is 0x161, which moves up four bits to 0x1610 beneath 0x0106.
        EXPECT_EQ((REL::GameVersion{ 1, 6, 353, 0 }.packed()), 0x01061610u);
        EXPECT_EQ((REL::GameVersion{ 1, 4, 0, 0 }.packed()), 0x01040000u);
        // With each part at its largest value all 32 bits are set, so a field that is too narrow
        // or shifted to the wrong place shows up as a zero bit.
        EXPECT_EQ((REL::GameVersion{ 0xFF, 0xFF, 0xFFF, 0xF }.packed()), 0xFFFFFFFFu);
    }

    // The block name is the language and code page in hexadecimal: 0409 for US English and 04B0
    // for 1200, the pair that the Translation entry must also give. VerQueryValueW points into
    // `info`, so the text is copied before returning. A missing or empty entry gives a marker that
    // reads clearly in a failed comparison.
    std::wstring version_string(const std::vector<char>& info, const wchar_t* name)
    {
        void* value = nullptr;
        UINT length = 0;
        const std::wstring path = std::wstring{ L"\\StringFileInfo\\040904B0\\" } + name;
        if (!::VerQueryValueW(info.data(), path.c_str(), &value, &length) || length == 0) {
            return L"<missing>";
        }
        return std::wstring{ static_cast<const wchar_t*>(value) };
    }

    TEST(VersionResource, NamesThePluginAndVersionInUSEnglishUnicode)
    {
        const auto file = plugin_path();
        DWORD ignored = 0;
        // The size is 0 when the file is missing or has no version resource, and the empty vector
        // then ends the test before anything is queried.
        std::vector<char> info(::GetFileVersionInfoSizeW(file.c_str(), &ignored));
        ASSERT_FALSE(info.empty());
        ASSERT_TRUE(::GetFileVersionInfoW(file.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));

        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
        // Each DWORD holds two parts of the version, the first in its high word: 1.4 is
        // 0x00010004, and the remaining 0.0 makes the low DWORD zero.
        EXPECT_EQ(fixed->dwFileVersionMS, 0x00010004u);
        EXPECT_EQ(fixed->dwFileVersionLS, 0u);
        EXPECT_EQ(fixed->dwProductVersionMS, 0x00010004u);
        EXPECT_EQ(fixed->dwProductVersionLS, 0u);

        // The entry is an array of such pairs, and only the first is checked. The two WORDs must
        // stay in this order to match the resource's layout.
        struct Translation
        {
            WORD language, codePage;
        }* translation = nullptr;
        ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
        EXPECT_EQ(translation->language, 0x0409);
        EXPECT_EQ(translation->codePage, 1200);

        for (const auto* name : { L"FileDescription", L"InternalName", L"ProductName" }) {
            EXPECT_EQ(version_string(info, name), L"Brindlewick") << name;
        }
        // The resource spells the version with dots, while the log's greeting uses dashes.
        for (const auto* name : { L"FileVersion", L"ProductVersion" }) {
            EXPECT_EQ(version_string(info, name), L"1.4.0.0") << name;
        }
    }

    // A line as the log writes it from this file.
    std::string line_from_here(int line, const char* level, const char* message)
    {
        return std::string{ __FILE__ } + "(" + std::to_string(line) + "): [" + level + "] " + message;
    }

    TEST(Log, WritesPathLineLevelAndMessageWithCrLfAndDropsDebugLines)
    {
        const auto file = test::case_file("plugin.log");
        // The old line must be gone afterwards: the list of expected lines has no place for it, so
        // OpenLog has to empty an existing file.
        test::write_file(file, "left over from the last run\r\n");

        OpenLog(file);
        // The four log calls must stay on consecutive lines directly below this one. The info call
        // is at `first`, the dropped debug call at first + 1, the warning at first + 2 and the
        // error at first + 3, so an inserted line breaks the expected numbers.
        const int first = __LINE__ + 1;
        SKSE::log::info("{} v{}", PluginName, PluginVersion.text());
        SKSE::log::debug("hooks installed");
        SKSE::log::warn("interface definition is out of date");
        SKSE::log::error("a {} with braces {{}}", "message");

        const std::string text = test::read_file(file);
        EXPECT_EQ(text.back(), '\n');
        EXPECT_EQ(text[text.size() - 2], '\r');
        EXPECT_THAT(test::read_lines(file), ElementsAre(
            line_from_here(first, "info", "Brindlewick v1-4-0-0"),
            line_from_here(first + 2, "warning", "interface definition is out of date"),
            line_from_here(first + 3, "error", "a message with braces {}")));
    }

    TEST(Log, OpensAFileWhosePathTheAnsiCodePageCannotHold)
    {
        // Narrowing this path to a code page that lacks one of the two scripts would lose
        // characters, and the line would then not be found in the file read back.
        const auto file = test::case_file("") / L"Документы 文档" / L"Brindlewick.log";
        std::filesystem::create_directories(file.parent_path());
        OpenLog(file);
        SKSE::log::info("hello");
        EXPECT_THAT(test::read_lines(file), ElementsAre(HasSubstr("[info] hello")));
    }

    // An empty path stands for a Documents folder that could not be found.
    std::filesystem::path documents_log()
    {
        const auto folder = SKSE::log_directory();
        return folder ? std::filesystem::path{ *folder } / "Brindlewick.log" : std::filesystem::path{};
    }

    TEST(Log, LivesInTheScriptExtendersFolderUnderDocumentsWhichItCreates)
    {
        const auto file = documents_log();
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(file.parent_path().filename(), "SKSE");
        EXPECT_EQ(file.parent_path().parent_path().filename(), "Skyrim Special Edition");
        // Three levels up from the log file's own folder entry, this removes SKSE, Skyrim Special
        // Edition and My Games together, so InitializeLog has to create each of them again.
        std::filesystem::remove_all(file.parent_path().parent_path().parent_path());  // My Games

        InitializeLog();
        SKSE::log::info("created");
        EXPECT_THAT(test::read_lines(file), ElementsAre(HasSubstr("[info] created")));
    }

    // Runs the plugin's entry point in this process, in a game folder of the
    // test's own that holds the given settings file (none for no text).
    class StartupTest : public ::testing::Test
    {
    protected:
        // The interface passed is null, so the settings decide how far a start gets: bad ones must
        // fail before the interface is looked at. A missing export also gives false, which is why
        // the tests read the log as well as the result.
        bool start(std::optional<std::string_view> settings)
        {
            if (settings) {
                test::write_file("Data/SKSE/Plugins/Brindlewick.toml", *settings);
            }
            EXPECT_TRUE(_plugin);
            const auto load = _plugin.symbol<bool(const void*)>("SKSEPlugin_Load");
            return load && load(nullptr);
        }

        // Members are built in this order and destroyed in reverse, so the game folder exists
        // before the plugin loads and outlasts its unloading.
        test::ScratchFolder _game{ "game" };
        LoadedPlugin _plugin;
    };

    // The greeting, then what went wrong; no later step ran. The parse error
    // is one record, with its own line breaks inside. Source files are named
    // relative to the checkout, never by the folders the DLL was built in.
    TEST_F(StartupTest, ASettingsFileThatCannotBeParsedLeavesTheGreetingAndTheParseError)
    {
        EXPECT_FALSE(start("[General]\nprintQuestFormID = \n"));
        const auto records = test::read_lines(documents_log());
        ASSERT_EQ(records.size(), 3u);
        EXPECT_THAT(records[0], ::testing::StartsWith("src/main.cpp("));
        EXPECT_THAT(records[0], ::testing::EndsWith("): [info] Brindlewick v1-4-0-0"));
        EXPECT_THAT(records[1], ::testing::StartsWith("src/Settings.cpp("));
        EXPECT_THAT(records[1], HasSubstr("): [error] Error parsing file 'Data/SKSE/Plugins/Brindlewick.toml':\n\t"));
        EXPECT_THAT(records[1], HasSubstr("expected value"));
        EXPECT_THAT(records[1], ::testing::EndsWith("\n\t\t(line 2, column 20)"));
        EXPECT_THAT(records[2], ::testing::EndsWith("): [critical] failed to load settings"));
    }

    TEST_F(StartupTest, AMissingSettingsFileLeavesTheGreetingAndTheParseError)
    {
        EXPECT_FALSE(start(std::nullopt));
        const auto records = test::read_lines(documents_log());
        ASSERT_EQ(records.size(), 3u);
        EXPECT_THAT(records[1], ::testing::EndsWith(
            "[error] Error parsing file 'Data/SKSE/Plugins/Brindlewick.toml':\n\tFile could not be opened for reading\n\t\t(line 0, column 0)"));
        EXPECT_THAT(records[2], ::testing::EndsWith("[critical] failed to load settings"));
    }

    TEST_F(StartupTest, AMissingKeyLeavesOnlyTheGreetingAndTheCaughtMessage)
    {
        // This file parses, but useRandomMessages is absent. No parse error is logged, and the
        // exception's own message becomes the second and last line.
        EXPECT_FALSE(start("[General]\nprintQuestFormID = true\ntotalMessageCount = 3\n"));
        const auto lines = test::read_lines(documents_log());
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_THAT(lines[0], ::testing::EndsWith("): [info] Brindlewick v1-4-0-0"));
        EXPECT_THAT(lines[1], ::testing::EndsWith("): [critical] [General] useRandomMessages: value is not found"));
    }

    TEST_F(StartupTest, ANullLoadInterfaceEndsTheProcessAfterTheGreeting)
    {
        constexpr std::string_view settings = "[General]\nprintQuestFormID = false\ntotalMessageCount = 5\nuseRandomMessages = false\n";
        // The settings are complete, so the start gets past them to the interface check. The exit
        // happens in the child process of the death test, and this process then reads the log that
        // the child left.
        EXPECT_EXIT(start(settings), ::testing::ExitedWithCode(1), "");
        const auto records = test::read_lines(documents_log());
        ASSERT_EQ(records.size(), 2u);
        EXPECT_THAT(records[0], ::testing::EndsWith("): [info] Brindlewick v1-4-0-0"));
        EXPECT_THAT(records[1], ::testing::EndsWith("): [critical] interface is null"));
        EXPECT_THAT(records[1], ::testing::StartsWith("src/SKSE/API.cpp("));
    }

    TEST(Startup, AnExceptionCostsOnlyThePluginAndIsLogged)
    {
        // A folder where the log file should be: the log library cannot
        // open it and says so with an exception.
        const auto file = documents_log();
        // The log file of an earlier test has to go first, since a folder cannot be created where
        // a file stands.
        std::filesystem::remove_all(file);
        std::filesystem::create_directories(file);

        LoadedPlugin plugin;
        ASSERT_TRUE(plugin);
        const auto load = plugin.symbol<bool(const void*)>("SKSEPlugin_Load");
        ASSERT_NE(load, nullptr);

        ::testing::internal::CaptureStdout();
        // Returning at all is part of the test, since an exception that left the entry point would
        // end the run. With no log file to write to, the report is expected on the console.
        const bool loaded = load(nullptr);
        const std::string console = ::testing::internal::GetCapturedStdout();
        // Cleared before the expectations, so that later tests can again create a log file at this
        // path.
        std::filesystem::remove_all(file);

        EXPECT_FALSE(loaded);
        EXPECT_THAT(console, HasSubstr("critical"));
        EXPECT_THAT(console, HasSubstr("Failed opening file"));
    }
}
