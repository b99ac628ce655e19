// The sites the user names: how "URL[=KEYWORD]" is read, and how a site's answer is classed.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/check/SiteAnswer.h"
#include "core/check/SiteCheck.h"

namespace zandel {
namespace {

struct ParseRow {
    const char* text;
    const char* given; // nullptr: refused
    const char* keyword;
    const char* host;
    int port;
    const char* path;
    const char* error; // what the refusal says (nullptr when taken)
};

class SiteParseTest : public ::testing::TestWithParam<ParseRow> {};

TEST_P(SiteParseTest, ReadsTheSiteOrSaysWhyNot) {
    const ParseRow& row = GetParam();
    std::string error;
    const std::optional<SiteTarget> site = ParseSite(row.text, error);
    if (row.given == nullptr) {
        ASSERT_FALSE(site) << row.text;
        EXPECT_NE(error.find(row.error), std::string::npos) << error;
        // A refused login is never repeated, in any part.
        EXPECT_EQ(error.find("secret"), std::string::npos) << error;
        return;
    }
    ASSERT_TRUE(site) << error;
    EXPECT_EQ(site->given, row.given);
    EXPECT_EQ(site->keyword, row.keyword);
    EXPECT_EQ(site->host, row.host);
    EXPECT_EQ(site->port, row.port);
    EXPECT_EQ(site->path, row.path);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, SiteParseTest,
    ::testing::Values(
        ParseRow{"https://example.com/", "https://example.com/", "", "example.com", 443, "/", nullptr},
        ParseRow{"http://example.com", "http://example.com", "", "example.com", 80, "/", nullptr},
        ParseRow{"HTTPS://Example.com:8443", "HTTPS://Example.com:8443", "", "Example.com", 8443, "/", nullptr},
        ParseRow{"http://example.com=Welcome", "http://example.com", "Welcome", "example.com", 80, "/", nullptr},
        ParseRow{"http://example.com/a=b=c", "http://example.com/a", "b=c", "example.com", 80, "/a", nullptr},
        ParseRow{"https://example.com/s?q=1", "https://example.com/s?q=1", "", "example.com", 443, "/s?q=1", nullptr},
        ParseRow{"https://example.com/s?q=1=Hi you", "https://example.com/s?q=1", "Hi you", "example.com", 443, "/s?q=1", nullptr},
        ParseRow{"https://example.com/?a=1&b=2=Kw", "https://example.com/?a=1&b=2", "Kw", "example.com", 443, "/?a=1&b=2", nullptr},
        ParseRow{"http://example.com?x=1", "http://example.com?x=1", "", "example.com", 80, "/?x=1", nullptr},
        ParseRow{"http://[::1]:19100/x#top", "http://[::1]:19100/x#top", "", "[::1]", 19100, "/x", nullptr},
        ParseRow{"http://example.com/=ようこそ", "http://example.com/", "ようこそ", "example.com", 80, "/", nullptr},
        ParseRow{"ftp://example.com/", nullptr, "", "", 0, "", "not an http:// or https:// URL"},
        ParseRow{"example.com", nullptr, "", "", 0, "", "not an http:// or https:// URL"},
        ParseRow{"http://user:secret@example.com/", nullptr, "", "", 0, "", "http://***@example.com/: a site with a login is refused"},
        ParseRow{"http://user:se=secret@example.com/", nullptr, "", "", 0, "", "a site with a login is refused"},
        ParseRow{"https://secret@example.com", nullptr, "", "", 0, "", "a site with a login is refused"},
        ParseRow{"http://example.com/=two\nlines", nullptr, "", "", 0, "", "http://example.com/: the keyword must be one line"},
        ParseRow{"http://example.com/=cr\r", nullptr, "", "", 0, "", "the keyword must be one line"},
        ParseRow{"http://exa mple.com/", nullptr, "", "", 0, "", "a blank or a control character"},
        ParseRow{"http://example.com:0/", nullptr, "", "", 0, "", "the port must be a number"},
        ParseRow{"http://example.com:99999/", nullptr, "", "", 0, "", "the port must be a number"},
        ParseRow{"http://example.com:/", nullptr, "", "", 0, "", "the port must be a number"},
        ParseRow{"http:///path", nullptr, "", "", 0, "", "no host"},
        ParseRow{"http://ex%61mple.com/", nullptr, "", "", 0, "", "no host"},
        ParseRow{"http://[::1/", nullptr, "", "", 0, "", "no host"}));
// clang-format on

TEST(SiteParseTest, AtMostTenSitesEachOnceAndEveryOneLeftOutIsTold) {
    std::vector<std::string> texts{"http://example.com/", "ftp://x/", "http://example.com/=other keyword"};
    for (int i = 0; i < 10; ++i) {
        texts.push_back("http://example.com/" + std::to_string(i));
    }
    std::vector<std::string> told;
    const std::vector<SiteTarget> sites =
        ParseSites(texts, [&told](const SiteLeftOut& leftOut) { told.push_back(leftOut.Console()); });
    ASSERT_EQ(sites.size(), 10U);
    EXPECT_EQ(sites.front().given, "http://example.com/");
    EXPECT_EQ(sites.back().given, "http://example.com/8");
    EXPECT_EQ(told, (std::vector<std::string>{"ftp://x/: not an http:// or https:// URL",
                                              "http://example.com/: given twice, checked once",
                                              "http://example.com/9: at most 10 sites are checked"}));
}

// The settings page's entries as [Sites] keeps them: what the console would check comes back as the page showed it;
// anything it would leave out is told once and dropped, and never with its password.
TEST(SitePageTest, KeepsWhatTheConsoleWouldCheckAndTellsTheRest) {
    struct Row {
        SiteEntry entry;
        const char* kept; // nullptr: left out
        const char* told; // what the message says, nullptr: nothing
    };
    // clang-format off
    const Row rows[] = {
        {{"http://127.0.0.1:19100/shop", "Welcome"}, "http://127.0.0.1:19100/shop=Welcome", nullptr},
        {{"https://[::1]/s?q=1", "Hi you"}, "https://[::1]/s?q=1=Hi you", nullptr},
        {{"https://[::1]/s?q=2", ""}, "https://[::1]/s?q=2", nullptr},
        {{"http://127.0.0.1/a=b", ""}, nullptr, "http://127.0.0.1/a=b: an \"=\" in the URL would be read as the start of a keyword"},
        {{"http://me:secret@127.0.0.1/", ""}, nullptr, "http://***@127.0.0.1/: a site with a login is refused"},
        {{"http://127.0.0.1/", "two\nlines"}, nullptr, "http://127.0.0.1/: the keyword must be one line"},
        {{"127.0.0.1/", ""}, nullptr, "127.0.0.1/: not an http:// or https:// URL"},
        {{"http://127.0.0.1:0/", ""}, nullptr, "the port must be a number"},
        {{"http://127.0.0.1:19100/shop", "other"}, nullptr, "http://127.0.0.1:19100/shop: given twice, checked once"},
    };
    // clang-format on
    std::vector<SiteEntry> entries;
    std::vector<std::string> kept;
    for (const Row& row : rows) {
        entries.push_back(row.entry);
        if (row.kept != nullptr) {
            kept.push_back(row.kept);
        }
    }
    for (int i = 0; i < 9; ++i) {
        entries.push_back({"http://127.0.0.1/" + std::to_string(i), ""});
    }
    std::vector<std::string> told;
    std::vector<std::string> shown;
    const std::vector<std::string> texts = SiteTextsOf(entries, [&told, &shown](const SiteLeftOut& leftOut) {
        told.push_back(leftOut.Console());
        shown.push_back(leftOut.Window());
    });
    ASSERT_GE(texts.size(), kept.size());
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + static_cast<long>(kept.size())), kept);
    EXPECT_EQ(texts.size(), kMaxSites);
    std::size_t at = 0;
    for (const Row& row : rows) {
        if (row.told != nullptr) {
            ASSERT_LT(at, told.size());
            EXPECT_NE(told[at++].find(row.told), std::string::npos) << row.told;
        }
    }
    ASSERT_EQ(told.size(), at + 2) << "the eleventh and twelfth sites";
    EXPECT_EQ(told.back(), "http://127.0.0.1/8: at most 10 sites are checked");
    ASSERT_EQ(shown.size(), told.size());
    for (std::size_t i = 0; i < told.size(); ++i) {
        EXPECT_EQ(told[i].find("secret"), std::string::npos) << told[i];
        // The window says each in its own words, never the console's English inside a Japanese box.
        const std::string site = told[i].substr(0, told[i].find(": "));
        EXPECT_EQ(shown[i].rfind(site + " : ", 0), 0U) << shown[i];
        EXPECT_TRUE(std::any_of(shown[i].begin() + static_cast<long>(site.size()), shown[i].end(), [](char c) {
            return static_cast<unsigned char>(c) >= 0x80;
        })) << shown[i];
    }
    for (const std::string& text : texts) {
        const SiteEntry back = SplitSite(text);
        EXPECT_EQ(back.keyword.empty() ? back.url : back.url + "=" + back.keyword, text);
    }
}

