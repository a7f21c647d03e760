// The translation files that ship in the release archive, read the way the
// script extender reads them: UTF-16 LE after a byte-order mark, CR LF line
// ends, each line "$KEY<TAB>text" of at most 511 characters, the key all
// before the last TAB. Each file gives the five wordings of the warning,
// with "{}" once where the game puts the quest's name.

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "OwnWording.h"
#include "PlayerFiles.h"
#include "QuestItemWarning.h"
#include "support/TestSupport.h"

namespace
{
    const char* const Languages[] = { "ENGLISH", "FRENCH",  "GERMAN",   "ITALIAN", "SPANISH",
                                      "POLISH",  "RUSSIAN", "JAPANESE", "CHINESE", "CZECH" };
    const char16_t* const Keys[] = { u"$BRWK_Msg00", u"$BRWK_Msg01", u"$BRWK_Msg02", u"$BRWK_Msg03", u"$BRWK_Msg04" };
    constexpr std::size_t LongestLine = 511;

    std::filesystem::path FileOf(const std::string& language)
    {
        return test::source_path("package/Interface/Translations/Brindlewick_" + language + ".txt");
    }

    std::string Printable(const std::u16string& text)
    {
        std::string out;
        for (char16_t unit : text) {
            out += unit < 0x80 ? std::string(1, static_cast<char>(unit)) : "\\u" + std::to_string(unit);
        }
        return out;
    }

    // The file's lines without their CR LF, after checking the encoding;
    // a failure is recorded against the test and ends the reading.
    std::vector<std::u16string> ReadLines(const std::filesystem::path& path)
    {
        const std::string bytes = test::read_file(path);
        const std::string file = path.filename().string();
        std::vector<std::u16string> lines;
        if (bytes.size() < 2 || bytes.compare(0, 2, "\xFF\xFE") != 0) {
            ADD_FAILURE() << file << " does not begin with the UTF-16 LE byte-order mark";
            return lines;
        }
        if (bytes.size() % 2 != 0) {
            ADD_FAILURE() << file << " ends in half a UTF-16 unit";
            return lines;
        }
        std::u16string text;
        for (std::size_t i = 2; i < bytes.size(); i += 2) {
            text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
        }
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char16_t unit = text[i];
            const bool high = unit >= 0xD800 && unit < 0xDC00;
            const bool low = unit >= 0xDC00 && unit < 0xE000;
            if ((high && (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] >= 0xE000)) ||
                (low && (i == 0 || text[i - 1] < 0xD800 || text[i - 1] >= 0xDC00))) {
                ADD_FAILURE() << file << " holds a lone surrogate at unit " << i;
                return lines;
            }
        }
        std::size_t start = 0;
        while (start < text.size()) {
            const auto end = text.find(u"\r\n", start);
            if (end == std::u16string::npos) {
                ADD_FAILURE() << file << ": the last line does not end in CR LF";
                return lines;
            }
            const std::u16string line = text.substr(start, end - start);
            if (line.find_first_of(u"\r\n") != std::u16string::npos) {
                ADD_FAILURE() << file << ": a line ends in a bare CR or LF: " << Printable(line);
                return lines;
            }
            lines.push_back(line);
            start = end + 2;
        }
        return lines;
    }

    std::size_t Count(const std::u16string& text, std::u16string_view part)
    {
        std::size_t count = 0;
        for (auto at = text.find(part); at != std::u16string::npos; at = text.find(part, at + part.size())) {
            ++count;
        }
        return count;
    }

    // Key to text, each key once; failures recorded.
    std::map<std::u16string, std::u16string> ReadEntries(const std::string& language)
    {
        std::map<std::u16string, std::u16string> entries;
        for (const std::u16string& line : ReadLines(FileOf(language))) {
            const auto tab = line.rfind(u'\t');
            EXPECT_TRUE(line.starts_with(u'$')) << language << ": " << Printable(line);
            EXPECT_NE(tab, std::u16string::npos) << language << ": " << Printable(line);
            EXPECT_LE(line.size(), LongestLine) << language << ": " << Printable(line);
            if (tab == std::u16string::npos) {
                continue;
            }
            const std::u16string key = line.substr(0, tab);
            EXPECT_TRUE(entries.emplace(key, line.substr(tab + 1)).second) << language << " gives " << Printable(key) << " twice";
        }
        return entries;
    }

    class TranslationFile : public ::testing::TestWithParam<const char*>
    {};

    TEST_P(TranslationFile, GivesFiveDifferentWordingsEachWithOnePlaceForTheQuest)
    {
        const auto entries = ReadEntries(GetParam());
        std::set<std::u16string> keys;
        std::set<std::u16string> texts;
        for (const auto& [key, text] : entries) {
            keys.insert(key);
            texts.insert(text);
            EXPECT_EQ(Count(text, u"{}"), 1u) << Printable(key);
            // No other brace: the game puts the name at the first "{}" only.
            EXPECT_EQ(Count(text, u"{") + Count(text, u"}"), 2u) << Printable(key);
        }
        EXPECT_EQ(keys, (std::set<std::u16string>{ std::begin(Keys), std::end(Keys) }));
        EXPECT_EQ(texts.size(), entries.size()) << "two keys share a wording";
    }

    INSTANTIATE_TEST_SUITE_P(Package, TranslationFile, ::testing::ValuesIn(Languages),
                             [](const auto& language) { return std::string{ language.param }; });

    // Never another language's text (English above all) under a language's
    // name: no wording appears in two files.
    TEST(TranslationFiles, NoTwoLanguagesShareAWording)
    {
        std::map<std::u16string, std::string> seen;
        for (const char* language : Languages) {
            EXPECT_FALSE(test::read_file(FileOf(language)).empty()) << language;
            for (const auto& [key, text] : ReadEntries(language)) {
                const auto [where, fresh] = seen.emplace(text, language);
                EXPECT_TRUE(fresh) << language << " " << Printable(key) << " is " << where->second << "'s wording";
            }
        }
    }

    // Where neither the language's file nor the English one has a wording,
    // the plugin shows its own: the same words as the English file's.
    TEST(TranslationFiles, EnglishIsWhatThePluginKnowsByItself)
    {
        const auto file = PlayerFiles::ReadTranslationFile(test::read_file(FileOf("ENGLISH")));
        for (std::uint32_t index = 0; index < Hooks::details::BuiltInWordings; ++index) {
            const auto* wording = file.wording(Hooks::details::MessageKey(index));
            ASSERT_NE(wording, nullptr) << index;
            EXPECT_EQ(Hooks::details::BuiltInWording(index), *wording) << index;
        }
    }
}
