// The report's JSON writing, and the strict reader the tests check it with.

#include <string>

#include <gtest/gtest.h>

#include "system/Json.h"
#include "StrictJson.h"

namespace
{
    using namespace Checker;

    struct JsonCase
    {
        const char* text;
        const char* json;
    };

    // Text as it comes from file names and files: what is not UTF-8
    // becomes U+FFFD, so that the report stays valid JSON.
    TEST(Json, WritesEveryTextAsValidJson)
    {
        const JsonCase cases[] = {
            { "caf\xE9", R"("caf\ufffd")" },               // Latin-1
            { "caf\xC3\xA9", "\"caf\xC3\xA9\"" },       // UTF-8 as it is
            { "\xC0\xAF", R"("\ufffd\ufffd")" },          // an overlong "/"
            { "\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")" },  // a surrogate
            { "\xF4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")" },  // beyond U+10FFFF
            { "\xE2\x82", R"("\ufffd\ufffd")" },           // cut short
            { "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\"" },
            { "tab\t\x01\"\\", R"("tab\t\u0001\"\\")" },
            // Characters of two, three and four bytes, each with what follows it.
            { "d\xC3\xBC r \xE6\x97\xA5\xE6\x9C\xAC\xF0\x9F\x98\x80!", "\"d\xC3\xBC r \xE6\x97\xA5\xE6\x9C\xAC\xF0\x9F\x98\x80!\"" },
        };
        for (const JsonCase& c : cases) {
            const std::string json = JsonString(c.text);
            EXPECT_EQ(json, c.json) << c.text;
            EXPECT_EQ(checktest::JsonFault(json), "") << json;
        }
    }

    TEST(StrictJson, RefusesWhatIsNotJson)
    {
        for (const char* text : { "{\"a\": 1,}", "\"caf\xE9\"", "\"a\tb\"", "[1] 2", "\"\\x\"", "01" }) {
            EXPECT_NE(checktest::JsonFault(text), "") << text;
        }
        EXPECT_EQ(checktest::JsonFault(R"({"a": [true, false, null, -1.5e3, "\u00e9"]})"), "");
    }
}