// A column's title: the host alone while it names one site, with the path where two share it.
TEST(SitePageTest, ShortNamesTellTheSitesApart) {
    std::vector<SiteTarget> sites;
    for (const char* text : {"https://shop.example/a", "http://127.0.0.1:19100/a", "http://127.0.0.1:19101/a",
                             "http://127.0.0.1:19100/b", "https://[::1]/"}) {
        std::string error;
        sites.push_back(*ParseSite(text, error));
    }
    EXPECT_EQ(SiteShortNames(sites), (std::vector<std::string>{"shop.example", "127.0.0.1:19100/a", "127.0.0.1:19101/a",
                                                               "127.0.0.1/b", "[::1]"}));
}

TEST(SitePlanTest, RequestsNameTheSiteAndNothingElse) {
    std::string error;
    const std::optional<SiteTarget> plain = ParseSite("http://example.com:8080/a?b=1=Kw", error);
    const std::optional<SiteTarget> secure = ParseSite("https://example.com/", error);
    ASSERT_TRUE(plain && secure);
    const auto plan = MakeSitePlan({*plain, *secure}, "1.0", "Agent/1", nullptr);
    const std::string tail = "\r\nUser-Agent: Agent/1\r\nAccept: text/html,application/xhtml+xml,*/*\r\n"
                             "Accept-Encoding: identity\r\nConnection: close\r\n\r\n";
    EXPECT_EQ(plan->sites[0].proxyRequest,
              "GET http://example.com:8080/a?b=1 HTTP/1.1\r\nHost: example.com:8080" + tail);
    EXPECT_EQ(plan->sites[1].originRequest, "GET / HTTP/1.1\r\nHost: example.com" + tail);
    EXPECT_EQ(plan->sites[1].connectRequest,
              "CONNECT example.com:443 HTTP/1.0\r\nHost: example.com:443\r\nUser-Agent: Agent/1\r\n\r\n");
    EXPECT_EQ(plan->sites[1].socks.host, "example.com");
    EXPECT_EQ(plan->sites[1].socks.port, 443);
}

