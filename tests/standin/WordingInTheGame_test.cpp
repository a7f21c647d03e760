// The warning's wording in the stand-in game, as the game receives it:
// the key, where the game can translate it, and otherwise the sentence that
// the plugin makes itself from the player's files, with the log line that
// says why. Every case plays a refused drop and a refused store.

#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "GameRun.h"

#include "support/CaseNames.h"
#include "support/RepeatedText.h"

namespace
{
    using namespace standin;
    using ::testing::ElementsAre;

    const std::string Greeting = "[info] Brindlewick v1-4-0-0";
    const std::string AmuletQuest = "Main Quest [0003372B]";
    const std::string LetterQuest = "DA05Store [0002C9A1]";

    // The shipped wordings of $BRWK_Msg00.
    const std::string English00 = "You cannot drop or store this item. The quest {} needs it.";
    // The literal is split after \xA2 because a hex escape takes in every hex digit that follows,
    // and the "c" of "cher" is one. The "t" after \xAA is not, so that escape needs no split.
    const std::string French00 = "Vous ne pouvez ni l\xC3\xA2" "cher ni ranger cet objet. La qu\xC3\xAAte {} en a besoin.";

    enum class Encoding
    {
        utf16le,  // with its byte-order mark, as the game reads it
        utf16be,  // without a byte-order mark
        utf8
    };

    // UTF-8 text as a translation file's bytes (the text is ASCII or
    // two-byte UTF-8, which is all these cases use).
    std::string FileBytes(const std::string& text, Encoding encoding)
    {
        // The source text is UTF-8 already, so it goes out unchanged and without a byte-order
        // mark.
        if (encoding == Encoding::utf8) {
            return text;
        }
        // Only the little-endian form gets a mark; the big-endian bytes have to be recognised
        // without one.
        std::string bytes = encoding == Encoding::utf16le ? "\xFF\xFE" : "";
        for (std::size_t i = 0; i < text.size(); ++i) {
            unsigned unit = static_cast<unsigned char>(text[i]);
            // Joins a two-byte sequence into one code unit: five bits from the lead byte, six from
            // the next, which ++i consumes. C3 A2 gives 3 << 6 | 22 hex = E2 hex, written as E2 00
            // in little endian and 00 E2 in big endian. A three-byte sequence would come out
            // wrong, so new cases must keep to the two-byte range.
            if (unit >= 0xC0 && i + 1 < text.size()) {
                unit = (unit & 0x1F) << 6 | (static_cast<unsigned char>(text[++i]) & 0x3F);
            }
            const char low = static_cast<char>(unit & 0xFF);
            const char high = static_cast<char>(unit >> 8);
            bytes += encoding == Encoding::utf16le ? std::string{ low, high } : std::string{ high, low };
        }
        return bytes;
    }

    // "$BRWK_Msg00<TAB>wording" lines, CR LF.
    std::string Lines(const std::map<int, std::string>& wordings)
    {
        std::string text;
        for (const auto& [index, wording] : wordings) {
            // The fixed "0" before the index gives the two-digit key only for 0 to 9. The map
            // writes the lines in rising order of index, whatever order a case lists them in.
            text += "$BRWK_Msg0" + std::to_string(index) + "\t" + wording + "\r\n";
        }
        return text;
    }

    std::string Put(std::string wording, const std::string& argument)
    {
        // Replaces the first "{}" only, as the cases expect of the plugin: in "{0} %s %n: {} and
        // {} again" the "{0}" and the second "{}" stay as they are. A wording with no "{}" comes
        // back whole.
        const auto at = wording.find("{}");
        return at == std::string::npos ? wording : wording.replace(at, 2, argument);
    }

