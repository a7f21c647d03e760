// The settings file as the player writes it: what loads, what each kind of
// bad file says in the log and in the error that leaves `load`.

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>

#include <windows.h>

#include "SKSE/LogSetup.h"
#include "Settings.h"
#include "support/CaseNames.h"
#include "support/RepeatedText.h"
#include "support/TestSupport.h"

namespace
{
    using test::repeat;
    using ::testing::HasSubstr;

    // Relative to the current directory, so each case reads and writes inside its own game folder.
    // The same path is spelled out again in `parse_error_text` and, as a wide string, in
    // `locked_file`; the three must change together.
    constexpr const char* SettingsFile = "Data/SKSE/Plugins/Brindlewick.toml";

    // A snapshot of the settings. The member order is that of the braces in the case tables below,
    // so `{ true, 9, false }` means a count of 9 between the two flags.
    struct Values
    {
        bool printQuestFormID;
        std::int64_t totalMessageCount;
        bool useRandomMessages;

        friend bool operator==(const Values&, const Values&) = default;
        // GoogleTest prints a mismatch through this operator. The flags come out as digits:
        // `Defaults` reads {0, 5, 0}.
        friend std::ostream& operator<<(std::ostream& out, const Values& v)
        {
            return out << "{" << v.printQuestFormID << ", " << v.totalMessageCount << ", " << v.useRandomMessages << "}";
        }
    };

    // The values before any load, which the registry test checks. Elsewhere they mean "nothing was
    // stored". The settings are globals and the fixture has no step that puts them back, so these
    // expectations need a process in which no earlier case has loaded a value.
    constexpr Values Defaults{ false, 5, false };

    Values current_values()
    {
        return { Config::printQuestFormID.value, Config::totalMessageCount.value, Config::useRandomMessages.value };
    }

    // A fresh game folder as the current directory, and the plugin's log on
    // a file of the case's own.
    class SettingsFileTest : public ::testing::Test
    {
    protected:
        // The body runs once `_game` is built, so the game folder is already in place when the log
        // is opened. The destructor's body likewise runs before `_game` is destroyed, so the last
        // records are flushed while the folder still exists.
        SettingsFileTest() { test::log_to_file(log_file()); }
        ~SettingsFileTest() override { SKSE::log::details::flush(); }

        // The constructor and `log_text` both go through this function, so the file the log is
        // written to is the one that is read back.
        static std::filesystem::path log_file() { return test::case_file("settings.log"); }
        static void write_settings(std::string_view text) { test::write_file(SettingsFile, text); }

        // What `load` threw, or "" when it returned.
        static std::string load_error()
        {
            // Only `std::runtime_error` is turned into text. An exception of another type leaves
            // this function, and GoogleTest reports it as a failure of the case.
            try {
                Config::load();
            } catch (const std::runtime_error& e) {
                return e.what();
            }
            return "";
        }

        // The whole log so far. The flush comes first because records may still sit in a buffer,
        // and a test that expects "" would then pass without having seen them.
        static std::string log_text()
        {
            SKSE::log::details::flush();
            return test::read_file(log_file());
        }

        // Built before the constructor's body and destroyed after the destructor's.
        // `SettingsFileByFullPath` also takes the folder's path from it.
        test::ScratchFolder _game{ "game" };
    };

    // The order is part of what is checked: loading stops at the first bad setting, so the order
    // decides which error is reported and which settings already have the file's value by then.
    TEST(SettingRegistry, HoldsTheThreeSettingsInOrderWithTheirDefaults)
    {
        const auto& registry = Config::setting_registry();
        // An assertion that ends the test, because the loop below runs to the registry's size and
        // indexes `expected` with it: a fourth setting would read past the array's end.
        ASSERT_EQ(registry.size(), 3u);
        const std::tuple<Config::ISetting*, const char*, toml::node_type> expected[] = {
            { &Config::printQuestFormID, "printQuestFormID", toml::node_type::boolean },
            { &Config::totalMessageCount, "totalMessageCount", toml::node_type::integer },
            { &Config::useRandomMessages, "useRandomMessages", toml::node_type::boolean },
        };
        for (std::size_t i = 0; i < registry.size(); ++i) {
            const auto& [setting, key, kind] = expected[i];
            // Compares addresses: the registry must hold the global objects themselves, since
            // `current_values` reads those and a copy would receive the loaded values unseen.
            EXPECT_EQ(registry[i], setting);
            EXPECT_EQ(registry[i]->section, "General");
            EXPECT_EQ(registry[i]->key, key);
            EXPECT_EQ(registry[i]->node_kind(), kind);
        }
        // Nothing has been loaded in this test, so these are the values the settings start with.
        EXPECT_EQ(current_values(), Defaults);
    }

