// The demo's reading of a translation file: UTF-16 LE with its byte order
// mark, "$KEY<TAB>text" lines, "{}" standing for the argument.

#include <string>

#include "Translations.h"
#include "support/CaseNames.h"
#include "support/TestSupport.h"

namespace
{
    // UTF-16 LE bytes of ASCII text and of the one other character used.
    std::string Utf16(std::u16string_view text)
    {
        std::string bytes = "\xFF\xFE";
        for (char16_t unit : text) {
            // Low byte first: '$' (0x0024) is written as 24 00.
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
        return bytes;
    }

    struct ResolveCase
    {
        const char* notification;
        // Empty where no translation applies: an unknown key, or a text without a leading "$".
        std::optional<std::string> sentence;
    };

    // test::CaseName builds the case names from this output, so the notifications must still
    // differ once their punctuation has become underscores.
    void PrintTo(const ResolveCase& c, std::ostream* out) { *out << c.notification; }

    class Resolve : public ::testing::TestWithParam<ResolveCase>
    {};

    TEST_P(Resolve, PutsTheArgumentWhereTheTranslationHasBraces)
    {
        // Among the lines are one without "$", a second $BRWK_Msg00 that must lose to the first, a
        // key with a tab inside it and a last line with no line ending.
        const auto translations = standin::Translations::Parse(
            Utf16(u"$BRWK_Msg00\t{} will not let you part with this.\r\n"
                  u"$BRWK_Msg01\tThis belongs to \u201C{}\u201D.\r\n"
                  u"not a key\tignored\r\n"
                  u"$BRWK_Msg00\tThe first line with a key wins.\r\n"
                  u"$BRWK_Msg04\tthe key ends\tat the last tab {}\r\n"
                  u"$BRWK_Msg02\tNo argument here."));
        EXPECT_EQ(translations.resolve(GetParam().notification), GetParam().sentence);
    }

    // The sentence for $BRWK_Msg01 is split after \x9C because a hex escape takes in every hex
    // digit that follows, and "DA05" would become part of it.
    INSTANTIATE_TEST_SUITE_P(Notifications, Resolve, ::testing::Values(
        ResolveCase{ "$BRWK_Msg00{Main Quest}", "Main Quest will not let you part with this." },
        ResolveCase{ "$BRWK_Msg01{DA05Store [0002C9A1]}", "This belongs to \xE2\x80\x9C" "DA05Store [0002C9A1]\xE2\x80\x9D." },
        ResolveCase{ "$BRWK_Msg02", "No argument here." },
        ResolveCase{ "$BRWK_Msg04\tthe key ends{x}", "at the last tab x" },
        ResolveCase{ "$BRWK_Msg03{Main Quest}", std::nullopt },
        ResolveCase{ "You cannot drop quest items.", std::nullopt }),
        test::CaseName{});

    TEST(Translations, WithoutAByteOrderMarkHoldsNothing)
    {
        // substr(2) cuts off the FF FE that Utf16 wrote, so Parse returns before it reads a line.
        EXPECT_TRUE(standin::Translations::Parse(Utf16(u"$BRWK_Msg00\t{}").substr(2)).empty());
    }
}
