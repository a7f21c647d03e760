// The player's files read from their bytes: text in whatever encoding it is
// in, a translation file's entries, a plugin's state in the load order, and
// the game's language from its ini files.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "PlayerFiles.h"
#include "support/CaseNames.h"
#include "support/RepeatedText.h"
#include "support/TestSupport.h"

namespace
{
    using PlayerFiles::PluginState;
    using PlayerFiles::TextEncoding;
    using ::testing::ElementsAre;
    using ::testing::Pair;

    // Feeds literal byte strings to the PlayerFiles functions and compares the results with
    // expected values. The table-driven groups share one path: a case struct pairs input bytes
    // with the expected outcome, a list of rows supplies the cases, and one parameterised body
    // makes the call and the comparison. Bytes and Utf16Le build inputs that a plain literal
    // cannot hold or spell easily. Nothing mutable is shared, so the tests may run in any order.
    // The constant here is U+FFFD in UTF-8, the mark expected wherever the input could not be
    // decoded.
    const std::string Replacement = "\xEF\xBF\xBD";

    // Bytes written with embedded NULs: std::string{ "a\0b", 3 } in short.
    template <std::size_t N>
    std::string Bytes(const char (&text)[N])
    {
        // N counts the literal's closing NUL, so N - 1 drops that one. The explicit length keeps
        // the NULs inside: a string built from the pointer alone would end at the first of them,
        // and an input that starts with \0 would come out empty.
        return std::string{ text, N - 1 };
    }

    // UTF-16 LE units as bytes, after the byte-order mark when asked.
    std::string Utf16Le(std::u16string_view text, bool mark = true)
    {
        // FF FE is U+FEFF with its low byte first.
        std::string bytes = mark ? "\xFF\xFE" : "";
        for (const char16_t unit : text) {
            // The low byte goes first whatever the host's byte order: U+4E00 becomes 00 4E. Units
            // are copied one by one without checking surrogate pairs, which is what lets the rows
            // below pass in broken ones.
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
        return bytes;
    }

    // One input with both answers expected of it: the encoding detected and the UTF-8 text
    // decoded. The text leaves out the byte-order mark, even where the encoding's name records
    // that there was one.
    struct DecodeCase
    {
        const char* what;
        std::string bytes;
        TextEncoding encoding;
        std::string text;
    };

    // GoogleTest finds this overload by argument-dependent lookup, so a failure shows the case's
    // label instead of a dump of the struct's bytes. It has to stay in the same namespace as the
    // struct.
    void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.what; }

    class Decoding : public ::testing::TestWithParam<DecodeCase>
    {};

    TEST_P(Decoding, FindsTheEncodingAndGivesValidUtf8)
    {
        const DecodeCase& c = GetParam();
        // Both checks are EXPECT, so a wrong encoding still lets the decoded text be compared and
        // shown in the same run.
        EXPECT_EQ(PlayerFiles::DetectEncoding(c.bytes), c.encoding);
        EXPECT_EQ(PlayerFiles::DecodeText(c.bytes), c.text);
    }

