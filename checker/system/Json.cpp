/*
 * Builds JSON as plain strings, with no tree behind it. JsonString is the step that escapes;
 * objects and arrays join values that were already written, so raw text must pass through it
 * first.
 */
#include "system/Json.h"

#include <cstdio>

#include "PlayerFiles.h"

namespace Checker
{
    std::string JsonString(std::string_view text)
    {
        std::string out = "\"";
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            // The cast matters where char is signed: such bytes would be negative and fail the
            // comparison.
            if (static_cast<unsigned char>(c) >= 0x80) {
                // A byte that is no part of a UTF-8 character becomes U+FFFD.
                const std::size_t length = PlayerFiles::Utf8Length(text.substr(i));
                out += length == 0 ? std::string_view{ "\\ufffd" } : text.substr(i, length);
                // The loop's own ++i steps over the last byte: a character of 2 bytes adds 1 here.
                // With length 0 nothing is added, so one bad byte is replaced and reading goes on
                // at the next.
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
        // Names are not compared, so one added twice is written twice.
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
