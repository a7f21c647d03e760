// The player's files that decide the warning's wording, as any bytes at
// all: the load order, the two ini files, the language's translation file
// and the English one; and the decision made from them. The text read must
// be valid UTF-8 without NUL, the same whatever encoding it came in; the
// readers' results must keep their shapes; and every wording index the
// settings can draw must get the key where the game translates it, else
// the first source's wording (language, English, built-in), cut and split
// at its first "{}", never more than the bound.
//
// Input: flags (bit 0 the .esl, 1 a load order, 2 a language file, 3 an
// English file, 4 the whole 32-bit range of wordings, 5 the form ID shown),
// a 16-bit count of wordings, the load order, Skyrim.ini, SkyrimCustom.ini and the quest's
// name (each a length byte and its bytes), a 32-bit form ID, a 16-bit
// length and the language file, then the English file.

#include <optional>
#include <string>

#include "FuzzSupport.h"
#include "OwnWording.h"
#include "PlayerFiles.h"
#include "QuestItemWarning.h"

namespace
{
    using Hooks::WordingSource;
    using PlayerFiles::TextEncoding;

    // The code points of valid UTF-8, by the letter of RFC 3629; none for
    // text that is not.
    std::optional<std::u32string> CodePoints(std::string_view text)
    {
        std::u32string points;
        for (std::size_t i = 0; i < text.size();) {
            const auto lead = static_cast<unsigned char>(text[i]);
            const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
            if (length == 0 || i + length > text.size()) {
                return std::nullopt;
            }
            char32_t point = length == 1 ? lead : lead & (0x7F >> length);
            for (std::size_t k = 1; k < length; ++k) {
                const auto next = static_cast<unsigned char>(text[i + k]);
                if ((next & 0xC0) != 0x80) {
                    return std::nullopt;
                }
                point = point << 6 | (next & 0x3F);
            }
            constexpr char32_t Least[] = { 0, 0, 0x80, 0x800, 0x10000 };
            if (point < Least[length] || point > 0x10FFFF || (point >= 0xD800 && point < 0xE000)) {
                return std::nullopt;
            }
            points += point;
            i += length;
        }
        return points;
    }

    std::string Utf16(const std::u32string& points, bool bigEndian)
    {
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        const auto unit = [&](char32_t u) {
            const char high = static_cast<char>(u >> 8);
            const char low = static_cast<char>(u & 0xFF);
            bytes += bigEndian ? high : low;
            bytes += bigEndian ? low : high;
        };
        for (const char32_t point : points) {
            if (point >= 0x10000) {
                unit(0xD800 + ((point - 0x10000) >> 10));
                unit(0xDC00 + ((point - 0x10000) & 0x3FF));
            } else {
                unit(point);
            }
        }
        return bytes;
    }

    // Valid UTF-8 without NUL, and the same text from it written in each
    // encoding with its byte-order mark.
    void CheckDecoding(std::string_view bytes)
    {
        const std::string text = PlayerFiles::DecodeText(bytes);
        const auto points = CodePoints(text);
        fuzz::expect(points.has_value(), "valid UTF-8", text);
        fuzz::expect(text.find('\0') == std::string::npos, "no NUL", text);
        const std::pair<std::string, TextEncoding> forms[] = { { Utf16(*points, false), TextEncoding::utf16_le_bom },
                                                               { Utf16(*points, true), TextEncoding::utf16_be_bom },
                                                               { "\xEF\xBB\xBF" + text, TextEncoding::utf8_bom } };
        for (const auto& [form, encoding] : forms) {
            fuzz::expect(PlayerFiles::DetectEncoding(form) == encoding, "the byte-order mark's encoding", form);
            fuzz::expect(PlayerFiles::DecodeText(form) == text, "the same text in every encoding", form);
        }
    }