    // How one player's installation differs from a good one. The defaults describe an installation
    // where the game translates the key itself, so a case sets only what it changes.
    struct PlayerSetup
    {
        bool esl{ true };
        const char* pluginsTxt{ "*Brindlewick.esl\r\n" };  // nullptr: none
        // nullptr here means that the constructor writes no such file; unlike pluginsTxt, it does
        // not remove one either.
        const char* skyrimIni{ nullptr };
        const char* skyrimCustomIni{ nullptr };
        // The translation files by language, in place of the shipped English
        // one; an empty text removes that file.
        std::map<std::string, std::string> translations;
        std::string language{ "ENGLISH" };  // the one the stand-in's script extender loads
    };

    // A game folder with the settings, laid out as the setup says.
    class PlayerGame
    {
    public:
        // The game folder is made first, with the settings, and the setup is then applied on top
        // of it. The load order and the ini files are written through their own path functions
        // rather than under _game.path().
        PlayerGame(const PlayerSetup& setup, std::string_view settings) : _game(settings), _language(setup.language)
        {
            const auto data = _game.path() / "Data";
            if (!setup.esl) {
                std::filesystem::remove(data / "Brindlewick.esl");
            }
            if (setup.pluginsTxt) {
                test::write_file(LoadOrderFile(), setup.pluginsTxt);
            } else {
                std::filesystem::remove(LoadOrderFile());
            }
            for (const auto& [name, text] : { std::pair{ "Skyrim.ini", setup.skyrimIni },
                                              std::pair{ "SkyrimCustom.ini", setup.skyrimCustomIni } }) {
                if (text) {
                    test::write_file(GameIniFile(name), text);
                }
            }
            for (const auto& [language, bytes] : setup.translations) {
                const auto file = data / "Interface" / "Translations" / ("Brindlewick_" + language + ".txt");
                // Removing first lets empty bytes mean "no such file", and std::filesystem::remove
                // does not mind a file that was never there, as with a language the folder does
                // not hold yet.
                std::filesystem::remove(file);
                if (!bytes.empty()) {
                    test::write_file(file, bytes);
                }
            }
        }

        [[nodiscard]] GameRun play(std::vector<std::wstring> actions) const
        {
            // The language goes in front of the actions. The vector is taken by value, so the
            // caller's list is not changed. Widening character by character holds for plain ASCII
            // language names only.
            actions.insert(actions.begin(), L"--language=" + std::wstring{ _language.begin(), _language.end() });
            return _game.run(actions);
        }

        [[nodiscard]] const std::filesystem::path& path() const noexcept { return _game.path(); }

    private:
        GameFolder _game;
        std::string _language;
    };

    std::vector<std::string> Notifications(const GameRun& run)
    {
        std::vector<std::string> texts;
        // The first group is greedy, so a quotation mark inside the text does not end it early; it
        // runs to the last quote that is followed by " value ".
        const std::regex shown{ "^game: notification \"(.*)\" value .*$" };
        for (const std::string& line : run.output) {
            std::smatch match;
            if (std::regex_match(line, match, shown)) {
                // Texts keep the order of the output, which lets a test tell the drop's text from
                // the store's by position.
                texts.push_back(match[1]);
            }
        }
        return texts;
    }

    struct WordingCase
    {
        const char* what;
        PlayerSetup setup;
        std::string wording;  // what the game is handed, "{}" for the argument
        std::string warning;  // the log's line after the greeting; "" for none
    };

    // GoogleTest finds this by argument lookup and prints the case's description; without it a
    // failure would show the parameter as raw bytes.
    void PrintTo(const WordingCase& param, std::ostream* out) { *out << param.what; }

    // The fixture holds nothing. Its instantiation runs under the prefix "Files/", so the plain
    // TESTs further down that share the name form a suite of their own.
    class WordingInTheGame : public ::testing::TestWithParam<WordingCase>
    {};

