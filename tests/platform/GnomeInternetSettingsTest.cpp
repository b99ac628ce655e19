#include "platform/GnomeInternetSettings.h"

#include <gtest/gtest.h>

#include "core/settings/IniFile.h"
#include "platform/DesktopInternetSettings.h"
#include "support/TempDir.h"
#include "DesktopSandbox.h"

namespace zandel {
namespace {

class GnomeInternetSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GnomeInternetSettings().SchemaAvailable()) {
            GTEST_SKIP() << "the desktop proxy schema is not installed (gsettings-desktop-schemas)";
        }
    }
    // The keyfile read as an INI file: the quotes of a text value go as the reading rule drops them.
    static IniFile Store() { return IniFile::Load(test::DesktopSandbox::KeyfilePath()); }
};

TEST_F(GnomeInternetSettingsTest, ProxyOnWritesEveryProtocolAndManualMode) {
    GnomeInternetSettings settings;
    ApplyProxy(settings, 1, "127.0.0.1:8080");
    const IniFile store = Store();
    EXPECT_EQ(store.GetString("system/proxy", "mode", ""), "manual");
    for (const char* child : {"system/proxy/http", "system/proxy/https", "system/proxy/ftp"}) {
        EXPECT_EQ(store.GetString(child, "host", ""), "127.0.0.1") << child;
        EXPECT_EQ(store.GetString(child, "port", ""), "8080") << child;
    }
}

TEST_F(GnomeInternetSettingsTest, ProxyOffKeepsTheAddressForNextTime) {
    GnomeInternetSettings settings;
    ApplyProxy(settings, 1, "127.0.0.1:8080");
    ApplyProxy(settings, 0, "127.0.0.2:3128 a comment");
    const IniFile store = Store();
    EXPECT_EQ(store.GetString("system/proxy", "mode", ""), "none");
    EXPECT_EQ(store.GetString("system/proxy/https", "host", ""), "127.0.0.2");
    EXPECT_EQ(store.GetString("system/proxy/https", "port", ""), "3128");
}

// GNOME's readers (GLib's resolver, the browsers) join host, colon and port into a URL or "PROXY host:port": an
// IPv6 host reads right only in its brackets.
TEST_F(GnomeInternetSettingsTest, AnIpv6HostKeepsItsBrackets) {
    GnomeInternetSettings settings;
    ApplyProxy(settings, 1, "[2001:db8::1]:8080");
    const IniFile store = Store();
    EXPECT_EQ(store.GetString("system/proxy/http", "host", ""), "[2001:db8::1]");
    EXPECT_EQ(store.GetString("system/proxy/http", "port", ""), "8080");
}

TEST_F(GnomeInternetSettingsTest, AnAddressWithoutPortSetsPortZero) {
    GnomeInternetSettings settings;
    ApplyProxy(settings, 1, "");
    const IniFile store = Store();
    EXPECT_EQ(store.GetString("system/proxy", "mode", ""), "manual");
    EXPECT_EQ(store.GetString("system/proxy/http", "host", "x"), "");
    EXPECT_EQ(store.GetString("system/proxy/http", "port", ""), "0");
}

// A SOCKS entry goes to the SOCKS keys alone; an HTTP one after it takes them back, and a login goes with HTTP.
TEST_F(GnomeInternetSettingsTest, SocksAndLoginEntriesGoToTheirOwnKeys) {
    GnomeInternetSettings settings;
    ApplyProxy(settings, 1, "socks5://u:p@127.0.0.3:1080");
    IniFile store = Store();
    EXPECT_EQ(store.GetString("system/proxy", "mode", ""), "manual");
    EXPECT_EQ(store.GetString("system/proxy/socks", "host", ""), "127.0.0.3");
    EXPECT_EQ(store.GetString("system/proxy/socks", "port", ""), "1080");
    EXPECT_EQ(store.GetString("system/proxy/http", "host", "x"), "");
    EXPECT_EQ(store.GetString("system/proxy/http", "use-authentication", "false"), "false");

    ApplyProxy(settings, 1, "127.0.0.4:3128:user:pa:ss");
    store = Store();
    EXPECT_EQ(store.GetString("system/proxy/socks", "host", "x"), "");
    EXPECT_EQ(store.GetString("system/proxy/http", "host", ""), "127.0.0.4");
    EXPECT_EQ(store.GetString("system/proxy/http", "port", ""), "3128");
    EXPECT_EQ(store.GetString("system/proxy/http", "use-authentication", ""), "true");
    EXPECT_EQ(store.GetString("system/proxy/http", "authentication-user", ""), "user");
    EXPECT_EQ(store.GetString("system/proxy/http", "authentication-password", ""), "pa:ss");

    ApplyProxy(settings, 1, "127.0.0.5:8080");
    store = Store();
    EXPECT_EQ(store.GetString("system/proxy/http", "use-authentication", ""), "false");
    EXPECT_EQ(store.GetString("system/proxy/http", "authentication-password", "x"), "");
}

