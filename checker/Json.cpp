#include "Json.h"

#include <cstdio>

namespace Checker
{
    std::string JsonString(std::string_view text)
    {
        std::string out = "\"";
        for (const char c : text) {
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
                    out += c;  // UTF-8 passes through as it is
                }
            }
        }
        return out + "\"";
    }

    JsonObject& JsonObject::raw(std::string_view name, std::string value)
    {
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