    TEST_P(WordingInTheGame, HandsTheGameTheKeyOrTheSentence)
    {
        const WordingCase& param = GetParam();
        // With the last argument false, both actions are expected to show wording 00, so a case
        // needs only one expected text; the tests with sixty draws pass true.
        const PlayerGame game{ param.setup, SettingsText(true, 5, false) };
        const GameRun run = game.play({ L"drop:quest", L"store:letter" });

        EXPECT_EQ(run.exitCode, 0) << ::testing::PrintToString(run.output);
        // The two actions name different quests, so a text kept from the first notification and
        // shown again for the second would fail here.
        EXPECT_THAT(Notifications(run), ElementsAre(Put(param.wording, AmuletQuest), Put(param.wording, LetterQuest)));
        if (param.warning.empty()) {
            EXPECT_THAT(LogMessages(run), ElementsAre(Greeting));
        } else {
            // ElementsAre allows no further lines: the reason is logged once for the run, although
            // two notifications were shown.
            EXPECT_THAT(LogMessages(run), ElementsAre(Greeting, "[warning] " + param.warning));
        }
    }

    // Put fills the inner pair of braces and leaves the outer one, which gives "$BRWK_Msg00{Main
    // Quest [0003372B]}", the form in which the game takes a key with its argument.
    const std::string Key = "$BRWK_Msg00{{}}";
    const std::string Shown = ", so the game cannot translate the warning; Brindlewick shows ";
    const std::string FrenchFile = "Data/Interface/Translations/Brindlewick_FRENCH.txt";

    // Builds the whole log line around its three varying parts, for example "Brindlewick.esl is
    // not enabled in plugins.txt, so the game cannot translate the warning; Brindlewick shows the
    // ENGLISH wordings itself. Enable Brindlewick.esl to use the game's translation." The advice
    // has to read on into the last words, which is why the longer ones end in a comma.
    std::string Warning(const std::string& why, const std::string& sources, const std::string& advice)
    {
        return why + Shown + sources + " itself. " + advice + " to use the game's translation.";
    }

    PlayerSetup French(const std::string& frenchBytes, const char* pluginsTxt = "*Brindlewick.esl\r\n")
    {
        PlayerSetup setup;
        setup.pluginsTxt = pluginsTxt;
        setup.skyrimIni = "[General]\r\nsLanguage=FRENCH\r\n";
        setup.translations = { { "FRENCH", frenchBytes } };
        setup.language = "FRENCH";
        return setup;
    }

    // Adds to the setup's translations, so a French file set before is kept; empty bytes take the
    // shipped English file away.
    PlayerSetup WithEnglish(PlayerSetup setup, const std::string& englishBytes)
    {
        setup.translations["ENGLISH"] = englishBytes;
        return setup;
    }

    // Both values are always replaced, so a case that changes only one of them must repeat the
    // default for the other.
    PlayerSetup Without(PlayerSetup setup, bool esl, const char* pluginsTxt)
    {
        setup.esl = esl;
        setup.pluginsTxt = pluginsTxt;
        return setup;
    }

    // Constants in one file are initialised from top to bottom, so these two must stay below the
    // wordings they are built from.
    const std::string FrenchGood = FileBytes(Lines({ { 0, French00 } }), Encoding::utf16le);
    // The sentence differs from the shipped wording, so a passing case proves that it came from
    // this file and not from the built-in text. It is UTF-8 because the plugin is expected to read
    // that for itself, even where the game does not.
    const std::string OwnEnglish = FileBytes(Lines({ { 0, "The quest {} keeps this (English file)." } }), Encoding::utf8);