    // One file that must load. `text` is the complete content, written as it stands, and `values`
    // is what the settings must hold afterwards.
    struct GoodFile
    {
        const char* name;
        // GoogleTest finds this by argument-dependent lookup and shows the case's name where it
        // would otherwise print the bytes of the struct.
        friend void PrintTo(const GoodFile& tested, std::ostream* out) { *out << tested.name; }
        std::string text;
        Values values;
    };

    // `WithParamInterface` adds the parameter alone. `TestWithParam` would bring in a second
    // `::testing::Test` base beside the one from `SettingsFileTest`.
    class GoodSettingsFile : public SettingsFileTest, public ::testing::WithParamInterface<GoodFile>
    {};

    // The empty log matters as much as the values: a file that loads must leave no record, not
    // even about keys and sections that belong to no setting.
    TEST_P(GoodSettingsFile, GivesEverySettingItsValue)
    {
        write_settings(GetParam().text);
        EXPECT_EQ(load_error(), "");
        EXPECT_EQ(current_values(), GetParam().values);
        EXPECT_EQ(log_text(), "");
    }

    // The expected values tell a loaded setting from an untouched one or a wrong source: `[Other]`
    // sets printQuestFormID to false while `[General]` sets it to true, and true must win; 0x10
    // must arrive as 16. The shipped file is read while the cases are registered, before a fixture
    // has changed the current directory.
    INSTANTIATE_TEST_SUITE_P(
        Settings, GoodSettingsFile,
        ::testing::Values(
            // As the release archive ships it: five wordings, one picked at random.
            GoodFile{ "ShippedFile",
                      test::read_file(test::source_path("package/SKSE/Plugins/Brindlewick.toml")),
                      { false, 5, true } },
            GoodFile{ "AllChangedAmongOtherKeysAndSections",
                      "[Other]\nprintQuestFormID = false\n[General]\nextra = 'x'\nprintQuestFormID = true\n"
                      "totalMessageCount = 12\nuseRandomMessages = true\n[General.Sub]\nkey = 1\n",
                      { true, 12, true } },
            // Windows Notepad has long saved UTF-8 with a byte-order mark, and CR LF.
            GoodFile{ "ByteOrderMarkAndCrLf",
                      "\xEF\xBB\xBF[General]\r\nprintQuestFormID = true\r\ntotalMessageCount = 2\r\n"
                      "useRandomMessages = false\r\n",
                      { true, 2, false } },
            GoodFile{ "NegativeCount",
                      "[General]\nprintQuestFormID = false\ntotalMessageCount = -3\nuseRandomMessages = true\n",
                      { false, -3, true } },
            GoodFile{ "LargestCount",
                      "[General]\nprintQuestFormID = false\ntotalMessageCount = 9223372036854775807\n"
                      "useRandomMessages = true\n",
                      { false, INT64_MAX, true } },
            GoodFile{ "DottedKeysAtTheTop",
                      "General.printQuestFormID = true\nGeneral.totalMessageCount = 0x10\n"
                      "General.useRandomMessages = true\n",
                      { true, 16, true } },
            // The characters refused outside quotes are welcome inside them.
            GoodFile{ "LettersBeyondAsciiInQuotesAndComments",
                      "# Zażółć gęślą jaźń\n[General]\nname = \"\xC5\x82\\u0142\" # \xE3\x81\x82\nother = '\xC3\xA9\\'\n"
                      "long = \"\"\"\n\xC3\xA9\\n\\\n  a\xC3\xA9\"\"\"\n\"\xC3\xA9\" = 1\n"
                      "printQuestFormID = true\ntotalMessageCount = 4\nuseRandomMessages = false\n",
                      { true, 4, false } },
            GoodFile{ "InlineTable",
                      "General = { printQuestFormID = true, totalMessageCount = 1, useRandomMessages = false }\n",
                      { true, 1, false } }),
        test::CaseName{});