// The local proxy speaks HTTP and SOCKS on one port: HTTP, HTTPS and SOCKS all name it.
TEST_F(GnomeInternetSettingsTest, ALocalProxySetsHttpAndSocksAlike) {
    GnomeInternetSettings settings;
    ApplyProxy(settings, 1, "127.0.0.1:8181", true);
    const IniFile store = Store();
    for (const char* child : {"system/proxy/http", "system/proxy/https", "system/proxy/socks"}) {
        EXPECT_EQ(store.GetString(child, "host", ""), "127.0.0.1") << child;
        EXPECT_EQ(store.GetString(child, "port", ""), "8181") << child;
    }
}

// The form it was found in: on a desktop that is neither GNOME nor KDE both are written, GNOME's keys took the HTTP
// login while the user was told the proxy was set without it. What the desktops hold and what the user is told
// agree, and the login stays in GNOME's keys, which every program of the user reads, only while the proxy is used.
struct LoginCase {
    const char* desktop;
    bool kioslaverc; // KDE's file is there to be written
    const char* entry;
    int use;
    bool keptByGnome; // the password is in GNOME's keys, and the user is told so
    bool toldLeftOut;
};
class DesktopLoginTest : public GnomeInternetSettingsTest, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(DesktopLoginTest, TheUserIsToldWhereTheLoginWent) {
    const LoginCase& c = GetParam();
    test::TempDir kde;
    if (c.kioslaverc) {
        kde.Write("kioslaverc", "");
    }
    GnomeInternetSettings gnome;
    ApplyProxy(gnome, 1, "127.0.0.9:3128"); // no login left by the row before
    DesktopInternetSettings settings(c.desktop, kde.Path());
    ApplyProxy(settings, 1, "127.0.0.9:3128:old:0ld-pw");
    ApplyProxy(settings, c.use, c.entry);
    const IniFile store = Store();
    EXPECT_EQ(store.GetString("system/proxy/http", "authentication-password", "") == "pa:ss", c.keptByGnome);
    EXPECT_EQ(store.GetString("system/proxy/http", "use-authentication", "") == "true", c.keptByGnome);
    EXPECT_EQ(store.Text().find("0ld-pw"), std::string::npos);
    const std::string notice = c.use != 0 ? LoginNotice(settings.LoginFate()) : "";
    EXPECT_EQ(notice.find("GNOME") != std::string::npos, c.keptByGnome) << notice;
    EXPECT_EQ(notice.find("ﾛｸﾞｲﾝなしで") != std::string::npos, c.toldLeftOut) << notice;
    EXPECT_EQ(notice.find("pa:ss"), std::string::npos);
    if (c.kioslaverc) {
        EXPECT_EQ(kde.Read("kioslaverc").find("pa:ss"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, DesktopLoginTest,
    ::testing::Values(LoginCase{"openbox", true, "127.0.0.4:3128:user:pa:ss", 1, true, true},
                      LoginCase{"GNOME", false, "user:pa:ss@127.0.0.4:3128", 1, true, false},
                      LoginCase{"KDE", true, "127.0.0.4:3128:user:pa:ss", 1, false, true},
                      LoginCase{"openbox", true, "socks5://user:pa%3Ass@127.0.0.3:1080", 1, false, true},
                      LoginCase{"GNOME", false, "127.0.0.4:3128:user:pa:ss", 0, false, false},
                      LoginCase{"GNOME", false, "127.0.0.5:8080", 1, false, false}),
    [](const ::testing::TestParamInfo<LoginCase>& info) { return "Case" + std::to_string(info.index); });

TEST(GnomeInternetSettingsMissingTest, MissingSchemaChangesNothingAndDoesNotEndTheProcess) {
    GnomeInternetSettings settings("org.zandel.test.no.such.schema");
    EXPECT_FALSE(settings.SchemaAvailable());
    const std::string before = IniFile::Load(test::DesktopSandbox::KeyfilePath()).Text();
    ApplyProxy(settings, 1, "127.0.0.1:8080");
    EXPECT_EQ(IniFile::Load(test::DesktopSandbox::KeyfilePath()).Text(), before);
    EXPECT_FALSE(settings.ReadDialUpProfileName().has_value());
}

} // namespace
} // namespace zandel
