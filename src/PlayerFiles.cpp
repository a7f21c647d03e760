/*
 * Turns raw bytes into UTF-8 text and then picks translation entries, a plugin's state or a
 * language name out of it line by line. Each parser first guesses the encoding from the bytes and
 * decodes the whole text into a local string. It then cuts lines off the front of a view into that
 * string, so the string must outlive the views, and results are copied out before it goes. Input
 * that fits nothing gives replacement characters, skipped lines or an empty result. No state is
 * kept between calls.
 */
#include "PlayerFiles.h"

#include <algorithm>

// Read once, at the plugin's start-up (and by the checker): cold, so that
// GCC optimises it for size rather than speed; the files are a few KiB, and
// a hostile one is read no further than 1 MiB.
namespace PlayerFiles
{
    namespace
    {
        constexpr char32_t Replacement = 0xFFFD;

        // Appends one code point in one to four bytes. Callers must pass no surrogate and nothing
        // above U+10FFFF, as neither is checked here.
        [[gnu::cold]] void AppendUtf8(std::string& out, char32_t c)
        {
            if (c == 0) {
                c = Replacement;
            }
            // The number of continuation bytes, each carrying six bits. U+20AC gives 2, so the
            // lead is 0xE0 | 0x2 = E2, and the loop adds 82 and AC.
            const int tail = c < 0x80 ? 0 : c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
            constexpr unsigned char Lead[] = { 0, 0xC0, 0xE0, 0xF0 };
            char bytes[4] = { static_cast<char>(Lead[tail] | (c >> (6 * tail))) };
            for (int i = 1; i <= tail; ++i) {
                bytes[i] = static_cast<char>(0x80 | ((c >> (6 * (tail - i))) & 0x3F));
            }
            out.append(bytes, static_cast<std::size_t>(tail) + 1);
        }

        [[gnu::cold]] void DecodeUtf8(std::string_view text, std::string& out)
        {
            while (!text.empty()) {
                // NUL is tested first because Utf8Length accepts it as a one-byte character.
                const std::size_t length = text[0] == '\0' ? 0 : Utf8Length(text);
                if (length == 0) {
                    AppendUtf8(out, Replacement);
                    // Only one byte is dropped, so decoding picks up again at the next one: C3 41
                    // becomes U+FFFD and then "A".
                    text.remove_prefix(1);
                } else {
                    out.append(text.substr(0, length));
                    text.remove_prefix(length);
                }
            }
        }

        [[gnu::cold]] void DecodeUtf16(std::string_view bytes, bool bigEndian, std::string& out)
        {
            // Going through unsigned char keeps bytes from 0x80 up from being sign-extended into
            // the other half of the unit.
            const auto unit = [&](std::size_t i) {
                const char32_t first = static_cast<unsigned char>(bytes[i]);
                const char32_t second = static_cast<unsigned char>(bytes[i + 1]);
                return bigEndian ? first << 8 | second : second << 8 | first;
            };
            std::size_t i = 0;
            for (; i + 1 < bytes.size(); i += 2) {
                char32_t c = unit(i);
                // The bound on i + 3 makes sure the low half is wholly there before it is read.
                if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
                    const char32_t low = unit(i + 2);
                    if (low >= 0xDC00 && low < 0xE000) {
                        // Each half gives ten bits: D83D DE00 becomes 0x10000 + (0x3D << 10) +
                        // 0x200 = U+1F600. The extra step of two skips the low half.
                        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                        i += 2;
                    }
                }
                // A surrogate still here had no partner. A high one followed by an ordinary unit
                // costs only itself, and that unit is decoded on the next turn.
                AppendUtf8(out, c >= 0xD800 && c < 0xE000 ? Replacement : c);
            }
            if (i < bytes.size()) {
                AppendUtf8(out, Replacement);
            }
        }

        [[gnu::cold]] std::string DecodeAs(std::string_view bytes, TextEncoding encoding)
        {
            std::string out;
            // A first guess, not a limit: a two-byte unit or a single bad byte can become three
            // bytes of UTF-8.
            out.reserve(bytes.size());
            switch (encoding) {
            case TextEncoding::utf16_le_bom:
            case TextEncoding::utf16_be_bom:
                bytes.remove_prefix(2);
                [[fallthrough]];
            case TextEncoding::utf16_le:
            case TextEncoding::utf16_be:
                DecodeUtf16(bytes, encoding == TextEncoding::utf16_be_bom || encoding == TextEncoding::utf16_be, out);
                break;
            case TextEncoding::utf8_bom:
                bytes.remove_prefix(3);
                [[fallthrough]];
            case TextEncoding::utf8:
                DecodeUtf8(bytes, out);
                break;
            }
            return out;
        }