    // One file that is sound TOML but lacks a setting or gives it the wrong type. `error` is the
    // full text of the exception, with the section and key of the setting that stopped the load.
    struct BadKey
    {
        const char* name;
        friend void PrintTo(const BadKey& tested, std::ostream* out) { *out << tested.name; }
        const char* text;
        const char* error;
        Values values;  // after the failure: those read before it keep the file's value
    };

    class BadSettingsKey : public SettingsFileTest, public ::testing::WithParamInterface<BadKey>
    {};

    // Unlike a file that cannot be parsed, a bad setting is reported by the exception alone, so
    // the log must stay empty.
    TEST_P(BadSettingsKey, StopsLoadingWithTheSettingsOwnErrorAndLogsNothing)
    {
        write_settings(GetParam().text);
        EXPECT_EQ(load_error(), GetParam().error);
        EXPECT_EQ(current_values(), GetParam().values);
        EXPECT_EQ(log_text(), "");
    }

    // The error when the whole table is absent, misspelt or no table at all: the search fails at
    // the first setting in registry order, and the later ones are not reached.
    constexpr const char* NoFirst = "[General] printQuestFormID: value is not found";

    // Loading stores as it goes. In CountGivenAsFloat the first flag becomes true, then 5.0 is
    // refused, not converted to an integer, so the count stays at its default 5 and the last flag
    // is not read: { true, 5, false }. In LastKeyMissing the 9 was stored before the third key was
    // missed.
    INSTANTIATE_TEST_SUITE_P(
        Settings, BadSettingsKey,
        ::testing::Values(
            BadKey{ "EmptyFile", "", NoFirst, Defaults },
            BadKey{ "NoGeneralTable", "[Other]\nprintQuestFormID = true\n", NoFirst, Defaults },
            BadKey{ "SectionInLowerCase",
                    "[general]\nprintQuestFormID = true\ntotalMessageCount = 2\nuseRandomMessages = true\n", NoFirst,
                    Defaults },
            BadKey{ "KeyWithCapitalFirstLetter",
                    "[General]\nPrintQuestFormID = true\ntotalMessageCount = 2\nuseRandomMessages = true\n", NoFirst,
                    Defaults },
            BadKey{ "GeneralIsAPlainValue", "General = 5\n", NoFirst, Defaults },
            BadKey{ "GeneralIsAnArray", "General = [ { printQuestFormID = true } ]\n", NoFirst, Defaults },
            BadKey{ "LastKeyMissing", "[General]\nprintQuestFormID = true\ntotalMessageCount = 9\n",
                    "[General] useRandomMessages: value is not found", { true, 9, false } },
            BadKey{ "BooleanGivenAsInteger", "[General]\nprintQuestFormID = 1\n",
                    "[General] printQuestFormID: value is not of expected type", Defaults },
            BadKey{ "BooleanGivenAsString", "[General]\nprintQuestFormID = \"true\"\n",
                    "[General] printQuestFormID: value is not of expected type", Defaults },
            BadKey{ "CountGivenAsFloat", "[General]\nprintQuestFormID = true\ntotalMessageCount = 5.0\n",
                    "[General] totalMessageCount: value is not of expected type", { true, 5, false } },
            BadKey{ "CountGivenAsBoolean", "[General]\nprintQuestFormID = false\ntotalMessageCount = true\n",
                    "[General] totalMessageCount: value is not of expected type", Defaults },
            BadKey{ "CountGivenAsDate", "[General]\nprintQuestFormID = false\ntotalMessageCount = 2024-01-01\n",
                    "[General] totalMessageCount: value is not of expected type", Defaults },
            BadKey{ "CountGivenAsTable", "[General]\nprintQuestFormID = false\n[General.totalMessageCount]\n",
                    "[General] totalMessageCount: value is not of expected type", Defaults },
            BadKey{ "LastGivenAsInteger",
                    "[General]\nprintQuestFormID = true\ntotalMessageCount = 3\nuseRandomMessages = 0\n",
                    "[General] useRandomMessages: value is not of expected type", { true, 3, false } }),
        test::CaseName{});