    // In broken UTF-8 each bad byte gets its own mark: C0 AF gives two, ED A0 80 three, F4 90 80
    // 80 four. A good byte after a bad one survives, as the "(" after C3 does. In UTF-16 a lone
    // surrogate or a leftover half unit gives one mark, and a NUL becomes a mark in either
    // encoding. The literal u"a\xD83D" u"b" is split because the hex escape would otherwise take
    // in the b as another digit.
    INSTANTIATE_TEST_SUITE_P(Texts, Decoding, ::testing::Values(
        DecodeCase{ "UTF-16 LE with its byte-order mark", Utf16Le(u"$K\t\u00E9\u4E00"), TextEncoding::utf16_le_bom,
                    "$K\t\xC3\xA9\xE4\xB8\x80" },
        DecodeCase{ "UTF-16 LE without one", Utf16Le(u"$K\tA", false), TextEncoding::utf16_le, "$K\tA" },
        DecodeCase{ "UTF-16 BE with its byte-order mark", Bytes("\xFE\xFF\0$\0K\x4E\x00"), TextEncoding::utf16_be_bom,
                    "$K\xE4\xB8\x80" },
        // Chinese: its units have no zero byte, but the key and the TAB do.
        DecodeCase{ "UTF-16 BE without one, mostly Chinese", Bytes("\0$\0K\0\t\x4E\x00\x4E\x8C\x4E\x09\x56\xDB\x4E\x94\x51\x6D"),
                    TextEncoding::utf16_be, "$K\t\xE4\xB8\x80\xE4\xBA\x8C\xE4\xB8\x89\xE5\x9B\x9B\xE4\xBA\x94\xE5\x85\xAD" },
        DecodeCase{ "UTF-8 with its byte-order mark", "\xEF\xBB\xBF$K\t\xC3\xA9", TextEncoding::utf8_bom, "$K\t\xC3\xA9" },
        DecodeCase{ "UTF-8", "$K\tplain", TextEncoding::utf8, "$K\tplain" },
        DecodeCase{ "a surrogate pair", Utf16Le(u"\U0001F600"), TextEncoding::utf16_le_bom, "\xF0\x9F\x98\x80" },
        DecodeCase{ "a lone high surrogate", Utf16Le(u"a\xD83D" u"b"), TextEncoding::utf16_le_bom, "a" + Replacement + "b" },
        DecodeCase{ "a lone low surrogate", Utf16Le(u"a\xDE00"), TextEncoding::utf16_le_bom, "a" + Replacement },
        DecodeCase{ "a high surrogate at the end", Utf16Le(u"a\xD83D"), TextEncoding::utf16_le_bom, "a" + Replacement },
        DecodeCase{ "half a unit at the end", Utf16Le(u"a") + "b", TextEncoding::utf16_le_bom, "a" + Replacement },
        DecodeCase{ "NUL in UTF-16", Utf16Le(std::u16string{ u'a', u'\0', u'b' }), TextEncoding::utf16_le_bom,
                    "a" + Replacement + "b" },
        DecodeCase{ "NUL in UTF-8", Bytes("one line of text\0 and the rest of it"), TextEncoding::utf8,
                    "one line of text" + Replacement + " and the rest of it" },
        DecodeCase{ "a lead byte without its tail", "\xC3(", TextEncoding::utf8, Replacement + "(" },
        DecodeCase{ "an overlong slash", "\xC0\xAF", TextEncoding::utf8, Replacement + Replacement },
        DecodeCase{ "an overlong three-byte form", "\xE0\x80\xAF", TextEncoding::utf8, Replacement + Replacement + Replacement },
        DecodeCase{ "a surrogate in UTF-8", "\xED\xA0\x80", TextEncoding::utf8, Replacement + Replacement + Replacement },
        DecodeCase{ "past U+10FFFF", "\xF4\x90\x80\x80", TextEncoding::utf8, Replacement + Replacement + Replacement + Replacement },
        DecodeCase{ "the highest code point", "\xF4\x8F\xBF\xBF", TextEncoding::utf8, "\xF4\x8F\xBF\xBF" },
        DecodeCase{ "a character cut at the end", "ab\xE2\x82", TextEncoding::utf8, "ab" + Replacement + Replacement },
        DecodeCase{ "nothing", "", TextEncoding::utf8, "" }),
        test::CaseName{});

    using Entries = std::vector<std::pair<std::string, std::string>>;

    struct TranslationCase
    {
        const char* what;
        std::string bytes;
        // True in the rows for UTF-16 LE with its byte-order mark and false for the others.
        // Entries are expected either way, so parsing does not depend on it.
        bool gameReads;
        Entries entries;
    };

    void PrintTo(const TranslationCase& c, std::ostream* out) { *out << c.what; }

    class TranslationFiles : public ::testing::TestWithParam<TranslationCase>
    {};

    TEST_P(TranslationFiles, GiveEachLinesKeyAndWording)
    {
        const TranslationCase& c = GetParam();
        const auto file = PlayerFiles::ReadTranslationFile(c.bytes);
        // Copied into plain string pairs so that the result can be compared with the expected list
        // whole, order and duplicates included.
        Entries entries;
        for (const auto& [key, wording] : file.entries) {
            entries.emplace_back(key, wording);
        }
        EXPECT_EQ(file.game_reads(), c.gameReads);
        EXPECT_EQ(entries, c.entries);
    }

