#include "platform/KdeInternetSettings.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/DesktopInternetSettings.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace zandel {
namespace {

struct EditCase {
    const char* name;
    std::string before;
    bool useProxy;
    const char* server;
    std::string after;
    bool socksToo = false;
};

class KioslavercEditTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(KioslavercEditTest, SetsTheProxyKeysAndKeepsEverythingElse) {
    const EditCase& c = GetParam();
    EXPECT_EQ(KdeInternetSettings::WithProxy(c.before, c.useProxy, c.server, c.socksToo), c.after);
}

const std::string kKeys = "ProxyType=1\nhttpProxy=http://127.0.0.1 8080\nhttpsProxy=http://127.0.0.1 8080\n"
                          "ftpProxy=http://127.0.0.1 8080\n";

INSTANTIATE_TEST_SUITE_P(
    Files, KioslavercEditTest,
    ::testing::Values(
        EditCase{"NoFile", "", true, "127.0.0.1:8080", "[Proxy Settings]\n" + kKeys},
        EditCase{"OtherGroupsOnly", "# kept\n[Cache]\nMaxCacheSize=5120", true, "127.0.0.1:8080 a comment",
                 "# kept\n[Cache]\nMaxCacheSize=5120\n\n[Proxy Settings]\n" + kKeys},
        EditCase{"KeysReplacedWhereTheyStand",
                 "[Proxy Settings]\nNoProxyFor=localhost\nhttpProxy=http://old 1\nProxyType=0\n"
                 "ProxyType=4\nReversedException=false\n\n[Other]\nhttpProxy=untouched\n",
                 false, "10.0.0.9:3128",
                 "[Proxy Settings]\nNoProxyFor=localhost\nhttpProxy=http://10.0.0.9 3128\nProxyType=0\n"
                 "ReversedException=false\nhttpsProxy=http://10.0.0.9 3128\nftpProxy=http://10.0.0.9 3128\n"
                 "\n[Other]\nhttpProxy=untouched\n"},
        EditCase{"FlagsAndLocalesLeftAlone", "[Proxy Settings]\nhttpProxy[$e]=$PROXY\n", true, "127.0.0.1:8080",
                 "[Proxy Settings]\nhttpProxy[$e]=$PROXY\n" + kKeys},
        EditCase{"NoUsablePort", "", true, "host.example:99999",
                 "[Proxy Settings]\nProxyType=1\nhttpProxy=http://host.example\nhttpsProxy=http://host.example\n"
                 "ftpProxy=http://host.example\n"},
        EditCase{"EmptyAddress", "", false, "", "[Proxy Settings]\nProxyType=0\nhttpProxy=\nhttpsProxy=\nftpProxy=\n"},
        // The local proxy speaks HTTP and SOCKS on one port: every key names it.
        EditCase{"SocksToo", "[Proxy Settings]\nsocksProxy=socks://old 1080\n", true, "127.0.0.1:8181",
                 "[Proxy Settings]\nsocksProxy=socks://127.0.0.1 8181\nProxyType=1\nhttpProxy=http://127.0.0.1 8181\n"
                 "httpsProxy=http://127.0.0.1 8181\nftpProxy=http://127.0.0.1 8181\n",
                 true},
        // KDE's own page writes an IPv6 proxy as the URL of its host, brackets kept, and the port after a blank.
        EditCase{"Ipv6InBrackets", "", true, "[2001:db8::1]:8080",
                 "[Proxy Settings]\nProxyType=1\nhttpProxy=http://[2001:db8::1] 8080\n"
                 "httpsProxy=http://[2001:db8::1] 8080\nftpProxy=http://[2001:db8::1] 8080\n"},
        EditCase{"GarbageKeptByteForByte", std::string("\x01\xff\0bin=\n[", 9), true, "127.0.0.1:8080",
                 std::string("\x01\xff\0bin=\n[", 9) + "\n\n[Proxy Settings]\n" + kKeys},
        EditCase{"CrLfFileStaysCrLf", "[Proxy Settings]\r\nhttpProxy=http://old 1\r\nNoProxyFor=localhost", true,
                 "127.0.0.1:8080",
                 "[Proxy Settings]\r\nhttpProxy=http://127.0.0.1 8080\r\nNoProxyFor=localhost\r\nProxyType=1\r\n"
                 "httpsProxy=http://127.0.0.1 8080\r\nftpProxy=http://127.0.0.1 8080\r\n"},
        // A SOCKS proxy carries every protocol through KDE's SOCKS key; an HTTP one after it empties that key.
        EditCase{
            "SocksEntry", "", true, "socks5://u:secret@127.0.0.1:1080",
            "[Proxy Settings]\nProxyType=1\nhttpProxy=\nhttpsProxy=\nftpProxy=\nsocksProxy=socks://127.0.0.1 1080\n"},
        EditCase{"HttpEntryEmptiesTheSocksKey", "[Proxy Settings]\nsocksProxy=socks://old 1\nsocksProxy=again\n", true,
                 "u:p@127.0.0.1:8080", "[Proxy Settings]\nsocksProxy=\n" + kKeys},
        EditCase{"CrLfFileGetsACrLfGroup", "[Cache]\r\nMaxCacheSize=5120\r\n", false, "",
                 "[Cache]\r\nMaxCacheSize=5120\r\n\r\n[Proxy Settings]\r\nProxyType=0\r\nhttpProxy=\r\nhttpsProxy=\r\n"
                 "ftpProxy=\r\n"}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

struct LockCase {
    const char* name;
    const char* file;
    bool locked;
};

class KioslavercLockTest : public ::testing::TestWithParam<LockCase> {};

// KConfig's immutability marks, as KDE reads them: only those that keep our keys from changing count.
TEST_P(KioslavercLockTest, FollowsKdesImmutabilityMarks) {
    EXPECT_EQ(KdeInternetSettings::LocksProxy(GetParam().file), GetParam().locked);
}

INSTANTIATE_TEST_SUITE_P(
    Marks, KioslavercLockTest,
    ::testing::Values(LockCase{"WholeFile", "[$i]\n[Proxy Settings]\nProxyType=0\n", true},
                      LockCase{"WholeFileCrLf", "[$i]\r\n[Cache]\r\n", true},
                      LockCase{"WholeFileMarkFurtherDown", "[Cache]\nMaxCacheSize=1\n  [$i]\n", true},
                      LockCase{"Group", "[Proxy Settings][$i]\nProxyType=0\n", true},
                      LockCase{"Key", "[Proxy Settings]\nNoProxyFor=x\nhttpProxy[$i]=http://a 1\n", true},
                      LockCase{"KeyWithOtherFlags", "[Proxy Settings]\nProxyType[$ie]=0\n", true},
                      LockCase{"NoMarks", "[Proxy Settings]\nProxyType=1\nhttpProxy[$e]=$PROXY\n", false},
                      LockCase{"OtherKey", "[Proxy Settings]\nNoProxyFor[$i]=localhost\n", false},
                      LockCase{"OtherGroup", "[Cache][$i]\nhttpProxy[$i]=x\n[Proxy Settings]\nProxyType=1\n", false},
                      LockCase{"Comment", "# [$i]\n[Proxy Settings]\n", false}),
    [](const ::testing::TestParamInfo<LockCase>& info) { return std::string(info.param.name); });

class KdeInternetSettingsTest : public ::testing::Test {
protected:
    test::TempDir m_dir;
    KdeInternetSettings m_kde{m_dir.Path(), {m_dir.File("xdg")}};

    bool Apply(int useProxy, const std::string& address) { return ApplyProxy(m_kde, useProxy, address); }
};

// A file KDE keeps as it is, by the user's own marks or an administrator's system-wide ones: it stays byte for byte
// and the change is not reported as made. Without marks the same files change.
TEST_F(KdeInternetSettingsTest, AFileKdeKeepsImmutableIsLeftAloneAndTheChangeFails) {
    ASSERT_EQ(::mkdir(m_dir.File("xdg").c_str(), 0755), 0);
    const std::string mine = "[$i]\r\n[Proxy Settings]\r\nProxyType=0\r\n";
    m_dir.Write("kioslaverc", mine);
    EXPECT_FALSE(Apply(1, "127.0.0.1:8080"));
    EXPECT_EQ(m_dir.Read("kioslaverc"), mine);

    const std::string open = "[Proxy Settings]\r\nProxyType=0\r\n";
    m_dir.Write("kioslaverc", open);
    m_dir.Write("xdg/kioslaverc", "[Proxy Settings][$i]\nProxyType=0\n");
    EXPECT_FALSE(Apply(1, "127.0.0.1:8080"));
    EXPECT_EQ(m_dir.Read("kioslaverc"), open);

    m_dir.Write("xdg/kioslaverc", "[Proxy Settings]\nNoProxyFor[$i]=localhost\n");
    EXPECT_TRUE(Apply(1, "127.0.0.1:8080"));
    EXPECT_EQ(m_dir.Read("kioslaverc"), "[Proxy Settings]\r\nProxyType=1\r\nhttpProxy=http://127.0.0.1 8080\r\n"
                                        "httpsProxy=http://127.0.0.1 8080\r\nftpProxy=http://127.0.0.1 8080\r\n");

    // The desktop's settings as the program reaches them.
    DesktopInternetSettings desktop("KDE", m_dir.Path());
    m_dir.Write("kioslaverc", mine);
    EXPECT_FALSE(ApplyProxy(desktop, 0, "127.0.0.1:8080"));
    EXPECT_EQ(m_dir.Read("kioslaverc"), mine);
}

// What KDE's own tools write and read: our keys must read back through them, theirs must survive us.
TEST_F(KdeInternetSettingsTest, KdeToolsReadWhatWeWroteAndKeepTheirKeys) {
    if (::access("/usr/bin/kwriteconfig5", X_OK) != 0 || ::access("/usr/bin/kreadconfig5", X_OK) != 0) {
        GTEST_SKIP() << "kwriteconfig5/kreadconfig5 are not installed (libkf5config-bin)";
    }
    const std::string env = "XDG_CONFIG_HOME='" + m_dir.Path() + "' ";
    ASSERT_EQ(std::system((env +
                           "kwriteconfig5 --file kioslaverc --group 'Proxy Settings' --key NoProxyFor "
                           "'localhost,127.0.0.1' && " +
                           env + "kwriteconfig5 --file kioslaverc --group Cache --key MaxCacheSize 5120")
                              .c_str()),
              0);
    Apply(1, "127.0.0.5:3128");
    auto read = [&](const char* group, const char* key) {
        const std::string out = m_dir.File("read.txt");
        const std::string cmd =
            env + "kreadconfig5 --file kioslaverc --group '" + group + "' --key " + key + " > '" + out + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        return m_dir.Read("read.txt");
    };
    EXPECT_EQ(read("Proxy Settings", "ProxyType"), "1\n");
    EXPECT_EQ(read("Proxy Settings", "httpProxy"), "http://127.0.0.5 3128\n");
    EXPECT_EQ(read("Proxy Settings", "httpsProxy"), "http://127.0.0.5 3128\n");
    EXPECT_EQ(read("Proxy Settings", "ftpProxy"), "http://127.0.0.5 3128\n");
    EXPECT_EQ(read("Proxy Settings", "NoProxyFor"), "localhost,127.0.0.1\n");
    EXPECT_EQ(read("Cache", "MaxCacheSize"), "5120\n");
    Apply(0, "127.0.0.5:3128");
    EXPECT_EQ(read("Proxy Settings", "ProxyType"), "0\n");
    EXPECT_EQ(read("Proxy Settings", "httpProxy"), "http://127.0.0.5 3128\n");
}

// A file we cannot take in whole is never replaced by what we could make of it.
TEST_F(KdeInternetSettingsTest, FileThatCannotBeReadWholeIsLeftAlone) {
    const std::string path = m_dir.File("kioslaverc");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); // reading would block forever
    EXPECT_FALSE(Apply(1, "127.0.0.1:8080"));
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(::unlink(path.c_str()), 0);

    m_dir.Write("kioslaverc", "[Cache]\n");
    ASSERT_EQ(::truncate(path.c_str(), 17 * 1024 * 1024), 0);
    EXPECT_FALSE(Apply(1, "127.0.0.1:8080"));
    struct stat big {};
    ASSERT_EQ(::stat(path.c_str(), &big), 0);
    EXPECT_EQ(big.st_size, 17 * 1024 * 1024);
    EXPECT_EQ(m_dir.Read("kioslaverc").substr(0, 8), "[Cache]\n");
}

TEST(DesktopTargetsTest, FollowsTheDesktopTheUserRuns) {
    using T = DesktopInternetSettings::Targets;
    EXPECT_EQ(DesktopInternetSettings::TargetsFor("KDE"), T::Kde);
    EXPECT_EQ(DesktopInternetSettings::TargetsFor("ubuntu:GNOME"), T::Gnome);
    EXPECT_EQ(DesktopInternetSettings::TargetsFor("XFCE"), T::Gnome);
    EXPECT_EQ(DesktopInternetSettings::TargetsFor(""), T::Both);
    EXPECT_EQ(DesktopInternetSettings::TargetsFor(nullptr), T::Both);
    EXPECT_EQ(DesktopInternetSettings::TargetsFor("openbox"), T::Both);
}

// Run again inside a session bus of its own: the announcement must reach another connection on that bus.
TEST(KdeAnnouncementTest, RunningKdeProgramsAreToldToReadTheFileAgain) {
    if (std::getenv("ZANDEL_TEST_IN_BUS") == nullptr) {
        if (::access("/usr/bin/dbus-run-session", X_OK) != 0) {
            GTEST_SKIP() << "dbus-run-session is not installed (dbus)";
        }
        test::TempDir dir;
        char self[4096] = {};
        ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
        ::setenv("ZANDEL_TEST_IN_BUS", "1", 1);
        test::Subprocess child({"/usr/bin/dbus-run-session", "--", self, "--gtest_filter=KdeAnnouncementTest.*"},
                               dir.Path(), dir.File("out.txt"), dir.File("err.txt"));
        ::unsetenv("ZANDEL_TEST_IN_BUS");
        EXPECT_EQ(child.Wait(), 0) << dir.Read("out.txt") << dir.Read("err.txt");
        return;
    }
    GDBusConnection* listener = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(listener, nullptr);
    // A connection of its own, as another program's would be (g_bus_get_sync shares one per process).
    GDBusConnection* other = g_dbus_connection_new_for_address_sync(
        std::getenv("DBUS_SESSION_BUS_ADDRESS"),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    bool seen = false;
    const guint id = g_dbus_connection_signal_subscribe(
        other, nullptr, "org.kde.KIO.Scheduler", "reparseSlaveConfiguration", "/KIO/Scheduler", nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer seenFlag) {
            *static_cast<bool*>(seenFlag) = true;
        },
        &seen, nullptr);
    // The match rule is in place once the bus has answered a round trip on that connection.
    GVariant* reply =
        g_dbus_connection_call_sync(other, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "GetId", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply != nullptr) {
        g_variant_unref(reply);
    }
    test::TempDir dir;
    KdeInternetSettings kde(dir.Path());
    kde.SetOption(kOptionSettingsChanged, {});
    for (int i = 0; i < 500 && !seen; ++i) {
        g_main_context_iteration(nullptr, FALSE);
        ::usleep(10000);
    }
    EXPECT_TRUE(seen);
    g_dbus_connection_signal_unsubscribe(other, id);
    g_object_unref(other);
    g_object_unref(listener);
}

} // namespace
} // namespace zandel