struct ClassRow {
    const char* name;
    std::string answer;
    const char* keyword;
    SiteClass expected;
};

std::string Page(const std::string& status, const std::string& headers, const std::string& body) {
    return "HTTP/1.1 " + status + "\r\nContent-Type: text/html\r\n" + headers + "\r\n" + body;
}

class SiteClassTest : public ::testing::TestWithParam<ClassRow> {};

TEST_P(SiteClassTest, ClassesTheAnswer) {
    const ClassRow& row = GetParam();
    SiteTarget site;
    site.host = "example.com";
    site.tls = true;
    site.keyword = row.keyword;
    EXPECT_EQ(SiteClassName(ClassifySiteAnswer(row.answer, site)), SiteClassName(row.expected)) << row.name;
}

using C = SiteClass;
const std::string kChallenge = "<title>Just a moment...</title><script>window._cf_chl_opt={cType:'managed'}</script>";
const std::string kBotScript = "<p>Shop</p><script src=\"/cdn-cgi/challenge-platform/scripts/jsd/main.js\"></script>";
const std::string kRecaptcha = "<form><div class=\"g-recaptcha\" data-sitekey=\"k\"></div></form>";

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, SiteClassTest,
    ::testing::Values(
        ClassRow{"plain 200", Page("200 OK", "", "<p>Shop</p>"), "", C::Reached},
        ClassRow{"200 without a reason", "HTTP/1.0 200\r\n\r\nhi", "", C::Reached},
        ClassRow{"204", Page("204 No Content", "", ""), "", C::Reached},
        ClassRow{"keyword on the page", Page("200 OK", "", "<p>Welcome home</p>"), "Welcome", C::Reached},
        ClassRow{"keyword not on it", Page("200 OK", "", "<p>Hello</p>"), "Welcome", C::KeywordMissing},
        ClassRow{"keyword's letter case counts", Page("200 OK", "", "<p>welcome</p>"), "Welcome", C::KeywordMissing},
        ClassRow{"keyword across chunks", Page("200 OK", "Transfer-Encoding: chunked\r\n", "4\r\nWelc\r\n3\r\nome\r\n0\r\n\r\n"), "Welcome", C::Reached},
        ClassRow{"interim 100 first", "HTTP/1.1 100 Continue\r\n\r\n" + Page("200 OK", "", "ok"), "", C::Reached},
        ClassRow{"403", Page("403 Forbidden", "", "<h1>Forbidden</h1>"), "", C::Blocked},
        ClassRow{"451", Page("451 Unavailable For Legal Reasons", "", ""), "", C::Blocked},
        ClassRow{"429", Page("429 Too Many Requests", "Retry-After: 60\r\n", ""), "", C::RateLimited},
        ClassRow{"403 challenge header", Page("403 Forbidden", "cf-mitigated: challenge\r\n", "x"), "", C::Captcha},
        ClassRow{"403 Cloudflare block title", Page("403 Forbidden", "", "<title>Attention Required! | Cloudflare</title>"), "", C::Captcha},
        ClassRow{"429 with a captcha widget", Page("429 Too Many Requests", "", kRecaptcha), "", C::Captcha},
        ClassRow{"503 with the challenge platform", Page("503 Service Unavailable", "", kBotScript), "", C::Captcha},
        ClassRow{"503 plain", Page("503 Service Unavailable", "", "down"), "", C::Failed},
        ClassRow{"200 challenge page", Page("200 OK", "", kChallenge), "", C::Captcha},
        ClassRow{"200 challenge page with the keyword", Page("200 OK", "", kChallenge + "Welcome"), "Welcome", C::Captcha},
        ClassRow{"200 with Cloudflare's bot script", Page("200 OK", "", kBotScript), "Shop", C::Reached},
        ClassRow{"200 with a captcha widget", Page("200 OK", "", kRecaptcha), "", C::Captcha},
        ClassRow{"200 with a widget and the keyword", Page("200 OK", "", kRecaptcha + "Welcome"), "Welcome", C::Reached},
        ClassRow{"hCaptcha script", Page("200 OK", "", "<script src=\"https://js.hcaptcha.com/1/api.js\"></script>"), "", C::Captcha},
        ClassRow{"DataDome block", Page("403 Forbidden", "X-DataDome: protected\r\n", "{}"), "", C::Captcha},
        ClassRow{"DataDome's header on its page", Page("200 OK", "X-DataDome: protected\r\n", "ok"), "", C::Reached},
        ClassRow{"DataDome captcha page", Page("403 Forbidden", "", "<iframe src=\"https://geo.captcha-delivery.com/captcha/\">"), "", C::Captcha},
        ClassRow{"PerimeterX challenge", Page("200 OK", "", "<div id=\"px-captcha\"></div>"), "", C::Captcha},
        ClassRow{"Akamai challenge", Page("200 OK", "", "<div id=\"sec-if-cpt-container\">"), "", C::Captcha},
        ClassRow{"AWS WAF captcha", Page("405 Method Not Allowed", "x-amzn-waf-action: captcha\r\n", ""), "", C::Captcha},
        ClassRow{"redirect to a consent host", Page("302 Found", "Location: https://consent.google.com/ml?continue=x\r\n", ""), "", C::BlockRedirect},
        ClassRow{"redirect to another site", Page("301 Moved", "Location: https://example.org/\r\n", ""), "", C::BlockRedirect},
        ClassRow{"redirect to a block path", Page("302 Found", "Location: /blocked.html\r\n", ""), "", C::BlockRedirect},
        ClassRow{"redirect to a captcha path", Page("302 Found", "Location: https://example.com/sorry/index\r\n", ""), "", C::BlockRedirect},
        ClassRow{"redirect to the same site's page", Page("301 Moved", "Location: /en/\r\n", ""), "", C::Reached},
        ClassRow{"redirect to www of the site", Page("301 Moved", "Location: https://www.example.com/\r\n", ""), "", C::Reached},
        ClassRow{"same-site redirect with a keyword", Page("301 Moved", "Location: /en/\r\n", ""), "Welcome", C::KeywordMissing},
        ClassRow{"redirect without Location", Page("302 Found", "", ""), "", C::Failed},
        ClassRow{"404", Page("404 Not Found", "", ""), "", C::Failed},
        ClassRow{"500", Page("500 Internal Server Error", "", ""), "", C::Failed},
        ClassRow{"not HTTP", "SSH-2.0-OpenSSH_9.2\r\n", "", C::Failed},
        ClassRow{"head cut short", "HTTP/1.1 200 OK\r\nContent-", "", C::Failed},
        ClassRow{"nothing", "", "", C::Failed}));
// clang-format on

TEST(SiteClassTest, TheSitesOwnNameIsNoBlockWord) {
    SiteTarget site;
    site.host = "blockchain.example";
    EXPECT_EQ(ClassifySiteAnswer(Page("301 Moved", "Location: https://blockchain.example/en/\r\n", ""), site),
              SiteClass::Reached);
    EXPECT_EQ(ClassifySiteAnswer(Page("301 Moved", "Location: https://denied.blockchain.example/\r\n", ""), site),
              SiteClass::BlockRedirect);
}

} // namespace
} // namespace zandel