    // The cases walk down the plugin's sources: the game's own translation, then the sentence from
    // the language's file, then from the English file, then the built-in English. A French file
    // with only wording 01 therefore yields the English file's wording 00. The last three cases
    // strain the reader: a line of 3 MiB is expected to be cut to 2048 characters, the first of
    // 100,001 lines with one key wins, and binary bytes yield no wording at all. They leave out
    // plugins.txt so that the plugin has to make the sentence itself.
    INSTANTIATE_TEST_SUITE_P(Files, WordingInTheGame, ::testing::Values(
        WordingCase{ "the esl enabled and the shipped English file", {}, Key, "" },
        WordingCase{ "the esl enabled and a French file the game reads", French(FrenchGood), Key, "" },
        WordingCase{ "the esl listed but not enabled", Without({}, true, "*Other.esp\r\nBrindlewick.esl\r\n"), English00,
                     Warning("Brindlewick.esl is not enabled in plugins.txt", "the ENGLISH wordings", "Enable Brindlewick.esl") },
        WordingCase{ "no plugins.txt", Without({}, true, nullptr), English00,
                     Warning("%LOCALAPPDATA%\\Skyrim Special Edition\\plugins.txt is missing", "the ENGLISH wordings",
                             "Enable Brindlewick.esl in the load order") },
        WordingCase{ "no Brindlewick.esl in Data", Without({}, false, "*Brindlewick.esl\r\n"), English00,
                     Warning("Data/Brindlewick.esl is missing", "the ENGLISH wordings",
                             "Reinstall Brindlewick and enable Brindlewick.esl") },
        WordingCase{ "the language from SkyrimCustom.ini over Skyrim.ini's, the esl not enabled",
                     [] {
                         PlayerSetup setup = French(FrenchGood, "*Other.esp\r\n");
                         // Replaces the FRENCH that French() put into Skyrim.ini, so the expected
                         // French text can come only from SkyrimCustom.ini.
                         setup.skyrimIni = "[General]\r\nsLanguage=GERMAN\r\n";
                         // The ITALIAN line sits in the wrong section and must be passed over. The
                         // right one has spaces around the equals sign and small letters, and must
                         // still lead to the FRENCH file.
                         setup.skyrimCustomIni = "[Display]\r\nsLanguage=ITALIAN\r\n[General]\r\nsLanguage = french\r\n";
                         return setup;
                     }(),
                     French00, Warning("Brindlewick.esl is not enabled in plugins.txt", "the FRENCH wordings", "Enable Brindlewick.esl") },
        WordingCase{ "a French file in UTF-8", French(FileBytes(Lines({ { 0, French00 } }), Encoding::utf8)), French00,
                     Warning(FrenchFile + " is saved as UTF-8, which the game does not read", "the FRENCH wordings",
                             "Save it as UTF-16 LE with its byte-order mark (in Notepad: Save As, Encoding \"UTF-16 LE\")") },
        WordingCase{ "a French file in UTF-16 BE without a byte-order mark",
                     French(FileBytes(Lines({ { 0, French00 } }), Encoding::utf16be)), French00,
                     Warning(FrenchFile + " is saved as UTF-16 BE, which the game does not read", "the FRENCH wordings",
                             "Save it as UTF-16 LE with its byte-order mark (in Notepad: Save As, Encoding \"UTF-16 LE\")") },
        WordingCase{ "a French file without the wording drawn",
                     WithEnglish(French(FileBytes(Lines({ { 1, French00 } }), Encoding::utf16le)), OwnEnglish),
                     "The quest {} keeps this (English file).",
                     Warning(FrenchFile + " lacks $BRWK_Msg00, which the settings can show", "the ENGLISH wordings",
                             "Add the missing wordings to it, or lower totalMessageCount in Data/SKSE/Plugins/Brindlewick.toml,") },
        WordingCase{ "no translation file at all", WithEnglish(French(""), ""), English00,
                     Warning(FrenchFile + " is missing", "its built-in English wordings", "Reinstall Brindlewick to put it back") },
        WordingCase{ "a wording with a percent sign, {0} and {} twice, the esl not enabled",
                     WithEnglish(Without({}, true, "*Other.esp\r\n"), FileBytes(Lines({ { 0, "100% {0} %s %n: {} and {} again" } }), Encoding::utf16le)),
                     "100% {0} %s %n: {} and {} again",
                     Warning("Brindlewick.esl is not enabled in plugins.txt", "the ENGLISH wordings", "Enable Brindlewick.esl") },
        WordingCase{ "a file of one line three MiB long, the esl not enabled",
                     WithEnglish(Without({}, true, nullptr), "$BRWK_Msg00\t" + std::string(3 << 20, 'x')), std::string(2048, 'x'),
                     Warning("%LOCALAPPDATA%\\Skyrim Special Edition\\plugins.txt is missing", "the ENGLISH wordings",
                             "Enable Brindlewick.esl in the load order") },
        WordingCase{ "a file of a hundred thousand lines with the same key",
                     WithEnglish(Without({}, true, nullptr), test::repeat("$BRWK_Msg00\tFirst {}\r\n", 1) +
                                                                 test::repeat("$BRWK_Msg00\tLater {}\r\n", 100000)),
                     "First {}",
                     Warning("%LOCALAPPDATA%\\Skyrim Special Edition\\plugins.txt is missing", "the ENGLISH wordings",
                             "Enable Brindlewick.esl in the load order") },
        WordingCase{ "a file of binary bytes",
                     WithEnglish(Without({}, true, nullptr),
                                 [] {
                                     std::string bytes;
                                     // A fixed seed gives the same bytes on every run, so a
                                     // failure can be repeated. The arithmetic wraps at 32 bits by
                                     // the rules for unsigned numbers.
                                     std::uint32_t state = 12345;
                                     for (int i = 0; i < 65536; ++i) {
                                         state = state * 1103515245u + 12345u;
                                         // The top byte is taken because the low bits of such a
                                         // generator repeat after a short period; the lowest one
                                         // merely alternates.
                                         bytes += static_cast<char>(state >> 24);
                                     }
                                     return bytes;
                                 }()),
                     English00,
                     Warning("%LOCALAPPDATA%\\Skyrim Special Edition\\plugins.txt is missing",
                             "its built-in English wordings", "Enable Brindlewick.esl in the load order") }),
        test::CaseName{});

