/*
 * Writes JSON text piece by piece into strings. JsonString quotes and escapes text, and member
 * names go through it too; values given to raw and JsonArray are joined exactly as they come, so
 * they must already be valid JSON. Bytes that are not UTF-8 are replaced rather than refused, so a
 * string can always be written.
 */
#include "Json.h"

#include <cstdio>

namespace Checker
{
    namespace
    {
        // The length of the well-formed UTF-8 sequence at the start of
        // `text`, or 0: JSON text is UTF-8, and a file name on Linux is any
        // bytes (a Latin-1 "caf\xE9" among them).
        std::size_t Utf8SequenceLength(std::string_view text)
        {
            // Reads byte 0 without a test, so `text` must not be empty. Bytes are compared as
            // unsigned, since char may be signed.
            const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
            const unsigned char first = byte(0);
            std::size_t length = 0;
            unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
            if (first >= 0xC2 && first <= 0xDF) {
                length = 2;
            } else if (first >= 0xE0 && first <= 0xEF) {
                length = 3;
                low = first == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
                high = first == 0xED ? 0x9F : 0xBF;  // no surrogates
            } else if (first >= 0xF0 && first <= 0xF4) {
                length = 4;
                low = first == 0xF0 ? 0x90 : 0x80;
                high = first == 0xF4 ? 0x8F : 0xBF;  // nothing beyond U+10FFFF
            }
            // The size is tested before byte(1) is read, so a sequence cut off by the end of the
            // text gives 0 without reading past it. Only the second byte has a range that depends
            // on the first.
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
    }

    std::string JsonString(std::string_view text)
    {
        std::string out = "\"";
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (static_cast<unsigned char>(c) >= 0x80) {
                // A byte that is no part of a UTF-8 character becomes U+FFFD.
                const std::size_t length = Utf8SequenceLength(text.substr(i));
                out += length == 0 ? std::string_view{ "\\ufffd" } : text.substr(i, length);
                i += length == 0 ? 0 : length - 1;
                continue;
            }
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                    out += escaped;
                } else {
                    out += c;
                }
            }
        }
        return out + "\"";
    }

    JsonObject& JsonObject::raw(std::string_view name, std::string value)
    {
        // Names are not compared, so adding one twice writes it twice.
        _members.emplace_back(std::string{ name }, std::move(value));
        return *this;
    }

    std::string JsonObject::text() const
    {
        std::string out = "{";
        for (std::size_t i = 0; i < _members.size(); ++i) {
            out += (i ? ", " : "") + JsonString(_members[i].first) + ": " + _members[i].second;
        }
        return out + "}";
    }

    std::string JsonArray(const std::vector<std::string>& values)
    {
        std::string out = "[";
        for (std::size_t i = 0; i < values.size(); ++i) {
            out += (i ? ", " : "") + values[i];
        }
        return out + "]";
    }
}