    void CheckTranslationFile(std::string_view bytes)
    {
        const auto file = PlayerFiles::ReadTranslationFile(bytes);
        fuzz::expect(file.game_reads() == bytes.starts_with("\xFF\xFE"), "read by the game only after the UTF-16 LE mark");
        fuzz::expect(file.entries.size() <= PlayerFiles::MostTranslationEntries, "bounded entries");
        for (const auto& [key, wording] : file.entries) {
            fuzz::expect(key.starts_with('$') && key.find('\n') == std::string::npos, "a key on one line, with its $", key);
            fuzz::expect(wording.find_first_of("\t\n") == std::string::npos, "a wording after the line's last TAB", wording);
        }
        // The encoding changes nothing but whether the game reads it.
        const auto points = CodePoints(PlayerFiles::DecodeText(bytes));
        const auto again = PlayerFiles::ReadTranslationFile(Utf16(*points, true));
        fuzz::expect(again.entries.size() == file.entries.size(), "the same entries in UTF-16 BE");
        for (std::size_t i = 0; i < again.entries.size(); ++i) {
            fuzz::expect(again.entries[i].key == file.entries[i].key && again.entries[i].wording == file.entries[i].wording,
                         "the same entries in UTF-16 BE", file.entries[i].key);
        }
    }

    void CheckLoadOrder(std::string_view bytes)
    {
        const std::string text = PlayerFiles::DecodeText(bytes);
        std::string noted = "#" + text;
        for (std::size_t at = noted.find('\n'); at != std::string::npos; at = noted.find('\n', at + 2)) {
            noted.insert(at + 1, 1, '#');
        }
        fuzz::expect(PlayerFiles::StateInLoadOrder(text + "\n*BRINDLEWICK.esl\n", "Brindlewick.esl") ==
                         PlayerFiles::PluginState::enabled,
                     "enabled by a line that enables it", text);
        fuzz::expect(PlayerFiles::StateInLoadOrder(noted, "Brindlewick.esl") == PlayerFiles::PluginState::absent,
                     "nothing from notes", noted);
        (void)PlayerFiles::StateInLoadOrder(bytes, "Brindlewick.esl");
    }

    void CheckIni(std::string_view bytes)
    {
        const auto language = PlayerFiles::IniLanguage(bytes);
        if (language) {
            const bool name = !language->empty() && language->size() <= 32 &&
                              language->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos;
            fuzz::expect(name, "a language name of upper-case letters", *language);
        }
        const std::string text = PlayerFiles::DecodeText(bytes);
        fuzz::expect(PlayerFiles::IniLanguage("[General]\nsLanguage=FRENCH\n" + text) == "FRENCH", "the first line wins", text);
    }

    // The wording's text put back together, as the file gave it.
    void CheckParts(const Hooks::Wording& wording, const std::string& given)
    {
        const std::string whole = std::string{ wording.before() } + (wording.argument ? "{}" : "") + std::string{ wording.after() };
        fuzz::expect(wording.text.size() <= Hooks::details::MostWordingBytes, "a wording within its bound", wording.text);
        fuzz::expect(given.starts_with(whole), "a start of the file's wording", whole);
        fuzz::expect(whole.size() == given.size() || whole.size() + 4 > Hooks::details::MostWordingBytes,
                     "the whole wording, or all the bound holds", whole);
        fuzz::expect(wording.argument == (whole.find("{}") != std::string::npos) &&
                         (!wording.argument || whole.find("{}") == wording.split),
                     "the argument at the first braces", whole);
    }