    // Wordings drawn at random, each decided on its own: the keys the French
    // file gives stay keys, exactly as ever, while the one it lacks is the
    // English file's sentence. Sixty draws from five show each of them (all
    // but once in a million runs).
    TEST(WordingInTheGame, DecidesEachWordingTheSettingsCanDraw)
    {
        // The two files do not overlap: French lacks only 3 and English has only 3, so each text
        // shown can have come from one file alone.
        const std::string french = Lines({ { 0, French00 }, { 1, "Un {}" }, { 2, "Deux {}" }, { 4, "Quatre {}" } });
        const std::string english = Lines({ { 3, "English three: {}" } });
        const PlayerGame game{ WithEnglish(French(FileBytes(french, Encoding::utf16le)), FileBytes(english, Encoding::utf16le)),
                               SettingsText(true, 5, true) };
        const GameRun run = game.play(std::vector<std::wstring>(60, L"drop:quest"));

        const std::vector<std::string> texts = Notifications(run);
        const std::set<std::string> shown(texts.begin(), texts.end());
        // Comparing sets ignores how often each text was drawn, but fails on one that is missing
        // and on one that should not appear, such as the bare key for wording 03.
        EXPECT_EQ(shown, (std::set<std::string>{ "$BRWK_Msg00{" + AmuletQuest + "}", "$BRWK_Msg01{" + AmuletQuest + "}",
                                                 "$BRWK_Msg02{" + AmuletQuest + "}", "English three: " + AmuletQuest,
                                                 "$BRWK_Msg04{" + AmuletQuest + "}" }));
        // Wording 03 comes up about twelve times in sixty draws, yet one log line is expected, and
        // it names only the key that is lacking.
        EXPECT_THAT(LogMessages(run), ElementsAre(Greeting, "[warning] " + Warning(FrenchFile + " lacks $BRWK_Msg03, which the settings can show",
                                                                                    "the ENGLISH wordings",
                                                                                    "Add the missing wordings to it, or lower totalMessageCount in "
                                                                                    "Data/SKSE/Plugins/Brindlewick.toml,")));
    }