    // A line splits at its last TAB, so "$A\tB\tC" has the key "$A\tB" and the wording "C". A line
    // without a TAB, or not starting with "$", is skipped without ending the read. A CR is dropped
    // just before the LF: "x\ry\r\n" keeps its inner one.
    INSTANTIATE_TEST_SUITE_P(Files, TranslationFiles, ::testing::Values(
        TranslationCase{ "as the game reads it", Utf16Le(u"$BRWK_Msg00\tOne {}\r\n$BRWK_Msg01\tTwo {}\r\n"), true,
                         { { "$BRWK_Msg00", "One {}" }, { "$BRWK_Msg01", "Two {}" } } },
        TranslationCase{ "LF line ends and no last one", Utf16Le(u"$A\tOne\n$B\tTwo"), true, { { "$A", "One" }, { "$B", "Two" } } },
        TranslationCase{ "the key all before the last TAB", Utf16Le(u"$A\tB\tC\r\n"), true, { { "$A\tB", "C" } } },
        TranslationCase{ "lines that are no entries", Utf16Le(u"note\tnot a key\r\n$NoTab\r\n\r\n#$A\tB\r\n$K\tkept\r\n"), true,
                         { { "$K", "kept" } } },
        TranslationCase{ "an empty wording and a CR inside one", Utf16Le(u"$A\t\r\n$B\tx\ry\r\n"), true,
                         { { "$A", "" }, { "$B", "x\ry" } } },
        TranslationCase{ "a key on two lines", Utf16Le(u"$A\tfirst\r\n$A\tsecond\r\n"), true,
                         { { "$A", "first" }, { "$A", "second" } } },
        TranslationCase{ "UTF-8, which the game does not read", "$A\t\xC3\xA9t\xC3\xA9 {}\r\n", false, { { "$A", "\xC3\xA9t\xC3\xA9 {}" } } },
        TranslationCase{ "UTF-16 LE without its byte-order mark", Utf16Le(u"$A\tx\r\n", false), false, { { "$A", "x" } } },
        TranslationCase{ "empty", "", false, {} }),
        test::CaseName{});

    TEST(TranslationFile, GivesTheWordingOfAKeysFirstLine)
    {
        const auto file = PlayerFiles::ReadTranslationFile(Utf16Le(u"$A\tfirst\r\n$B\tother\r\n$A\tsecond\r\n"));
        // ASSERT stops the test here on a null pointer, which the next line would dereference.
        ASSERT_NE(file.wording("$A"), nullptr);
        EXPECT_EQ(*file.wording("$A"), "first");
        EXPECT_EQ(file.wording("$C"), nullptr);
        // The "$" belongs to the key, so a lookup without it finds nothing.
        EXPECT_EQ(file.wording("A"), nullptr);
    }

    TEST(TranslationFile, HoldsNoMoreEntriesThanABrindlewickFileCould)
    {
        // All 5000 lines repeat one key, so the cap must count lines and not distinct keys. The
        // check can hold only while MostTranslationEntries is at most 5000, so raising it past
        // that means raising this count too.
        const auto file = PlayerFiles::ReadTranslationFile(test::repeat("$A\tx\n", 5000));
        EXPECT_EQ(file.entries.size(), PlayerFiles::MostTranslationEntries);
    }

    struct LoadOrderCase
    {
        const char* what;
        std::string pluginsTxt;
        PluginState state;
    };

    void PrintTo(const LoadOrderCase& c, std::ostream* out) { *out << c.what; }

    class LoadOrder : public ::testing::TestWithParam<LoadOrderCase>
    {};

    TEST_P(LoadOrder, GivesThePluginsState)
    {
        // The plugin's name is the same for all rows; what varies is the list it is looked up in.
        EXPECT_EQ(PlayerFiles::StateInLoadOrder(GetParam().pluginsTxt, "Brindlewick.esl"), GetParam().state);
    }

    // A star directly before the name means enabled, the bare name disabled, and a starred line
    // wins over an earlier bare one. The whole line has to match apart from letter case: a suffix,
    // a prefix or a space after the star makes it another plugin, and lines starting with "#" do
    // not count.
    INSTANTIATE_TEST_SUITE_P(Files, LoadOrder, ::testing::Values(
        LoadOrderCase{ "enabled", "*Brindlewick.esl\n", PluginState::enabled },
        LoadOrderCase{ "a byte-order mark and CR LF", "\xEF\xBB\xBF*Unofficial.esp\r\n*Brindlewick.esl\r\n", PluginState::enabled },
        LoadOrderCase{ "in another letter case", "*BRINDLEWICK.ESL\r\n", PluginState::enabled },
        LoadOrderCase{ "in UTF-16", Utf16Le(u"*Brindlewick.esl\r\n"), PluginState::enabled },
        LoadOrderCase{ "listed without the star", "Brindlewick.esl\r\n", PluginState::disabled },
        LoadOrderCase{ "enabled after a line that lists it", "Brindlewick.esl\r\n*Brindlewick.esl\r\n", PluginState::enabled },
        LoadOrderCase{ "only in a note", "# *Brindlewick.esl\r\n#Brindlewick.esl\r\n", PluginState::absent },
        LoadOrderCase{ "another plugin of a longer name", "*Brindlewick.esl.bak\n*MyBrindlewick.esl\n* Brindlewick.esl\n",
                       PluginState::absent },
        LoadOrderCase{ "empty", "", PluginState::absent }),
        test::CaseName{});

