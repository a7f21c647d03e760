/*
 * JsonObject collects pairs of a name and a finished JSON value, and text() writes them in the
 * order they were added. Each add overload turns its value into JSON and hands it to raw, which
 * returns the object so that calls can be chained.
 */
#pragma once
// Just enough JSON writing for the report: objects and arrays whose
// members are already written values.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Checker
{
    [[nodiscard]] std::string JsonString(std::string_view text);

    class JsonObject
    {
    public:
        JsonObject& add(std::string_view name, std::string_view text) { return raw(name, JsonString(text)); }
        // Needed beside the string_view overload: a const char* converts to bool more readily than
        // to string_view, so a literal would otherwise be written as true.
        JsonObject& add(std::string_view name, const char* text) { return raw(name, JsonString(text)); }
        JsonObject& add(std::string_view name, bool value) { return raw(name, value ? "true" : "false"); }
        JsonObject& add(std::string_view name, std::uint64_t value) { return raw(name, std::to_string(value)); }
        JsonObject& add(std::string_view name, std::int64_t value) { return raw(name, std::to_string(value)); }
        // Takes the object's text as it is now; members added to it later do not appear.
        JsonObject& add(std::string_view name, const JsonObject& value) { return raw(name, value.text()); }
        JsonObject& raw(std::string_view name, std::string value);

        [[nodiscard]] bool empty() const noexcept { return _members.empty(); }
        [[nodiscard]] const std::vector<std::pair<std::string, std::string>>& members() const noexcept { return _members; }
        [[nodiscard]] std::string text() const;

    private:
        std::vector<std::pair<std::string, std::string>> _members;
    };

    [[nodiscard]] std::string JsonArray(const std::vector<std::string>& values);
}