        // The next line of `text`, taken off its front, without its LF and
        // a CR before it.
        [[gnu::cold]] std::string_view NextLine(std::string_view& text)
        {
            const std::size_t end = std::min(text.find('\n'), text.size());
            std::string_view line = text.substr(0, end);
            // Clamped because the last line may have no LF, where end + 1 would run past the text.
            // Callers loop until the text is empty, and each call on a non-empty text takes at
            // least one byte.
            text.remove_prefix(std::min(end + 1, text.size()));
            if (line.ends_with('\r')) {
                line.remove_suffix(1);
            }
            return line;
        }

        [[gnu::cold]] std::string_view Trimmed(std::string_view text)
        {
            const std::size_t first = text.find_first_not_of(" \t");
            if (first == std::string_view::npos) {
                return {};
            }
            return text.substr(first, text.find_last_not_of(" \t") - first + 1);
        }

        // Folds ASCII only, whatever the locale; the bytes of longer UTF-8 characters pass through
        // unchanged and so must match exactly.
        [[gnu::cold]] char AsciiLower(char c)
        {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
        }

        [[gnu::cold]] bool SameIgnoringCase(std::string_view a, std::string_view b)
        {
            // The sizes are compared first, since this form of std::equal is given no end for b.
            return a.size() == b.size() &&
                   std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
        }

        [[gnu::cold]] std::optional<std::string> LanguageName(std::string_view value)
        {
            std::string name;
            for (const char c : value) {
                const char lower = AsciiLower(c);
                // The size test runs before a letter is added, so 32 letters pass and a 33rd
                // rejects the whole value rather than cutting it short.
                if (lower < 'a' || lower > 'z' || name.size() == 32) {
                    return std::nullopt;
                }
                name += static_cast<char>(lower - ('a' - 'A'));
            }
            return name.empty() ? std::nullopt : std::optional{ std::move(name) };
        }