    struct IniCase
    {
        const char* what;
        std::string ini;
        // Expected in capitals whatever the ini's own letter case; nullopt stands for no usable
        // value.
        std::optional<std::string> language;
    };

    void PrintTo(const IniCase& c, std::ostream* out) { *out << c.what; }

    class IniLanguage : public ::testing::TestWithParam<IniCase>
    {};

    TEST_P(IniLanguage, IsSLanguageUnderGeneral)
    {
        // The qualification is needed: inside this body the bare name IniLanguage means the
        // fixture class.
        EXPECT_EQ(PlayerFiles::IniLanguage(GetParam().ini), GetParam().language);
    }

    // The key counts under any [General] section, even a reopened one, and the first line that
    // gives it wins. A value must be 1 to 32 letters: 32 pass and come back in capitals, 33 give
    // nullopt, as do an empty value, a hyphen or a path.
    INSTANTIATE_TEST_SUITE_P(Files, IniLanguage, ::testing::Values(
        IniCase{ "as the game writes it", "[Display]\r\niSize W=1920\r\n[General]\r\nsLanguage=FRENCH\r\n", "FRENCH" },
        IniCase{ "in any letter case", "[general]\nSLANGUAGE=french\n", "FRENCH" },
        IniCase{ "with spaces and tabs around", "  [ General ] \n \tsLanguage  =  GERMAN \t\n", "GERMAN" },
        IniCase{ "in double quotes", "[General]\nsLanguage=\"POLISH\"\n", "POLISH" },
        IniCase{ "in a byte-order-marked UTF-8 file", "\xEF\xBB\xBF[General]\nsLanguage=CZECH\n", "CZECH" },
        IniCase{ "in a UTF-16 file", Utf16Le(u"[General]\r\nsLanguage=RUSSIAN\r\n"), "RUSSIAN" },
        IniCase{ "the first line that gives it", "[General]\nsLanguage=FRENCH\nsLanguage=GERMAN\n", "FRENCH" },
        IniCase{ "in a second [General]", "[General]\nsOther=1\n[Display]\nsLanguage=ITALIAN\n[General]\nsLanguage=SPANISH\n",
                 "SPANISH" },
        IniCase{ "after a note that gives another", "[General]\n;sLanguage=FRENCH\nsLanguage=JAPANESE\n", "JAPANESE" },
        IniCase{ "in another section only", "[Display]\nsLanguage=FRENCH\n", std::nullopt },
        IniCase{ "before any section", "sLanguage=FRENCH\n[General]\n", std::nullopt },
        IniCase{ "a longer key", "[General]\nsLanguageX=FRENCH\n", std::nullopt },
        IniCase{ "no value", "[General]\nsLanguage=\n", std::nullopt },
        IniCase{ "a value that is no language name", "[General]\nsLanguage=..\\..\\Windows\\x\n", std::nullopt },
        IniCase{ "a name with a hyphen", "[General]\nsLanguage=FR-CA\n", std::nullopt },
        IniCase{ "32 letters", "[General]\nsLanguage=" + std::string(32, 'a') + "\n", std::string(32, 'A') },
        IniCase{ "33 letters", "[General]\nsLanguage=" + std::string(33, 'a') + "\n", std::nullopt },
        IniCase{ "no ini at all", "", std::nullopt }),
        test::CaseName{});

    TEST(GameLanguage, IsSkyrimCustomsOverSkyrimsElseEnglish)
    {
        const std::string french = "[General]\nsLanguage=FRENCH\n";
        const std::string german = "[General]\nsLanguage=GERMAN\n";
        const std::string none = "[General]\nsOther=1\n";
        // "?" is no language name, so this ini should behave like one that has no sLanguage line.
        const std::string wrong = "[General]\nsLanguage=?\n";
        EXPECT_EQ(PlayerFiles::GameLanguage(std::nullopt, std::nullopt), "ENGLISH");
        EXPECT_EQ(PlayerFiles::GameLanguage(french, std::nullopt), "FRENCH");
        EXPECT_EQ(PlayerFiles::GameLanguage(std::nullopt, german), "GERMAN");
        // With a usable language in both, the second argument wins.
        EXPECT_EQ(PlayerFiles::GameLanguage(french, german), "GERMAN");
        EXPECT_EQ(PlayerFiles::GameLanguage(french, none), "FRENCH");
        // An unusable value in the second ini falls back to the first one's language, not straight
        // to ENGLISH.
        EXPECT_EQ(PlayerFiles::GameLanguage(french, wrong), "FRENCH");
        EXPECT_EQ(PlayerFiles::GameLanguage(none, none), "ENGLISH");
    }
}
