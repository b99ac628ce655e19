#include "core/settings/FieldRules.h"
#include "core/util/Text.h"

#include <climits>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "core/check/TestRequest.h"
#include "core/settings/CheckPage.h"
#include "core/settings/ComboRules.h"
#include "core/settings/HttpsTarget.h"

namespace zandel {
namespace {

struct IntCase {
    const char* text;
    std::optional<int> value;
};

class DialogIntTest : public testing::TestWithParam<IntCase> {};

TEST_P(DialogIntTest, ReadsOnlyABlankFramedDecimalNumber) {
    EXPECT_EQ(ParseDialogInt(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DialogIntTest,
    testing::Values(IntCase{"45", 45}, IntCase{" 45 ", 45}, IntCase{"\t-3\t", -3}, IntCase{"+7", 7}, IntCase{"007", 7},
                    IntCase{"", std::nullopt}, IntCase{"   ", std::nullopt}, IntCase{"abc", std::nullopt},
                    IntCase{"4 5", std::nullopt}, IntCase{"45x", std::nullopt}, IntCase{"- 5", std::nullopt},
                    IntCase{"+", std::nullopt}, IntCase{"\n45", std::nullopt}, IntCase{"45\r", std::nullopt},
                    IntCase{"4.5", std::nullopt}, IntCase{"99999999999", INT_MAX}, IntCase{"-99999999999", INT_MIN}));

TEST(FieldRulesTest, IntFieldAnswersWithTheFrameworkTexts) {
    int value = 17;
    EXPECT_EQ(CheckIntField("61", 5, 60, value).message, "5 から 60 までの整数を入力してください。");
    EXPECT_EQ(CheckIntField("4", 5, 60, value).message, "5 から 60 までの整数を入力してください。");
    // A number far beyond an int is out of range, not "no integer".
    EXPECT_EQ(CheckIntField("99999999999", 5, 60, value).message, "5 から 60 までの整数を入力してください。");
    EXPECT_EQ(CheckIntField("abc", 5, 60, value).message, "整数を入力してください。");
    EXPECT_EQ(CheckIntField("", 5, 60, value).message, "整数を入力してください。");
    EXPECT_EQ(value, 17) << "a refused text must leave the field as it was";

    const FieldCheck taken = CheckIntField(" 60 ", 5, 60, value);
    EXPECT_TRUE(taken.ok);
    EXPECT_TRUE(taken.message.empty());
    EXPECT_EQ(value, 60);
}

TEST(FieldRulesTest, TextLimitCountsBytesOfTheStoredText) {
    EXPECT_TRUE(CheckTextField(std::string(256, 'a'), 256).ok);
    const FieldCheck tooLong = CheckTextField(std::string(257, 'a'), 256);
    EXPECT_FALSE(tooLong.ok);
    EXPECT_EQ(tooLong.message, "256 文字以内で入力してください。");

    std::string japanese;
    for (int i = 0; i < 86; ++i) {
        japanese += "あ"; // three bytes each: 86 characters are 258 bytes
    }
    EXPECT_FALSE(CheckTextField(japanese, 256).ok);
    EXPECT_TRUE(CheckTextField(japanese.substr(0, 255), 256).ok);
}

// The HTTPS target box: what the page stores, what it refuses, and where a check then tunnels to.
TEST(FieldRulesTest, HttpsTargetIsAHostAndAPortOrEmpty) {
    struct Case {
        const char* typed;
        const char* stored;    // nullptr: refused with the target message
        const char* authority; // the tunnel's "host:port" for this setting, the access URL's host "judge.test"
    };
    const Case cases[] = {
        {"127.0.0.1:8443", "127.0.0.1:8443", "127.0.0.1:8443"},
        {" \tsecure.example:443 ", "secure.example:443", "secure.example:443"},
        {"[::1]:4433", "[::1]:4433", "[::1]:4433"},
        {"[::FFFF:127.0.0.1]:443", "[::FFFF:127.0.0.1]:443", "[::FFFF:127.0.0.1]:443"},
        {"", "", "judge.test:443"},
        {"   ", "", "judge.test:443"},
        {"host.example", nullptr, nullptr},
        {"host.example:", nullptr, nullptr},
        {":443", nullptr, nullptr},
        {"host.example:0", nullptr, nullptr},
        {"host.example:65536", nullptr, nullptr},
        {"host.example:+443", nullptr, nullptr},
        {"host.example:443x", nullptr, nullptr},
        {"::1:443", nullptr, nullptr},
        {"[::1:443", nullptr, nullptr},
        {"[host]:443", nullptr, nullptr},
        {"[:]:443", nullptr, nullptr},
        {"[::1%lo]:443", nullptr, nullptr},
        {"::3", nullptr, nullptr},
        {"host.example:443:443", nullptr, nullptr},
        {"a b:443", nullptr, nullptr},
        {"user@host:443", nullptr, nullptr},
        {"host/x:443", nullptr, nullptr},
        {"host\r\nX-Evil: 1:443", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        std::string value = "kept";
        const FieldCheck check = CheckHttpsTargetField(c.typed, value);
        if (c.stored == nullptr) {
            EXPECT_FALSE(check.ok) << c.typed;
            EXPECT_EQ(check.message, kHttpsTargetMessage) << c.typed;
            EXPECT_EQ(value, "kept") << c.typed;
            EXPECT_FALSE(EffectiveHttpsTarget(c.typed, "judge.test").has_value()) << c.typed;
            continue;
        }
        EXPECT_TRUE(check.ok) << c.typed;
        EXPECT_EQ(value, c.stored) << c.typed;
        const std::optional<HttpsTargetAddress> target = EffectiveHttpsTarget(c.typed, "judge.test");
        ASSERT_TRUE(target.has_value()) << c.typed;
        EXPECT_EQ(target->Authority(), c.authority) << c.typed;
    }
    EXPECT_FALSE(EffectiveHttpsTarget("", "").has_value()) << "no access URL host, no target";
    EXPECT_EQ(EffectiveHttpsTarget("", "::1")->Authority(), "[::1]:443");
    // No target set: the access URL's host alone, whatever comes around it.
    const std::pair<const char*, const char*> urls[] = {
        {"http://judge.test:8080/cgi-bin/envchk.cgi", "judge.test:443"},
        {"judge.test/index.html", "judge.test:443"},
        {"http://[::1]:8080/", "[::1]:443"},
        {"http://user:secret@judge.test:8080/", "judge.test:443"},
        {"http://judge.test?from=a@b", "judge.test:443"},
    };
    for (const auto& [url, authority] : urls) {
        const std::optional<HttpsTargetAddress> target = EffectiveHttpsTarget("", AccessUrlHost(url));
        ASSERT_TRUE(target.has_value()) << url;
        EXPECT_EQ(target->Authority(), authority) << url;
    }
}

TEST(FieldRulesTest, SpinStaysWithinItsRange) {
    EXPECT_EQ(SpinStep("59", 30, +1, 5, 60), 60);
    EXPECT_EQ(SpinStep("60", 30, +1, 5, 60), 60);
    EXPECT_EQ(SpinStep("5", 30, -1, 5, 60), 5);
    EXPECT_EQ(SpinStep("6", 30, -1, 5, 60), 5);
    // A text the spin cannot read steps from where the spin stood; an out-of-range one is pulled back in.
    EXPECT_EQ(SpinStep("abc", 30, +1, 5, 60), 31);
    EXPECT_EQ(SpinStep("120", 30, -1, 5, 60), 60);
    EXPECT_EQ(SpinStep("-4", 30, +1, 5, 60), 5);
}

TEST(FieldRulesTest, TimeOutOutsideTheSpinRangeOpensAsThirty) {
    for (int stored : {0, 4, 61, 120, -1}) {
        EXPECT_EQ(TimeOutAtOpen(stored), 30) << stored;
    }
    for (int stored : {5, 45, 60}) {
        EXPECT_EQ(TimeOutAtOpen(stored), stored);
    }
}

TEST(FieldRulesTest, CuttingNeverSplitsACharacter) {
    EXPECT_EQ(CutAtCharBoundary("abcdef", 4), "abcd");
    EXPECT_EQ(CutAtCharBoundary("ab", 4), "ab");
    // "aあい" is 1 + 3 + 3 bytes in UTF-8: five bytes end inside "い".
    EXPECT_EQ(CutAtCharBoundary("aあい", 5), "aあ");
    EXPECT_EQ(CutAtCharBoundary("aあい", 4), "aあ");
    // Shift-JIS "aあい" is 61 82 A0 82 A2.
    EXPECT_EQ(CutAtCharBoundary("a\x82\xA0\x82\xA2", 4), "a\x82\xA0");
    EXPECT_EQ(CutAtCharBoundary("a\x82\xA0\x82\xA2", 5), "a\x82\xA0\x82\xA2");
    // Half-width katakana is a single byte in Shift-JIS.
    EXPECT_EQ(CutAtCharBoundary("\xB1\xB2\xB3", 2), "\xB1\xB2");
}

struct ComboCase {
    std::vector<std::string> entries;
    const char* text;
    int shown;  // first entry beginning with the text
    int stored; // searching from the second entry, then the first
};

class ComboRulesTest : public testing::TestWithParam<ComboCase> {};

TEST_P(ComboRulesTest, PicksTheEntryThatBeginsWithTheText) {
    EXPECT_EQ(FindShownEntry(GetParam().entries, GetParam().text), GetParam().shown);
    EXPECT_EQ(FindStoredEntry(GetParam().entries, GetParam().text), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ComboRulesTest,
    testing::Values(
        ComboCase{{"1.0", "1.1"}, "1", 0, 1}, ComboCase{{"1.0", "1.1"}, "1.1", 1, 1},
        ComboCase{{"1.0", "1.1"}, "2.0", -1, -1}, ComboCase{{"1.0", "1.1"}, "", -1, -1}, ComboCase{{}, "x", -1, -1},
        // The stored value's own entry comes third, behind a longer one in other letter case.
        ComboCase{
            {"http://b.invalid/", "HTTP://A.invalid/cgi/more", "http://a.invalid/cgi"}, "http://a.invalid/cgi", 1, 1},
        ComboCase{{"ab", "zz"}, "AB", 0, 0}, ComboCase{{"ab", "abc", "ab"}, "ab", 0, 1},
        ComboCase{{"only"}, "on", 0, 0}));

} // namespace
} // namespace zandel
