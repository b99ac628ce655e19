// zandel-check as a user runs it: a real proxy server from the distribution (tinyproxy) on loopback in
// front of the echo judge, fake proxies beside it, and the program started as a process of its own.

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <stdlib.h>
#include <unistd.h>

#include "core/app/CommandLine.h"
#include "core/util/Texts.h"
#include "core/settings/HttpsTarget.h"
#include "core/util/UniqueFd.h"
#include "ZandelCheckFixture.h"
#include "support/EchoJudge.h"
#include "support/FakeProxy.h"
#include "support/Loopback.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace zandel {
namespace {

using test::FakeProxy;
namespace fake = test::fake;

TEST_F(ZandelCheckTest, ChecksAListThroughTinyproxyAndWritesItBack) {
    StartTinyproxy();
    FakeProxy refusing(fake::Refuse());
    FakeProxy exposing(fake::ForwardToJudge({"X-Forwarded-For: 127.0.0.1"}));
    m_dir.Write("list.txt", "# my proxies\r\n" + TinyproxyAddress() + " old-result\r\nnot-an-address\n" +
                                refusing.Address() + "\n" + exposing.Address() + "\n");

    const Outcome run = Run({"--url", m_judge.Url(), "--timeout", "10", "list.txt"});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const std::vector<std::string> lines = [&] {
        std::vector<std::string> result;
        std::string::size_type start = 0;
        for (auto end = run.out.find("\r\n"); end != std::string::npos; end = run.out.find("\r\n", start)) {
            result.push_back(run.out.substr(start, end - start));
            start = end + 2;
        }
        return result;
    }();
    ASSERT_EQ(lines.size(), 4U) << run.out;
    EXPECT_EQ(lines[0].substr(0, TinyproxyAddress().size() + 14), TinyproxyAddress() + " Anonymous(B) ");
    EXPECT_EQ(lines[1].substr(0, 25), "not-an-address NG --:--- ") << "refused, and the list says so";
    EXPECT_NE(run.err.find("●---not-an-address---●\n結果：ポート番号がありません\n"), std::string::npos) << run.err;
    EXPECT_EQ(lines[2].substr(0, refusing.Address().size() + 11), refusing.Address() + " NG --:--- ");
    EXPECT_EQ(lines[3].substr(0, exposing.Address().size() + 15), exposing.Address() + " Non-Anonymous ");

    // The transcript on standard error, as the log pane shows it.
    EXPECT_NE(run.err.find("●---" + TinyproxyAddress() + "---●\nSTART>プロキシチェック開始\nCONNECT>接続成功\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("\nHTTP_VIA=1.0 "), std::string::npos);
    EXPECT_NE(run.err.find("リクエストヘッダにプロキシ特有の環境変数を付加するプロキシです\n"), std::string::npos);
}

TEST_F(ZandelCheckTest, SaveModeAndOutputFileFollowTheListFormat) {
    FakeProxy anonymous(fake::ForwardToJudge({}));
    FakeProxy refusing(fake::Refuse());
    m_dir.Write("list.txt", anonymous.Address() + "\n" + refusing.Address() + "\n");
    const Outcome run =
        Run({"--url", m_judge.Url(), "--save-mode", "4", "-o", "checked.txt", "--log", "run.log", "list.txt"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(m_dir.Read("checked.txt"), anonymous.Address() + "\r\n");
    EXPECT_EQ(run.out, "");
    EXPECT_NE(m_dir.Read("run.log").find("結果：使用可能なプロキシサーバです"), std::string::npos);
}

TEST_F(ZandelCheckTest, OutputMayBeStandardOutputOrNothing) {
    FakeProxy anonymous(fake::ForwardToJudge({}));
    m_dir.Write("list.txt", anonymous.Address() + "\n");
    for (const std::string device : {"/dev/null", "/dev/stdout"}) {
        const Outcome run = Run({"--url", m_judge.Url(), "--save-mode", "2", "-o", device, "list.txt"});
        EXPECT_EQ(run.exitCode, 0) << device << ": " << run.err;
        EXPECT_EQ(run.out, device == "/dev/null" ? "" : anonymous.Address() + "\r\n");
    }
}

TEST_F(ZandelCheckTest, AccessUrlComesFromTheSettingsInTheWorkingFolder) {
    FakeProxy anonymous(fake::ForwardToJudge({}));
    m_dir.Write("PrxSet.ini", "[WebPage-Url]\r\nWebPage=" + m_judge.Url() + "\r\n[ProxyTimeOut]\r\nTimeOut=7\r\n");
    m_dir.Write("list.txt", anonymous.Address() + "\n");
    const Outcome run = Run({"list.txt"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(" Anonymous(A) "), std::string::npos) << run.out;
}

TEST_F(ZandelCheckTest, InterruptStopsTheRunAndStillWritesWhatWasChecked) {
    FakeProxy quick(fake::AnswerAndClose("HTTP/1.0 200 OK\r\n\r\nREMOTE_ADDR=127.0.0.1\r\n"));
    FakeProxy silent(fake::NeverAnswer());
    m_dir.Write("list.txt", quick.Address() + "\n" + silent.Address() + "\n" + quick.Address() + "\n");
    test::Subprocess process({ZANDEL_CHECK_BIN, "--url", m_judge.Url(), "--log", "run.log", "list.txt"}, m_dir.Path(),
                             m_dir.File("out"), m_dir.File("err"));
    ASSERT_TRUE(test::WaitForFileText(m_dir.File("run.log"), "●---" + silent.Address() + "---●\nSTART>"));
    ASSERT_TRUE(test::WaitForFileText(m_dir.File("run.log"), "SEND>リクエスト送信成功\n", std::chrono::seconds(10)));
    process.Signal(SIGINT);
    EXPECT_EQ(process.Wait(), 1);
    const std::string out = m_dir.Read("out");
    EXPECT_NE(out.find(quick.Address() + " Anonymous(A) "), std::string::npos) << out;
    EXPECT_NE(out.find(silent.Address() + " NG --:--- "), std::string::npos) << out;
    EXPECT_NE(out.find(quick.Address() + " --- --:--- ----/--/--(-:-:-)"), std::string::npos) << out;
    EXPECT_NE(m_dir.Read("run.log").find("STOP>プロキシチェックがユーザにより中断"), std::string::npos);
}

// A stop cannot cut a name lookup short: the first Ctrl+C waits for it, a second one ends the tool at once
// with the rows checked so far, the row whose lookup hangs as it was.
TEST_F(ZandelCheckTest, SecondInterruptEndsTheToolDuringAHangingLookup) {
    FakeProxy quick(fake::AnswerAndClose("HTTP/1.0 200 OK\r\n\r\nREMOTE_ADDR=127.0.0.1\r\n"));
    const std::string hanging = "proxy.hangs.test:8080";
    m_dir.Write("list.txt", quick.Address() + "\n" + hanging + "\n" + quick.Address() + "\n");
    // Under AddressSanitizer the preloaded resolver comes before the sanitizer's runtime, which is then told so.
    const char* asanOptions = std::getenv("ASAN_OPTIONS");
    const std::string asan =
        std::string("ASAN_OPTIONS=") + (asanOptions != nullptr ? asanOptions : "") + ":verify_asan_link_order=0";
    test::Subprocess process({"/usr/bin/env", std::string("LD_PRELOAD=") + ZANDEL_BLOCKING_LOOKUP, asan,
                              ZANDEL_CHECK_BIN, "--url", m_judge.Url(), "--log", "run.log", "list.txt"},
                             m_dir.Path(), m_dir.File("out"), m_dir.File("err"));
    ASSERT_TRUE(test::WaitForFileText(m_dir.File("run.log"), "●---" + hanging + "---●\nSTART>"));
    process.Signal(SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string log = m_dir.Read("run.log");
    EXPECT_EQ(log.find("\nEND>"), log.rfind("\nEND>")) << "the lookup still holds the job\n" << log;
    process.Signal(SIGINT);
    EXPECT_EQ(process.Wait(std::chrono::seconds(5)), 1);
    const std::string out = m_dir.Read("out");
    EXPECT_NE(out.find(quick.Address() + " Anonymous(A) "), std::string::npos) << out;
    EXPECT_NE(out.find(hanging + " --- --:--- ----/--/--(-:-:-)\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find(quick.Address() + " --- --:--- ----/--/--(-:-:-)"), std::string::npos) << out;
}

// Failures that would leave a result that looks whole: a transcript cut short by a full disk, a run thread
// that cannot be made (each thread's stack bigger than half the address space allowed).
TEST_F(ZandelCheckTest, IncompleteRunOrTranscriptEndsWithOne) {
    FakeProxy quick(fake::AnswerAndClose("HTTP/1.0 200 OK\r\n\r\nREMOTE_ADDR=127.0.0.1\r\n"));
    m_dir.Write("list.txt", quick.Address() + "\n");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    std::vector<Case> cases = {
        {{ZANDEL_CHECK_BIN, "--url", m_judge.Url(), "--log", "/dev/full", "list.txt"},
         "the transcript could not be written whole to /dev/full: No space left on device"},
    };
    // AddressSanitizer's shadow memory alone is more than the address space allowed here.
    if (!kUnderAddressSanitizer) {
        cases.push_back({{"/bin/sh", "-c", "ulimit -s 524288 && ulimit -v 819200 && exec \"$0\" \"$@\"",
                          ZANDEL_CHECK_BIN, "--url", m_judge.Url(), "list.txt"},
                         "the check could not be started"});
    }
    for (const Case& c : cases) {
        test::Subprocess process(c.args, m_dir.Path(), m_dir.File("out"), m_dir.File("err"));
        EXPECT_EQ(process.Wait(), 1) << c.message;
        EXPECT_NE(m_dir.Read("err").find("zandel-check: " + c.message), std::string::npos) << m_dir.Read("err");
    }
}

// The system's limit on a user's threads, met at each thread zandel-check makes in turn: the time-out timer's, the
// run's, a job's worker. Each ends with one line and 1, never an abort, and rows that got no thread are not passed
// off as checked. Many at once need no thread of their own for proxies written as addresses. A user id of the
// test's own makes the count exact.
// A thousand proxies, and the judge goes down for a while after a hundred of them: the run waits for it, says so on
// standard error once each way, and grades every proxy by what it does, not by the judge's absence.
TEST_F(ZandelCheckTest, AJudgeDownMidRunTurnsNoProxyNg) {
    test::FlakyJudge judge(100, 1500);
    FakeProxy proxy(fake::ForwardToJudge({}));
    m_dir.Write("list.txt", RepeatedList(proxy.Address(), 1000));
    const Outcome run = Run({"--url", judge.Url(), "--jobs", "50", "--timeout", "5", "--log", "run.log", "list.txt"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_TRUE(judge.WentDown());
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1000);
    EXPECT_EQ(run.out.find(" NG "), std::string::npos) << run.out.substr(0, 2000);
    EXPECT_NE(run.err.find("判定用CGIが応答しないため"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("判定用CGIが応答したので"), std::string::npos) << run.err;
}

TEST_F(ZandelCheckTest, ThreadLimitEndsWithOneLineAndOne) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run zandel-check as a user id that nothing else runs as";
    }
    FakeProxy quick(fake::AnswerAndClose("HTTP/1.0 200 OK\r\n\r\n"));
    m_dir.Write("list.txt", quick.Address() + "\n");
    ASSERT_EQ(::chmod(m_dir.Path().c_str(), 0755), 0);
    const std::string uid = std::to_string(2000000000U + static_cast<unsigned>(::getpid()));
    const char* asanOptions = std::getenv("ASAN_OPTIONS");
    // The leak check at the end needs a thread of its own.
    const std::string asan =
        std::string("ASAN_OPTIONS=") + (asanOptions != nullptr ? asanOptions : "") + ":detect_leaks=0";
    struct Case {
        int threads;
        std::vector<std::string> options;
        std::string message;
        std::string listed; // the list on standard output, when written
    };
    const std::string notStarted = "the check could not be started: the system refused a thread for the run";
    const std::string notCompleted = "the check could not be completed: the system refused a thread for the run";
    const std::vector<Case> cases = {
        {1, {}, notStarted, ""},
        {2, {}, notStarted, ""},
        {3, {}, notCompleted, quick.Address() + " NG --:--- "},
        {3, {"--jobs", "4"}, "", quick.Address() + " "},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"/usr/bin/env",     asan,
                                         "/usr/bin/prlimit", "--nproc=" + std::to_string(c.threads),
                                         "/usr/bin/setpriv", "--reuid=" + uid,
                                         "--regid=" + uid,   "--clear-groups",
                                         ZANDEL_CHECK_BIN,   "--url",
                                         m_judge.Url(),      "--log",
                                         "/dev/null"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("list.txt");
        test::Subprocess process(args, m_dir.Path(), m_dir.File("out"), m_dir.File("err"));
        EXPECT_EQ(process.Wait(), c.message.empty() ? 0 : 1) << c.threads;
        // A direct request to the judge refused its worker says so, and the run goes on.
        std::string err = m_dir.Read("err");
        if (err.rfind("zandel-check: NOTICE>", 0) == 0) {
            err.erase(0, err.find('\n') + 1);
        }
        EXPECT_EQ(err, c.message.empty() ? "" : "zandel-check: " + c.message + "\n") << c.threads;
        EXPECT_EQ(m_dir.Read("out").rfind(c.listed, 0), 0U) << c.threads << ": " << m_dir.Read("out");
        EXPECT_EQ(m_dir.Read("out").empty(), c.listed.empty()) << c.threads;
    }
}

// A proxy's answer is copied into the transcript: on a terminal its control characters must not reach the
// terminal as they are; in a file they stay.
TEST_F(ZandelCheckTest, TranscriptOnATerminalShowsControlCharactersEscaped) {
    FakeProxy hostile(fake::AnswerAndClose(
        "HTTP/1.0 200 OK\r\n\r\nHTTP_VIA=\x1b]0;owned\x07\x1b[2J\x9b\r\nREMOTE_ADDR=127.0.0.1\r\n"));
    m_dir.Write("list.txt", hostile.Address() + "\n");

    ASSERT_EQ(Run({"--url", m_judge.Url(), "--log", "run.log", "list.txt"}).exitCode, 0);
    EXPECT_NE(m_dir.Read("run.log").find("\nHTTP_VIA=\x1b]0;owned\x07\x1b[2J\x9b\n"), std::string::npos);

    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string terminal = ::ptsname(master);
    const Outcome run = Run({"--url", m_judge.Url(), "--log", terminal, "list.txt"});
    std::string shown;
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    char chunk[4096];
    for (ssize_t got = 0; (got = ::read(master, chunk, sizeof chunk)) > 0;) {
        shown.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(master);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(shown.find("HTTP_VIA=\\x1B]0;owned\\x07\\x1B[2J\x9b"), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\x1b'), std::string::npos);
    EXPECT_NE(shown.find("START>プロキシチェック開始"), std::string::npos) << "text stays readable";
}

// A list past the window's 1000 rows, checked many at once through a real proxy server: every row read,
// checked and written in list order, as the one-at-a-time run writes them. With too few descriptors for the
// jobs asked for, up to the console's 10000, the run narrows and says so.
TEST_F(ZandelCheckTest, BigListsManyAtOnceKeepTheirOrderAndNarrowToTheDescriptors) {
    StartTinyproxy();
    FakeProxy refusing(fake::Refuse());
    std::string list;
    for (int i = 0; i < 1200; ++i) {
        list += (i % 3 == 0 ? refusing.Address() : TinyproxyAddress()) + "\r\n";
    }
    m_dir.Write("list.txt", list);
    const Outcome together = Run({"--url", m_judge.Url(), "--jobs", "15", "--max-rows", "2000", "--save-mode", "3",
                                  "-o", "together.txt", "--log", "together.log", "list.txt"});
    ASSERT_EQ(together.exitCode, 0) << together.err;
    std::string expected;
    for (int i = 0; i < 1200; ++i) {
        expected += i % 3 == 0 ? "" : TinyproxyAddress() + "\r\n";
    }
    EXPECT_EQ(m_dir.Read("together.txt"), expected) << "every working proxy, in list order";

    m_dir.Write("short.txt", list.substr(0, list.find(TinyproxyAddress()) + 200));
    test::Subprocess narrowed({"/bin/sh", "-c", "ulimit -n 40 && exec \"$0\" \"$@\"", ZANDEL_CHECK_BIN, "--url",
                               m_judge.Url(), "--jobs", "10000", "--log", "narrowed.log", "short.txt"},
                              m_dir.Path(), m_dir.File("out"), m_dir.File("err"));
    ASSERT_EQ(narrowed.Wait(), 0) << m_dir.Read("err");
    EXPECT_NE(m_dir.Read("err").find("zandel-check: NOTICE>開けるﾌｧｲﾙ数の上限(40)のため、同時ﾁｪｯｸ数を"),
              std::string::npos)
        << m_dir.Read("err");
    EXPECT_NE(m_dir.Read("narrowed.log").find("NOTICE>開けるﾌｧｲﾙ数の上限(40)"), std::string::npos);
}

// IPv6 text that is not a proxy's address is refused as any unparsable address is, one at a time or many: "NG" and
// a block with the reason in the transcript, no connection made, the run still complete.
TEST_F(ZandelCheckTest, MalformedIpv6AddressesAreRefusedWithTheirReason) {
    FakeProxy anonymous(fake::ForwardToJudge({}));
    const std::vector<std::string> malformed = {"[::g]:80", "[::1]", "[::1]:", "[::1]:99999", "[::1:80", "::1]:80"};
    std::string list;
    for (const std::string& address : malformed) {
        list += address + "\r\n";
    }
    m_dir.Write("list.txt", list + anonymous.Address() + "\r\n");
    for (const char* jobs : {"1", "4"}) {
        const Outcome run = Run({"--url", m_judge.Url(), "--jobs", jobs, "list.txt"});
        ASSERT_EQ(run.exitCode, 0) << jobs << ": " << run.err;
        for (const std::string& address : malformed) {
            EXPECT_NE(run.out.find(address + " NG --:--- "), std::string::npos) << jobs << run.out;
        }
        EXPECT_NE(run.out.find(anonymous.Address() + " Anonymous(A) "), std::string::npos) << run.out;
        EXPECT_NE(run.err.find("---●\n結果：ホスト名が正しくありません（IPv6アドレスは[ ]で囲みます）\n"),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("---●\n結果：ポート番号が正しくありません（1～65535）\n"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("START>"), run.err.rfind("START>")) << "one connection only: " << run.err;
    }
}

// A proxy on an IPv6 loopback address ("::1"): it takes one request and answers it as the judge would answer
// a request that came from elsewhere, then closes.
class Ipv6Proxy final {
public:
    Ipv6Proxy() : m_fd(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_loopback;
        socklen_t length = sizeof address;
        if (::bind(m_fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_fd.Get(), 4) != 0 ||
            ::getsockname(m_fd.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        m_port = ntohs(address.sin6_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~Ipv6Proxy() {
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    std::string Address() const { return "[::1]:" + std::to_string(m_port); }

private:
    void Serve() {
        pollfd waiting{m_fd.Get(), POLLIN, 0};
        if (::poll(&waiting, 1, 10000) != 1) {
            return;
        }
        const UniqueFd client(::accept4(m_fd.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        std::string head;
        char chunk[1024];
        while (head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = ::recv(client.Get(), chunk, sizeof chunk, 0);
            if (got <= 0) {
                return;
            }
            head.append(chunk, static_cast<std::size_t>(got));
        }
        test::SendAll(client.Get(), test::EchoJudge::Answer(head, "127.0.0.9"));
    }

    UniqueFd m_fd;
    std::uint16_t m_port = 0;
    std::thread m_thread;
};

// The engine dials an IPv6 proxy as written in the list, brackets and all, and writes the row back the same.
TEST_F(ZandelCheckTest, Ipv6ProxyIsCheckedAndWrittenBackInBrackets) {
    Ipv6Proxy proxy;
    m_dir.Write("list.txt", proxy.Address() + " comment\r\n");
    const Outcome run = Run({"--url", m_judge.Url(), "--timeout", "5", "list.txt"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, proxy.Address().size() + 14), proxy.Address() + " Anonymous(A) ") << run.out;
    EXPECT_NE(run.err.find("●---" + proxy.Address() + "---●\nSTART>"), std::string::npos) << run.err;
}

// Bad usage names its cause on one line and points to --help; unusable input names its cause on one line. The
// HTTPS target is refused by the settings page's rule, with its message, wherever it comes from.
TEST_F(ZandelCheckTest, UnusableInputEndsWithOneLineNamingTheCause) {
    m_dir.Write("list.csv", "127.0.0.1:1\n");
    m_dir.Write("list.txt", "127.0.0.1:1\n");
    const std::string badTarget = std::string("--https-target: ") + kHttpsTargetMessage;
    const std::string badKey = "--judge-key: a key of 8 to 256 printable ASCII characters without blanks is needed";
    struct Case {
        std::vector<std::string> args;
        std::string message;
        bool usage;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {{}, "no list file given", true},
        {{"--timeout", "0", "list.txt"}, "--timeout must be a whole number of seconds from 1 to 600: 0", true},
        {{"--save-mode", "9", "list.txt"}, "--save-mode must be 1 to 8: 9", true},
        {{"--http-version", "2", "list.txt"}, "--http-version must be 1.0 or 1.1: 2", true},
        {{"--jobs", "0", "list.txt"}, "--jobs must be a whole number from 1 to 10000: 0", true},
        {{"-j", "10001", "list.txt"}, "--jobs must be a whole number from 1 to 10000: 10001", true},
        {{"--max-rows", "1000001", "list.txt"}, "--max-rows must be a whole number from 1 to 1000000: 1000001", true},
        {{"--bogus", "list.txt"}, "unknown option --bogus", true},
        {{"list.txt", "--url"}, "--url needs a value", true},
        {{"list.txt", "list.csv"}, "only one list file can be checked at a time", true},
        {{"--https-target", "judge.test\x01:443", "list.txt"}, badTarget, true},
        {{"--https-target", "user@judge.test:443", "list.txt"}, badTarget, true},
        {{"--https-target", "judge.test:443:443", "list.txt"}, badTarget, true},
        {{"--https-target", "::3", "list.txt"}, badTarget, true},
        {{"--judge-key", "short", "list.txt"}, badKey, true},
        {{"--judge-key", "has a blank", "list.txt"}, badKey, true},
        {{"--judge-key", "\xe9\x8d\xb5-non-ascii", "list.txt"}, badKey, true},
        {{"--url", m_judge.Url(), "missing.txt"}, m_dir.File("missing.txt") + " が見つかりませんでした。", false},
        {{"--url", m_judge.Url(), "file:///nowhere/list.txt"}, "file:///nowhere/list.txt は http:// か https:// で始まるURLではないため開けません。", false},
        // Nothing listens on port 1 of loopback; the line names the URL without its login.
        {{"--url", m_judge.Url(), "http://alice:s3cretPW@127.0.0.1:1/list.txt"}, "http://127.0.0.1:1/list.txt: ", false},
        {{"--url", m_judge.Url(), "list.csv"}, "このﾌｧｲﾙは無効なﾌｫｰﾏｯﾄです。 現在読み込むことができるのは*.txtﾌｧｲﾙのみです", false},
        {{"--url", "", "list.txt"}, "ﾌﾟﾛｷｼｻｰﾊﾞを通してｱｸｾｽするｻｰﾊﾞを指定してください " "\"詳細設定\"ﾀﾞｲｱﾛｸﾞ-\"接続先URL設定\"ﾀﾌﾞで指定することができます", false},
    };
    // clang-format on
    for (const Case& c : cases) {
        const Outcome run = Run(c.args);
        EXPECT_EQ(run.exitCode, 2) << c.message;
        const std::string first = "zandel-check: " + c.message;
        if (c.usage) {
            EXPECT_EQ(run.err, first + "\nTry 'zandel-check --help'.\n");
        } else {
            EXPECT_EQ(run.err.rfind(first, 0), 0U) << run.err;
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        }
        EXPECT_EQ(run.out, "") << c.message;
    }

    // A settings file edited by hand is held to the same rule; the option's own target overrides it.
    m_dir.Write("PrxSet.ini", "[HttpsCheck]\r\nOn=1\r\nTarget=user@judge.test:443\r\n");
    const Outcome fromFile = Run({"--url", m_judge.Url(), "list.txt"});
    EXPECT_EQ(fromFile.exitCode, 2);
    EXPECT_EQ(fromFile.err, std::string("zandel-check: ") + kHttpsTargetMessage + "\n");
    const Outcome overridden = Run({"--url", m_judge.Url(), "--https-target", " ", "--log", "/dev/null", "list.txt"});
    EXPECT_EQ(overridden.exitCode, 0) << overridden.err;
}

// --help is asked for, not a mistake: the whole usage on standard output, whatever else the line holds, byte for byte
// as the golden file has it.
TEST_F(ZandelCheckTest, HelpPrintsTheWholeUsage) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"-h", "--bogus"}}) {
        const Outcome run = Run(args);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, test::TempDir::ReadFile(ZANDEL_TEST_DATA_DIR "/cli/usage.txt"));
    }
}

// The options no other test reaches, each seen where it acts: the request line and header the proxy got, the second
// judge the run moved to, the file the list went to.
TEST_F(ZandelCheckTest, UserAgentVersionFallbackAndOutputReachTheRun) {
    test::FlakyJudge first(8, 60000);
    FakeProxy proxy(fake::ForwardToJudge({}));
    m_dir.Write("list.txt", RepeatedList(proxy.Address(), 20));
    const Outcome run = Run({"--url", first.Url(), "--fallback-url", m_judge.Url(), "--user-agent", "Zandel-Probe/9",
                             "--http-version", "1.1", "--output", "checked.txt", "--log", "run.log", "list.txt"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    const std::string checked = m_dir.Read("checked.txt");
    EXPECT_EQ(std::count(checked.begin(), checked.end(), '\n'), 20);
    EXPECT_EQ(checked.find(" NG "), std::string::npos) << checked;
    EXPECT_NE(m_dir.Read("run.log").find("予備の判定用CGIに切り替えます"), std::string::npos);
    const std::vector<std::string> requests = proxy.Received();
    ASSERT_FALSE(requests.empty());
    for (const std::string& request : requests) {
        EXPECT_NE(request.find(" HTTP/1.1\r\n"), std::string::npos) << request;
        EXPECT_NE(request.find("\r\nUser-Agent: Zandel-Probe/9\r\n"), std::string::npos) << request;
    }
}

TEST_F(ZandelCheckTest, HelpAndVersionAnswerOnStandardOutput) {
    const Outcome version = Run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "zandel-check " + std::string(AppVersion()) + "\n");
    EXPECT_EQ(version.err, "");
    const Outcome help = Run({"--help", "list.txt"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("usage: zandel-check ", 0), 0U) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos);
    EXPECT_EQ(help.err, "");
}

} // namespace
} // namespace zandel