    // The one error record that a file toml++ cannot take leaves in the log:
    // "<source>(<line>): [error] <text>", where the source is this plugin's
    // settings code, named relative to the checkout: a player's log never
    // shows the folders it was built in.
    void expect_parse_error_logged(const std::string& log, const std::string& text)
    {
        const std::string source = "src/Settings.cpp(";
        const std::string tail = "): [error] " + text + "\r\n";
        // Strictly greater leaves room for at least one digit between the two ends. It also guards
        // the unsigned subtractions below, which would wrap around for a shorter log. An assertion
        // may end the function here because it returns void.
        ASSERT_GT(log.size(), source.size() + tail.size()) << log;
        EXPECT_EQ(log.substr(0, source.size()), source) << log;
        EXPECT_EQ(log.substr(log.size() - tail.size()), tail) << log;
        // What is left once the start and the end of the log are taken off. If it is digits alone,
        // the log holds exactly one record: a second one would put its text in here.
        const std::string line = log.substr(source.size(), log.size() - source.size() - tail.size());
        EXPECT_FALSE(line.empty());
        EXPECT_EQ(line.find_first_not_of("0123456789"), std::string::npos) << line;
    }

    std::string parse_error_text(std::string_view description, unsigned line, unsigned column)
    {
        return std::string{ "Error parsing file 'Data/SKSE/Plugins/Brindlewick.toml':\n\t" } + std::string{ description } +
               "\n\t\t(line " + std::to_string(line) + ", column " + std::to_string(column) + ")";
    }

    // One state of the settings file that stops the load before a setting is read. The description
    // and position are those the log must show; the exception carries a general text instead.
    struct Unparsable
    {
        const char* name;
        friend void PrintTo(const Unparsable& tested, std::ostream* out) { *out << tested.name; }
        // A function and not ready-made text, because the parameters are built at registration,
        // before the fixture has set the current directory, and because some cases need a folder,
        // a lock or no file at all.
        std::function<void()> prepare;  // leaves the game folder as the case needs it
        const char* description;
        unsigned line;
        unsigned column;
    };

    class UnparsableSettingsFile : public SettingsFileTest, public ::testing::WithParamInterface<Unparsable>
    {};

    // The settings must still be at their defaults at the end: a file is taken whole or refused
    // before its first value is stored. A fatal failure inside the log check returns from that
    // helper only, so the values are compared in any case.
    TEST_P(UnparsableSettingsFile, LogsWhatTheParserSaidAndWhereThenFails)
    {
        GetParam().prepare();
        EXPECT_EQ(load_error(), "failed to load settings");
        expect_parse_error_logged(log_text(),
                                  parse_error_text(GetParam().description, GetParam().line, GetParam().column));
        EXPECT_EQ(current_values(), Defaults);
    }

    // The returned function owns its text, so it stays usable after the temporary that built it is
    // gone. A `std::string` also keeps zero bytes, which the UTF-16 and NUL cases depend on.
    std::function<void()> file_with(std::string text)
    {
        return [text = std::move(text)] { test::write_file(SettingsFile, text); };
    }