    // The load order lies in the folder that LOCALAPPDATA names, and in the
    // local application data known folder only when the variable is unset
    // or empty. The known folder's plugins.txt (the game folder's) enables
    // the .esl; the variable's folder holds one that does not.
    TEST(WordingInTheGame, ReadsTheLoadOrderWhereLocalAppDataPoints)
    {
        struct Case
        {
            const char* what;
            bool setVariable;
            // Read only when setVariable is true; an unset variable has no value to be empty.
            bool emptyVariable;
            std::string wording;
            std::string warning;
        };
        const Case cases[] = {
            { "LOCALAPPDATA names another folder", true, false, English00,
              Warning("Brindlewick.esl is not enabled in plugins.txt", "the ENGLISH wordings", "Enable Brindlewick.esl") },
            { "LOCALAPPDATA is empty", true, true, Key, "" },
            { "LOCALAPPDATA is unset", false, false, Key, "" },
        };
        const test::ScratchFolder local{ "local" };
        std::filesystem::create_directories(local.path() / "Skyrim Special Edition");
        // The line has no "*", so the plugin is listed but not enabled. Reading this file gives
        // the warning and the English sentence; reading the known folder's gives the key, and so
        // the text shown tells which of the two was used.
        test::write_file(local.path() / "Skyrim Special Edition" / "plugins.txt", "Brindlewick.esl\r\n");
        for (const Case& each : cases) {
            SCOPED_TRACE(each.what);
            const PlayerGame game{ {}, SettingsText(true, 5, false) };
            const std::optional<std::wstring> value =
                each.emptyVariable ? std::optional<std::wstring>{ L"" } : std::optional{ local.path().wstring() };
            // std::nullopt stands for no variable at all, which differs from an empty one. The
            // variable is set after the game folder has been laid out, so the setup itself runs
            // alike in all three cases, and it stays in force through the run below.
            const test::ScopedEnvironment variable{ L"LOCALAPPDATA", each.setVariable ? value : std::nullopt };
            const GameRun run = game.play({ L"drop:quest" });

            EXPECT_THAT(Notifications(run), ElementsAre(Put(each.wording, AmuletQuest)));
            if (each.warning.empty()) {
                EXPECT_THAT(LogMessages(run), ElementsAre(Greeting));
            } else {
                EXPECT_THAT(LogMessages(run), ElementsAre(Greeting, "[warning] " + each.warning));
            }
        }
    }

    // With every wording in a file the game reads, the text is the key as it
    // always was, whichever is drawn, and the player reads each sentence.
    TEST(WordingInTheGame, LeavesEveryKeyToTheGameWhereItTranslatesThemAll)
    {
        // The empty setup keeps the shipped English file, which has to hold all five wordings for
        // this test to pass.
        const PlayerGame game{ {}, SettingsText(true, 5, true) };
        const GameRun run = game.play(std::vector<std::wstring>(60, L"drop:quest"));

        const std::vector<std::string> texts = Notifications(run);
        const std::set<std::string> shown(texts.begin(), texts.end());
        std::set<std::string> keys;
        // The upper bound matches the 5 given to SettingsText; the two have to change together.
        for (int index = 0; index < 5; ++index) {
            keys.insert("$BRWK_Msg0" + std::to_string(index) + "{" + AmuletQuest + "}");
        }
        EXPECT_EQ(shown, keys);
        EXPECT_THAT(LogMessages(run), ElementsAre(Greeting));
        // The right key may still have no text behind it, which comparing keys cannot show, so the
        // run's output is searched for the note that says so.
        for (const std::string& line : run.output) {
            EXPECT_EQ(line.find("(no translation)"), std::string::npos) << line;
        }
    }
}
