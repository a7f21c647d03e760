// ModOrganizer.ini as Qt's settings class writes it, read as the checker
// reads it (ReadIni, then QtValue). Four values are written by a model of
// Qt's writer, each as a byte array or as text, and must come back as they
// were: a byte array's bytes, a text's UTF-8. The rest of the input follows
// them as more lines of any bytes, which must not change them. Reading the
// whole file must take heap in proportion to its size.
//
// Input: a byte of flags (bit i: value i is text, not a byte array; bit 4:
// CR LF line ends), the four values (a length byte, then the bytes; a text
// is UTF-16 LE), then the other lines.

#include <array>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "installation/ModOrganizer.h"
#include "installation/QtSettings.h"

namespace
{
    bool is_hex_digit(char16_t unit)
    {
        return (unit >= '0' && unit <= '9') || (unit >= 'a' && unit <= 'f') || (unit >= 'A' && unit <= 'F');
    }

    // "\x" and the unit in lower-case hex, without leading zeros.
    std::string hex_escape(char16_t unit)
    {
        constexpr std::string_view Digits = "0123456789abcdef";
        std::string digits;
        do {
            digits.insert(digits.begin(), Digits[unit % 16]);
            unit = static_cast<char16_t>(unit / 16);
        } while (unit != 0);
        return "\\x" + digits;
    }

    std::string_view letter_escape(char16_t unit)
    {
        switch (unit) {
        case '\a': return "\\a";
        case '\b': return "\\b";
        case '\f': return "\\f";
        case '\n': return "\\n";
        case '\r': return "\\r";
        case '\t': return "\\t";
        case '\v': return "\\v";
        case '"': return "\\\"";
        case '\\': return "\\\\";
        default: return {};
        }
    }

    // Qt 5's ini writer (QSettings without a text codec, as Mod Organizer 2
    // uses it): every unit outside printable ASCII escaped, and a hex digit
    // after a "\x" or "\0" escape too, since the reader takes every hex
    // digit that follows into the escape. Quoted when it holds a separator
    // or starts or ends with a space.
    std::string qt_written(std::u16string_view units)
    {
        std::string out;
        bool quoted = false;
        bool escape_digit = false;
        for (const char16_t unit : units) {
            quoted = quoted || unit == ';' || unit == ',' || unit == '=';
            if (escape_digit && is_hex_digit(unit)) {
                out += hex_escape(unit);
                continue;
            }
            escape_digit = unit == 0 || (unit <= 0x1F && letter_escape(unit).empty()) || unit >= 0x7F;
            if (unit == 0) {
                out += "\\0";
            } else if (const auto letter = letter_escape(unit); !letter.empty()) {
                out += letter;
            } else if (escape_digit) {
                out += hex_escape(unit);
            } else {
                out += static_cast<char>(unit);
            }
        }
        if (quoted || (!out.empty() && (out.front() == ' ' || out.back() == ' '))) {
            out.insert(out.begin(), '"');
            out += '"';
        }
        return out;
    }

    // A byte array as Qt writes it: its bytes as Latin-1 in "@ByteArray(...)".
    std::string qt_byte_array(std::string_view bytes)
    {
        std::u16string units = u"@ByteArray(";
        for (const char c : bytes) {
            units += static_cast<char16_t>(static_cast<unsigned char>(c));
        }
        return qt_written(units + u")");
    }

    // A text as Qt writes it; one that starts with "@" gets another before it.
    std::string qt_text(std::u16string_view units)
    {
        std::u16string value{ units };
        if (value.starts_with(u'@')) {
            value.insert(value.begin(), u'@');
        }
        return qt_written(value);
    }