        // The value of `key` on an ini line "key = value", when the line gives that key.
        [[gnu::cold]] std::optional<std::string_view> IniValue(std::string_view line, std::string_view key)
        {
            const std::size_t equals = line.find('=');
            if (line.starts_with(';') || equals == std::string_view::npos ||
                !SameIgnoringCase(Trimmed(line.substr(0, equals)), key)) {
                return std::nullopt;
            }
            std::string_view value = Trimmed(line.substr(equals + 1));
            // At least two characters are needed, or a lone quote would count as both the opening
            // and the closing one.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                value = value.substr(1, value.size() - 2);
            }
            return value;
        }
    }

    // Start-up only in the plugin, as every reader here: optimised for size.
    [[gnu::cold]] std::size_t Utf8Length(std::string_view text) noexcept
    {
        if (text.empty()) {
            return 0;
        }
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
        const unsigned char lead = byte(0);
        if (lead < 0x80) {
            return 1;
        }
        // The second byte's range rules out overlong forms, surrogates
        // and code points past U+10FFFF.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        std::size_t length = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : low;
            high = lead == 0xED ? 0x9F : high;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : low;
            high = lead == 0xF4 ? 0x8F : high;
        }
        // Length stays 0 for a lead of 80 to C1 or F5 to FF. The size test must come before
        // byte(1), which would otherwise read past a cut-off character. E0 80 80 fails here, as
        // its second byte is below A0.
        if (length == 0 || text.size() < length || byte(1) < low || byte(1) > high) {
            return 0;
        }
        for (std::size_t i = 2; i < length; ++i) {
            if (byte(i) < 0x80 || byte(i) > 0xBF) {
                return 0;
            }
        }
        return length;
    }

    [[gnu::cold]] TextEncoding DetectEncoding(std::string_view bytes) noexcept
    {
        if (bytes.starts_with("\xFF\xFE")) {
            return TextEncoding::utf16_le_bom;
        }
        if (bytes.starts_with("\xFE\xFF")) {
            return TextEncoding::utf16_be_bom;
        }
        if (bytes.starts_with("\xEF\xBB\xBF")) {
            return TextEncoding::utf8_bom;
        }
        // Counts zero bytes at even and odd places. "$A" and a TAB in little endian are 24 00 41
        // 00 09 00: three odd zeros, no even ones, three units, so 3 * 8 >= 3 holds. Equal counts,
        // as in empty input, fall through to UTF-8.
        std::size_t zeros[2]{};
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            zeros[i % 2] += bytes[i] == '\0' ? 1 : 0;
        }
        // An eighth of the units at least: a line of Chinese still has the
        // key's ASCII, a TAB and its line end.
        const std::size_t units = bytes.size() / 2;
        if (zeros[1] > zeros[0] && zeros[1] * 8 >= units) {
            return TextEncoding::utf16_le;
        }
        if (zeros[0] > zeros[1] && zeros[0] * 8 >= units) {
            return TextEncoding::utf16_be;
        }
        return TextEncoding::utf8;
    }

    [[gnu::cold]] std::string_view EncodingName(TextEncoding encoding) noexcept
    {
        // Indexed by the enum's value, so the order must follow TextEncoding.
        constexpr std::string_view Names[] = { "UTF-16 LE with its byte-order mark", "UTF-16 LE without a byte-order mark",
                                               "UTF-16 BE", "UTF-16 BE", "UTF-8", "UTF-8" };
        return Names[static_cast<std::size_t>(encoding)];
    }

    [[gnu::cold]] std::string DecodeText(std::string_view bytes)
    {
        return DecodeAs(bytes, DetectEncoding(bytes));
    }

    [[gnu::cold]] TranslationFile ReadTranslationFile(std::string_view bytes)
    {
        TranslationFile file;
        // Detected here rather than through DecodeText, because the result has to record the
        // encoding.
        file.encoding = DetectEncoding(bytes);
        const std::string text = DecodeAs(bytes, file.encoding);
        std::string_view rest{ text };
        while (!rest.empty() && file.entries.size() < MostTranslationEntries) {
            const std::string_view line = NextLine(rest);
            // With two TABs, "$A<TAB>B<TAB>C" gives the key "$A<TAB>B" and the wording "C".
            const std::size_t tab = line.rfind('\t');
            if (line.starts_with('$') && tab != std::string_view::npos) {
                file.entries.push_back({ std::string{ line.substr(0, tab) }, std::string{ line.substr(tab + 1) } });
            }
        }
        return file;
    }

    [[gnu::cold]] PluginState StateInLoadOrder(std::string_view pluginsTxt, std::string_view plugin)
    {
        const std::string text = DecodeText(pluginsTxt);
        std::string_view rest{ text };
        PluginState state = PluginState::absent;
        while (!rest.empty()) {
            const std::string_view line = NextLine(rest);
            const bool enabled = line.starts_with('*');
            // The name is compared untrimmed, so spaces around it on the line prevent a match.
            if (line.starts_with('#') || !SameIgnoringCase(line.substr(enabled ? 1 : 0), plugin)) {
                continue;
            }
            if (enabled) {
                return PluginState::enabled;
            }
            // The search goes on, since a later line may still enable the plugin.
            state = PluginState::disabled;
        }
        return state;
    }

    [[gnu::cold]] std::optional<std::string> IniLanguage(std::string_view iniBytes)
    {
        const std::string text = DecodeText(iniBytes);
        std::string_view rest{ text };
        bool general = false;
        while (!rest.empty()) {
            const std::string_view line = Trimmed(NextLine(rest));
            if (line.starts_with('[')) {
                const std::size_t close = line.find(']');
                // Every section line sets this anew, so another section, or a header without "]",
                // ends [General]. The bracket is at 0, so close is at least 1 and close - 1 cannot
                // wrap.
                general = close != std::string_view::npos && SameIgnoringCase(Trimmed(line.substr(1, close - 1)), "General");
            } else if (const auto value = general ? IniValue(line, "sLanguage") : std::nullopt) {
                // The first line with the key settles the result, even when its value is refused;
                // later lines are not tried.
                return LanguageName(*value);
            }
        }
        return std::nullopt;
    }

    [[gnu::cold]] std::string GameLanguage(std::optional<std::string_view> skyrimIni, std::optional<std::string_view> skyrimCustomIni)
    {
        // The file that wins is asked first. One that is absent or yields no usable name passes
        // the question on to the other.
        for (const auto& ini : { skyrimCustomIni, skyrimIni }) {
            if (auto name = ini ? IniLanguage(*ini) : std::nullopt) {
                return std::move(*name);
            }
        }
        return "ENGLISH";
    }
}