    void CheckPlan(const Hooks::WordingFiles& files, std::uint64_t drawable, std::optional<std::string_view> name,
                   std::optional<std::uint32_t> formID)
    {
        const auto plan = Hooks::PlanWordings(files, drawable);
        const auto language = PlayerFiles::ReadTranslationFile(files.languageFile.value_or(""));
        const auto english = PlayerFiles::ReadTranslationFile(files.englishFile.value_or(""));
        const bool enabled = files.eslPresent && files.pluginsTxt &&
                             PlayerFiles::StateInLoadOrder(*files.pluginsTxt, "Brindlewick.esl") == PlayerFiles::PluginState::enabled;
        const bool translated = enabled && files.languageFile && language.game_reads();

        fuzz::expect(plan.wordings.size() == std::min<std::uint64_t>(drawable, Hooks::details::MostWordings), "every index decided");
        bool all = drawable <= plan.wordings.size();
        for (std::uint32_t index = 0; index < plan.wordings.size(); ++index) {
            const Hooks::Wording& wording = plan.find(index);
            const std::string key = Hooks::details::MessageKey(index);
            const std::string* own = language.wording(key);
            const std::string* fromEnglish = files.englishFile ? english.wording(key) : nullptr;
            all = all && wording.source == WordingSource::game;
            if (own && translated) {
                fuzz::expect(wording.source == WordingSource::game && wording.text == key + "{}" && wording.split == key.size() + 1,
                             "the key where the game translates it", key);
            } else if (own) {
                fuzz::expect(wording.source == WordingSource::language, "the language's wording", key);
                CheckParts(wording, *own);
            } else if (fromEnglish) {
                fuzz::expect(wording.source == WordingSource::english, "the English wording", key);
                CheckParts(wording, *fromEnglish);
            } else {
                fuzz::expect(wording.source == WordingSource::builtin, "the built-in wording", key);
                CheckParts(wording, std::string{ Hooks::details::BuiltInWording(index) });
            }
            const std::string text = Hooks::details::ComposeWording(wording, name, formID);
            const std::string argument = Hooks::details::ComposeWording(Hooks::Wording{ WordingSource::game, true, 0, "" }, name, formID);
            fuzz::expect(text == std::string{ wording.before() } + (wording.argument ? argument : "") + std::string{ wording.after() },
                         "the parts around the argument", text);
        }
        fuzz::expect(plan.game_translates_all() == all, "a warning exactly when an index is not the game's");
        if (plan.warning) {
            fuzz::expect(plan.warning->find(", so the game cannot translate the warning; Brindlewick shows ") != std::string::npos &&
                             plan.warning->ends_with(" to use the game's translation."),
                         "why, and what to do", *plan.warning);
        }
        fuzz::expect(plan.find(static_cast<std::uint32_t>(plan.wordings.size())).source == WordingSource::builtin &&
                         plan.find(0xFFFFFFFF).source == WordingSource::builtin,
                     "the first built-in wording beyond the indices decided");
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::silence_log();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::ByteSource input{ data, size };
    const auto flags = input.take<std::uint8_t>();
    const auto count = input.take<std::uint16_t>();
    const std::string pluginsTxt = input.take_text(255);
    const std::string skyrimIni = input.take_text(255);
    const std::string customIni = input.take_text(255);
    const std::string name = input.take_text(64);
    const auto formID = input.take<std::uint32_t>();
    const std::size_t languageSize = std::min<std::size_t>(input.take<std::uint16_t>(), input.left());
    const auto languageBytes = input.rest();
    const std::string language(reinterpret_cast<const char*>(languageBytes.data()), languageSize);
    const std::string english(reinterpret_cast<const char*>(languageBytes.data()) + languageSize,
                              languageBytes.size() - languageSize);

    for (const std::string* bytes : { &pluginsTxt, &skyrimIni, &language, &english }) {
        CheckDecoding(*bytes);
        CheckTranslationFile(*bytes);
    }
    CheckLoadOrder(pluginsTxt);
    CheckIni(skyrimIni);
    CheckIni(customIni);

    Hooks::WordingFiles files;
    files.eslPresent = (flags & 1) != 0;
    files.pluginsTxt = (flags & 2) != 0 ? std::optional{ pluginsTxt } : std::nullopt;
    files.language = PlayerFiles::GameLanguage(skyrimIni, customIni);
    files.languageFile = (flags & 4) != 0 ? std::optional{ language } : std::nullopt;
    files.englishFile = (flags & 8) != 0 ? std::optional{ english } : std::nullopt;
    // A few hundred at most, but for the whole range now and then: each
    // index decided is checked, and a thousand of them slow every run.
    const std::uint64_t drawable = (flags & 16) != 0 ? std::uint64_t{ 1 } << 32 : std::uint64_t{ count } % 300 + 1;
    CheckPlan(files, drawable, name.empty() ? std::nullopt : std::optional<std::string_view>{ name },
              (flags & 32) != 0 ? std::optional{ formID } : std::nullopt);
    return 0;
}