    void append_utf8(std::string& out, char32_t c)
    {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += { static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F)) };
        } else if (c < 0x10000) {
            out += { static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
                     static_cast<char>(0x80 | (c & 0x3F)) };
        } else {
            out += { static_cast<char>(0xF0 | c >> 18), static_cast<char>(0x80 | (c >> 12 & 0x3F)),
                     static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F)) };
        }
    }

    // The UTF-8 that a text's units stand for: a pair its character, a half
    // alone the three-byte form of its code point (the checker's names keep
    // Windows' lone halves so).
    std::string utf8_of(std::u16string_view units)
    {
        std::string out;
        for (std::size_t i = 0; i < units.size(); ++i) {
            const char32_t unit = units[i];
            const bool pair = unit >= 0xD800 && unit < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
                              units[i + 1] < 0xE000;
            append_utf8(out, pair ? 0x10000 + ((unit - 0xD800) << 10) + (units[++i] - 0xDC00) : unit);
        }
        return out;
    }

    // A text's units, two bytes each; no NUL, which no folder or profile name holds.
    std::u16string units_of(std::string_view bytes)
    {
        std::u16string units;
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            const auto unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                    static_cast<unsigned char>(bytes[i + 1]) << 8);
            if (unit != 0) {
                units += unit;
            }
        }
        return units;
    }

    struct Written
    {
        const char* section;
        const char* key;
        std::string line;      // "key=value" as Qt writes it
        std::string expected;  // what the checker must read
    };

    Written written_value(const char* section, const char* key, std::string_view bytes, bool text)
    {
        if (text) {
            const std::u16string units = units_of(bytes);
            return { section, key, std::string{ key } + "=" + qt_text(units), utf8_of(units) };
        }
        return { section, key, std::string{ key } + "=" + qt_byte_array(bytes), std::string{ bytes } };
    }

    // The writer as the notes give its output.
    void expect_model_as_qt_writes()
    {
        fuzz::expect(qt_byte_array("C:\\Games\\Skyrim Special Edition") == "@ByteArray(C:\\\\Games\\\\Skyrim Special Edition)",
                     "the model doubles backslashes");
        fuzz::expect(qt_byte_array("\xC3\xA9" "fa") == "@ByteArray(\\xc3\\xa9\\x66\\x61)",
                     "the model escapes the hex digits after an escape");
        fuzz::expect(qt_text(u"Survival, hard") == "\"Survival, hard\"", "the model quotes a separator");
        fuzz::expect(qt_text(u"@home") == "@@home", "the model doubles a leading at sign");
    }

    // ReadIni's maps hold a node and a key of their own for each line, and
    // each section's name once; QtValue, a UTF-16 copy and a UTF-8 one of
    // each value. Text that asks for more than this is a finding: its heap
    // grows faster than its size.
    constexpr std::size_t HeapPerByte = 64;
    constexpr std::size_t HeapAtLeast = 16 * 1024;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    expect_model_as_qt_writes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::ByteSource input{ data, size };
    const auto flags = input.take<std::uint8_t>();
    const std::string_view end = (flags & 0x10) != 0 ? "\r\n" : "\n";
    std::array<Written, 4> values{
        written_value("General", "gamePath", input.take_text(255), (flags & 1) != 0),
        written_value("General", "selected_profile", input.take_text(255), (flags & 2) != 0),
        written_value("Settings", "base_directory", input.take_text(255), (flags & 4) != 0),
        written_value("Settings", "mod_directory", input.take_text(255), (flags & 8) != 0),
    };
    const auto rest = input.rest();
    std::string file;
    std::string_view header;
    for (const Written& value : values) {
        if (header != value.section) {
            header = value.section;
            file.append("[").append(header).append("]").append(end);
        }
        file.append(value.line).append(end);
    }
    file.append(reinterpret_cast<const char*>(rest.data()), rest.size());

    const auto heap = fuzz::peak_heap_bytes([&] {
        const auto ini = Checker::details::ReadIni(file);
        for (const Written& value : values) {
            const std::string* found = Checker::details::IniValue(ini, value.section, value.key);
            fuzz::expect(found != nullptr, "each value written is read", value.line);
            fuzz::expect(Checker::details::QtValue(*found) == value.expected,
                         "a value reads back as it was before Qt wrote it", value.line);
        }
        for (const auto& [section, keys] : ini) {
            for (const auto& [key, written] : keys) {
                (void)Checker::details::Utf8Read(Checker::details::QtValue(written));
            }
        }
    });
    fuzz::expect(!heap || *heap <= HeapAtLeast + HeapPerByte * file.size(), "heap in proportion to the file's size",
                 std::to_string(heap.value_or(0)) + " bytes for " + std::to_string(file.size()));
    return 0;
}