    // Held open without sharing: another program (an editor, say) has it locked.
    std::function<void()> locked_file()
    {
        return [] {
            test::write_file(SettingsFile, "[General]\n");
            // The share mode of 0 makes later attempts to open the file fail for as long as this
            // handle is open. The handle must therefore outlive the lambda, and it is not closed
            // here.
            const HANDLE file = ::CreateFileW(L"Data\\SKSE\\Plugins\\Brindlewick.toml", GENERIC_READ, 0, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(file, INVALID_HANDLE_VALUE);  // closed when the case's process ends
        };
    }

    const std::string DeepKey = std::string{ "[General]\n" } + repeat("a.", 100000) + "a = 1\n";

    // Positions count from 1. In DeeplyNestedArrays the brackets start in column 5, so the 257th,
    // one past the limit of 256, is in column 261. Strings with a zero byte are given their
    // length, 6 and 17, since the text would otherwise end at the first zero. HugeFile is one long
    // comment and would be valid TOML, so its size alone is what gets it refused.
    INSTANTIATE_TEST_SUITE_P(
        Settings, UnparsableSettingsFile,
        ::testing::Values(
            Unparsable{ "MissingFile", [] {}, "File could not be opened for reading", 0, 0 },
            Unparsable{ "LockedFile", locked_file(), "File could not be opened for reading", 0, 0 },
            Unparsable{ "FolderInItsPlace",
                        [] { std::filesystem::create_directories(SettingsFile); },
                        "Path names a folder, not a file", 0, 0 },
            Unparsable{ "MisspeltBoolean", file_with("[General]\nprintQuestFormID = ture\n"),
                        "Error while parsing boolean: expected 'true', saw 'tu'", 2, 21 },
            Unparsable{ "UnclosedHeader", file_with("# settings\n\n[General\nx = 1\n"),
                        "Error while parsing table header: expected ']', saw '\\n'", 3, 9 },
            Unparsable{ "DuplicateKey", file_with("[General]\nprintQuestFormID = true\nprintQuestFormID = false\n"),
                        "Error while parsing key-value pair: cannot redefine existing boolean 'printQuestFormID'", 3, 20 },
            Unparsable{ "InvalidUtf8", file_with("[General]\nname = \"\xC3\x28\"\n"),
                        "Encountered invalid utf-8 sequence", 2, 8 },
            // What Notepad writes when "Unicode" is chosen.
            Unparsable{ "Utf16File", file_with(std::string{ "\xFF\xFE[\0G\0", 6 }), "Encountered invalid utf-8 sequence",
                        1, 1 },
            Unparsable{ "NulByte", file_with(std::string{ "[General]\nx = 1\0\n", 17 }),
                        "Error while parsing decimal integer: expected digit, saw '\\u0000'", 2, 6 },
            Unparsable{ "DeeplyNestedArrays", file_with(std::string{ "[General]\nx = " } + repeat("[", 300) + repeat("]", 300) + "\n"),
                        "Error while parsing value: exceeded maximum nested value depth of 256 (TOML_MAX_NESTED_VALUES)", 2, 261 },
            Unparsable{ "DeeplyDottedKey", file_with(DeepKey), "Dotted keys nest deeper than 64 levels", 2, 130 },
            Unparsable{ "DeeplyDottedKeyFollowedByGarbage", file_with(DeepKey + "!!!\n"),
                        "Dotted keys nest deeper than 64 levels", 2, 130 },
            Unparsable{ "DeeplyDottedHeader", file_with(std::string{ "[" } + repeat("a.", 100000) + "a]\n"),
                        "Dotted keys nest deeper than 64 levels", 1, 131 },
            // Characters toml++ 3.3 cannot tell from white space (it reaches
            // code it marks unreachable) are refused before it sees them.
            Unparsable{ "PolishLetterAsKey", file_with("[General]\n\xC5\x82 = 1\n"),
                        "This character may stand only inside quotes or in a comment", 2, 1 },
            Unparsable{ "KanaAfterValue", file_with("[General]\nx = 1\xE3\x81\x82\n"),
                        "This character may stand only inside quotes or in a comment", 2, 6 },
            // toml++ reads a value that is no string ahead to the next space,
            // quotes and brackets included.
            Unparsable{ "QuotedLetterRightAfterANumber", file_with("[General]\nx = 1\"\xC5\x82\"\n"),
                        "This character may stand only inside quotes or in a comment", 2, 7 },
            Unparsable{ "QuotedLetterInsideAWord", file_with("[General]\nx = [+S[\"\xC5\x82\"]]\n"),
                        "This character may stand only inside quotes or in a comment", 2, 10 },
            Unparsable{ "LetterAfterBackslashInMultiLineString",
                        file_with("[General]\nx = \"\"\"\\\xC3\xA9\"\"\"\n"),
                        "A backslash in quoted text must be followed by an escape code such as \\n", 2, 9 },
            Unparsable{ "LetterAfterLineEndingBackslash",
                        file_with("[General]\nx = \"\"\"a\\  \n  \xC3\xA9\"\"\"\n"),
                        "Text continued after a line-ending backslash must start with an ASCII character", 3, 3 },
            // toml++ passes over Unicode spaces too before it judges.
            Unparsable{ "LetterAfterUnicodeSpaceAfterLineEndingBackslash",
                        file_with("[General]\nx = \"\"\"a\\\n\xC2\xA0\xC3\xA9\"\"\"\n"),
                        "Text continued after a line-ending backslash must start with an ASCII character", 3, 2 },
            Unparsable{ "HugeFile", file_with(std::string{ "[General]\n" } + std::string(4 * 1024 * 1024, '#')),
                        "File is larger than 1 MiB", 0, 0 }),
        test::CaseName{});

    // The checker hands `load_file` the file's full path in UTF-8, and a
    // game or mod folder may be named beyond ASCII ("C:\Users\José\...").
    // A Windows C library would read those bytes in the ANSI code page and
    // find no such file, or another one. The folder here is always
    // "Café dü"; each case spells it in the path its own way.
    struct ByFullPath
    {
        // Doubles as the label in GoogleTest's output, through `PrintTo`.
        const char* name;
        friend void PrintTo(const ByFullPath& tested, std::ostream* out) { *out << tested.name; }
        const char* folder;                                           // as the path spells it
        // Receives a `std::filesystem::path` that names the real folder, so the file is put in the
        // right place however `folder` spells it.
        std::function<void(const std::filesystem::path&)> prepare;    // given the settings file's place
        const char* refusal;                                          // "" when the file loads
        Values values;
    };

    // Calls `load_file` directly, since `load` takes no path. The game folder still comes from the
    // base fixture.
    class SettingsFileByFullPath : public SettingsFileTest, public ::testing::WithParamInterface<ByFullPath>
    {
    protected:
        // The description of the error `load_file` threw, or "" when it returned.
        static std::string refusal_at(const std::string& path)
        {
            // Catches the narrower type because `description`, which tells the refusals apart,
            // belongs to it; the text of `what()` is the same for them all.
            try {
                Config::details::load_file(path, SettingsFile);
            } catch (const Config::details::SettingsError& error) {
                // Compares the characters; `EXPECT_EQ` on two C strings would compare their
                // addresses.
                EXPECT_STREQ(error.what(), "failed to load settings");
                return error.description;
            }
            return "";
        }
    };

    TEST_P(SettingsFileByFullPath, ReadsThePathAsUtf8)
    {
        // The folder on disk is named through a UTF-8 literal with escapes, so its name depends
        // neither on the encoding of this source file nor on the ANSI code page.
        const std::filesystem::path folder = _game.path() / u8"Caf\u00E9 d\u00FC";
        std::filesystem::create_directory(folder);
        GetParam().prepare(folder / "Brindlewick.toml");
        // `u8string` gives UTF-8 whatever the code page, where `string` would convert to the ANSI
        // one. The bytes are then copied unchanged into a plain `std::string`.
        const std::u8string game = std::filesystem::absolute(_game.path()).u8string();
        // Joined as bytes and not as a path, so that the ill-formed spelling of PathNotUtf8
        // reaches `load_file` untouched.
        const std::string path = std::string{ game.begin(), game.end() } + "\\" + GetParam().folder + "\\Brindlewick.toml";
        EXPECT_EQ(refusal_at(path), GetParam().refusal);
        EXPECT_EQ(current_values(), GetParam().values);
    }

    // Each value differs from its default, so a load that stored nothing cannot pass for a good
    // one.
    void good_file(const std::filesystem::path& file)
    {
        test::write_file(file, "[General]\nprintQuestFormID = true\ntotalMessageCount = 3\nuseRandomMessages = true\n");
    }

    // The UTF-8 bytes of the folder the test creates: C3 A9 for é and C3 BC for ü. It must spell
    // the same name as the literal in the test body.
    constexpr const char* Utf8Folder = "Caf\xC3\xA9 d\xC3\xBC";

    // In PathNotUtf8 a good file does exist in the folder, and only the path's bytes E9 and FC are
    // wrong. Reading them in the code page could find that file, so the refusal shows that they
    // are taken as UTF-8.
    INSTANTIATE_TEST_SUITE_P(
        Settings, SettingsFileByFullPath,
        ::testing::Values(
            ByFullPath{ "GoodFile", Utf8Folder, good_file, "", { true, 3, true } },
            ByFullPath{ "FolderInItsPlace", Utf8Folder,
                        [](const std::filesystem::path& file) { std::filesystem::create_directory(file); },
                        "Path names a folder, not a file", Defaults },
            // Latin-1, which is how the ANSI code page would spell the folder.
            ByFullPath{ "PathNotUtf8", "Caf\xE9 d\xFC", good_file, "File could not be opened for reading", Defaults }),
        test::CaseName{});

    // No settings file is written, so the load fails on opening it. The pattern puts the
    // function's name first, so "load" shows which function made the record, and the closing bar
    // marks where a record ends: a second record would add text after it.
    TEST_F(SettingsFileTest, ParseErrorIsOneRecordFromLoad)
    {
        SKSE::log::details::set_pattern("%! %l %v|");
        EXPECT_EQ(load_error(), "failed to load settings");
        EXPECT_EQ(log_text(), "load error " + parse_error_text("File could not be opened for reading", 0, 0) + "|\r\n");
    }

    // The host reads the settings on the game's loading thread, whose stack
    // is 1 MiB. The deepest nesting toml++ goes into before it refuses
    // (256 arrays or inline tables, 64 dotted parts) must fit in it.
    struct OnThread
    {
        // A plain function pointer, so `load_error` can be passed directly. `error` carries the
        // result back and may be read once the thread has ended.
        std::string (*load)();
        std::string error;
    };

    DWORD WINAPI load_on_thread(void* argument)
    {
        auto* call = static_cast<OnThread*>(argument);
        // The function called must let no exception out, since one that leaves a thread's entry
        // function ends the process. `load_error` turns the expected failure into text.
        call->error = call->load();
        return 0;
    }

    // Runs `load` on a thread with the stack size of the game's loading thread and returns its
    // text. Nesting that needs more stack than that brings down the test process instead of
    // failing an expectation.
    std::string load_with_game_stack(std::string (*load)())
    {
        // Lives on this function's stack while the other thread writes to it, so the wait below
        // must have no time limit: returning earlier would leave the thread with a dangling
        // pointer.
        OnThread call{ load, {} };
        // The flag makes 1 MiB the size reserved, which is the most the stack can grow to. Without
        // it the number would be the amount committed at the start, and the reserve could be the
        // executable's larger default, hiding an overflow.
        const HANDLE thread = ::CreateThread(nullptr, 1024 * 1024, load_on_thread, &call,
                                             STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
        // `EXPECT` and not `ASSERT`, which needs a function returning void.
        EXPECT_NE(thread, nullptr);
        ::WaitForSingleObject(thread, INFINITE);
        DWORD code = 0;
        ::GetExitCodeThread(thread, &code);
        ::CloseHandle(thread);
        EXPECT_EQ(code, 0u);
        return call.error;
    }

    // The parameter is a key into the map of files in the test below.
    class DeepSettingsFile : public SettingsFileTest, public ::testing::WithParamInterface<const char*>
    {};

    TEST_P(DeepSettingsFile, IsReadWithinTheGameThreadsStack)
    {
        // 64 dots make 65 parts, the deepest key that the depth check lets through by itself.
        const std::string dotted = repeat("a.", 64) + "a";
        // The first three nest 300 levels, beyond the 256 that toml++ accepts, so it goes to its
        // full depth before refusing; "mixed" gets there with 150 pairs of an array and a table.
        // In "dotted" the header is at the limit, while on the next line the dots of the inner key
        // add to those of the outer one and pass it.
        const std::map<std::string, std::string> files = {
            { "arrays", "x = " + repeat("[", 300) + repeat("]", 300) + "\n" },
            { "tables", "x = " + repeat("{ a = ", 300) + "1" + repeat(" }", 300) + "\n" },
            { "mixed", "x = " + repeat("[{ a = ", 150) + "1" + repeat(" }]", 150) + "\n" },
            { "dotted", "[" + dotted + "]\n" + dotted + " = { " + dotted + " = 1 }\n" },
        };
        // `at` throws for a name that is not in the map, where `operator[]` on a changeable map
        // would quietly add an empty file.
        write_settings(files.at(GetParam()));
        // This is the error of a file refused as a whole. None of the files has a General table,
        // so one that was parsed to its end would fail with `NoFirst` instead.
        EXPECT_EQ(load_with_game_stack(load_error), "failed to load settings");
    }

    // These names must match the keys of the map in the test.
    INSTANTIATE_TEST_SUITE_P(Settings, DeepSettingsFile, ::testing::Values("arrays", "tables", "mixed", "dotted"));
}
