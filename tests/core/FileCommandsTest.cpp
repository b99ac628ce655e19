#include "core/frame/FileCommands.h"

#include <gtest/gtest.h>

#include "core/util/Texts.h"
#include "core/frame/CommandIds.h"
#include "core/frame/ListUrl.h"
#include "core/frame/RecentFiles.h"
#include "core/list/ProxyListDocument.h"
#include "core/list/RowStore.h"
#include "support/FakeDocumentHost.h"
#include "support/FakeFileDialogs.h"
#include "support/RecordingMessageService.h"
#include "support/TempDir.h"

namespace zandel {
namespace {

using Paths = std::vector<std::string>;

class FakeRecentFiles final : public IRecentFiles {
public:
    const Paths& Entries() const override { return entries; }
    void Remove(int index) override { entries.erase(entries.begin() + index); }

    Paths entries;
};

// Keeps each started fetch for the test to finish, as the window's fetcher would later on its own thread.
class FakeUrlFetcher final : public IUrlFetcher {
public:
    struct Started {
        std::string url;
        FetchOptions options;
        Done done;
    };
    void Start(const std::string& url, const FetchOptions& options, Done done) override {
        started.push_back({url, options, std::move(done)});
    }
    void Cancel() override { ++cancels; }
    // Answers the fetch started last.
    void Finish(const FetchResult& result) { started.back().done(result); }

    std::vector<Started> started;
    int cancels = 0;
};

FetchResult Fetched(const std::string& body) {
    FetchResult result;
    result.ok = true;
    result.body = body;
    result.status = 200;
    return result;
}

FetchResult Failed(FetchFailure failure, long status = 0) {
    FetchResult result;
    result.failure = failure;
    result.status = status;
    result.error = "curl says why";
    return result;
}

class FileCommandsTest : public ::testing::Test {
protected:
    // As the main window starts: an untitled, empty list.
    void SetUp() override { m_doc.SetTitle(texts::kUntitled); }

    test::TempDir m_dir;
    MemoryRowStore m_rows;
    test::RecordingMessageService m_messages;
    test::FakeDocumentHost m_host;
    ProxyListDocument m_doc{m_rows, m_messages, m_host};
    test::FakeFileDialogs m_dialogs;
    FakeRecentFiles m_recent;
    FakeUrlFetcher m_fetcher;
    bool m_viaProxy = false;
    std::string m_currentProxy;
    bool m_running = false;
    UrlServices m_urls{m_fetcher, m_messages, m_viaProxy, [this] { return m_currentProxy; },
                       [this] { return !m_running; }};
    FileCommands m_files{m_doc, m_dialogs, m_recent, &m_urls};
};

TEST_F(FileCommandsTest, AppendKeepsTheListsOwnNameNamedOrNot) {
    const std::string own = m_dir.Write("own.txt", "10.0.0.1:80\r\n");
    const std::string other = m_dir.Write("other.txt", "10.0.0.9:80\r\n");
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named);
        if (named) {
            ASSERT_TRUE(m_files.OpenPath(own));
        } else {
            m_rows.InsertRow(0, "10.0.0.1:80", StatusUnchecked, 0);
        }
        const std::string path = m_doc.PathName();
        const std::string title = m_doc.Title();
        m_dialogs.opens = 0;
        // A file that cannot be read and a cancelled dialog change nothing; a loaded file adds its rows.
        m_dialogs.openAnswers = {m_dir.File("missing.txt")};
        ASSERT_TRUE(m_files.OnCommand(cmd::kAppendFile));
        ASSERT_TRUE(m_files.OnCommand(cmd::kAppendFile));
        EXPECT_FALSE(m_doc.IsModified());
        m_dialogs.openAnswers = {other};
        ASSERT_TRUE(m_files.OnCommand(cmd::kAppendFile));
        EXPECT_EQ(m_dialogs.opens, 3);
        EXPECT_EQ(m_rows.RowCount(), 2);
        EXPECT_EQ(m_doc.PathName(), path);
        EXPECT_EQ(m_doc.Title(), title);
        EXPECT_TRUE(m_doc.IsModified());
        m_doc.SetModified(false);
    }
}

// Each command of the saves without results writes its own mode, and the list keeps its name.
TEST_F(FileCommandsTest, SaveCommandsWriteTheirModes) {
    const std::string golden = std::string(ZANDEL_TEST_DATA_DIR) + "/list/save_mode";
    ASSERT_TRUE(m_files.OpenPath(golden + "1.txt"));
    const std::pair<int, int> commands[] = {{cmd::kSaveAllAddresses, SaveAllAddresses},
                                            {cmd::kSaveNotNG, SaveNotNG},
                                            {cmd::kSaveAnonymous, SaveAnonymousOnly},
                                            {cmd::kSaveNonAnonymous, SaveNonAnonymousOnly}};
    for (const auto& [id, mode] : commands) {
        m_dialogs.saveAnswers = {m_dir.File("out.txt")};
        ASSERT_TRUE(m_files.OnCommand(id));
        EXPECT_EQ(m_dir.Read("out.txt"), test::TempDir::ReadFile(golden + std::to_string(mode) + ".txt")) << mode;
        EXPECT_EQ(m_doc.PathName(), golden + "1.txt");
        EXPECT_EQ(m_dialogs.proposedNames.back(), golden + "1.txt");
    }
    m_rows.SetCellText(0, kHttpsColumn, kHttpsOk);
    m_dialogs.saveAnswers = {m_dir.File("https.txt")};
    ASSERT_TRUE(m_files.OnCommand(cmd::kSaveHttps));
    EXPECT_EQ(m_dir.Read("https.txt"), "1.1.1.1:80\r\n");
    EXPECT_FALSE(m_files.OnCommand(cmd::kAppExit));
}

TEST_F(FileCommandsTest, OnlyAnUnnamedListIsAskedForAName) {
    ASSERT_TRUE(m_files.OnCommand(cmd::kFileSave)); // cancelled: nothing written, still untitled
    EXPECT_EQ(m_dialogs.proposedNames, Paths{"無題.txt"});
    m_doc.SetTitle("");
    m_rows.InsertRow(0, "10.0.0.5:80", StatusUnchecked, 0);
    const std::string named = m_dir.File("named.txt");
    m_dialogs.saveAnswers = {named};
    EXPECT_TRUE(m_files.Save());
    EXPECT_EQ(m_dialogs.proposedNames, (Paths{"無題.txt", "無題.txt"}));
    EXPECT_EQ(m_doc.PathName(), named);
    EXPECT_EQ(m_doc.Title(), "named.txt");
    EXPECT_EQ(m_host.recentFiles, Paths{named});

    m_rows.InsertRow(1, "10.0.0.6:80", StatusUnchecked, 1);
    EXPECT_TRUE(m_files.Save());
    EXPECT_EQ(m_dialogs.proposedNames.size(), 2U);
    EXPECT_NE(m_dir.Read("named.txt").find("10.0.0.6:80"), std::string::npos);
}

TEST_F(FileCommandsTest, ReplacingAnEditedListAsksFirst) {
    const std::string kept = m_dir.Write("kept.txt", "10.0.0.1:80\r\n");
    m_recent.entries = {kept, m_dir.File("gone.txt")};
    m_rows.InsertRow(0, "10.0.0.5:80", StatusUnchecked, 0);
    m_doc.SetModified(true);
    // Cancel is the recording service's answer: no dialog, no load, every entry kept.
    for (const int id : {cmd::kFileOpen, cmd::kFileNew, cmd::kFileMru1, cmd::kFileMru1 + 1}) {
        ASSERT_TRUE(m_files.OnCommand(id)) << id;
    }
    EXPECT_EQ(m_dialogs.opens, 0);
    EXPECT_EQ(m_rows.GetCellText(0, 0), "10.0.0.5:80");
    EXPECT_EQ(m_recent.entries.size(), 2U);

    // An entry that no longer opens leaves the list; one out of range does nothing.
    m_doc.SetModified(false);
    ASSERT_TRUE(m_files.OnCommand(cmd::kFileMru1 + 1));
    ASSERT_TRUE(m_files.OnCommand(cmd::kFileMru1 + 3));
    EXPECT_EQ(m_recent.entries, Paths{kept});
    ASSERT_TRUE(m_files.OnCommand(cmd::kFileMru1));
    EXPECT_EQ(m_doc.PathName(), kept);

    m_messages.QueueAnswer(MbResult::No);
    m_doc.SetModified(true);
    ASSERT_TRUE(m_files.OnCommand(cmd::kFileNew));
    EXPECT_EQ(m_rows.RowCount(), 0);
    EXPECT_EQ(m_doc.Title(), "無題");
}

// A list from the web opens as a file does, but has no file of its own: saving asks for a name.
TEST_F(FileCommandsTest, AListFromAUrlOpensAsOpenDoesWithoutAFileName) {
    const std::string url = "https://lists.example/proxies/http.txt?fresh=1";
    const std::string earlier = m_dir.Write("earlier.txt", "10.0.0.9:80\r\n");
    ASSERT_TRUE(m_files.OpenPath(earlier));
    m_doc.SetModified(true);
    // The unsaved-changes question comes first: cancelled, no dialog and no fetch.
    m_dialogs.urlAnswers = {{"  " + url + "\r\n", false}};
    ASSERT_TRUE(m_files.OnCommand(cmd::kOpenUrl));
    EXPECT_TRUE(m_dialogs.offeredViaProxy.empty());
    EXPECT_TRUE(m_fetcher.started.empty());

    m_messages.QueueAnswer(MbResult::No);
    ASSERT_TRUE(m_files.OnCommand(cmd::kOpenUrl));
    ASSERT_EQ(m_fetcher.started.size(), 1U);
    EXPECT_EQ(m_fetcher.started[0].url, url); // the blanks a paste brings are dropped
    EXPECT_FALSE(m_fetcher.started[0].options.proxy);
    EXPECT_TRUE(m_files.FetchPending());
    EXPECT_EQ(m_rows.RowCount(), 1); // nothing changes before the list is here

    m_fetcher.Finish(Fetched("10.0.0.1:80 OK 0.100 2024/01/02(03:04:05)\n# c\n10.0.0.2:3128\n10.0.0.3:8080"));
    EXPECT_FALSE(m_files.FetchPending());
    ASSERT_EQ(m_rows.RowCount(), 3);
    EXPECT_EQ(m_rows.GetCellText(0, 1), "OK");
    EXPECT_EQ(m_rows.GetCellText(2, 0), "10.0.0.3:8080"); // the last line without its line end
    EXPECT_EQ(m_doc.PathName(), "");
    EXPECT_EQ(m_doc.Title(), "http.txt");
    EXPECT_FALSE(m_doc.IsModified());
    EXPECT_EQ(m_host.recentFiles.back(), url);
    EXPECT_EQ(m_host.proxyFile, earlier); // the list reopened at the next start stays a file

    m_dialogs.saveAnswers = {m_dir.File("saved.txt")};
    EXPECT_TRUE(m_files.Save());
    EXPECT_EQ(m_dialogs.proposedNames.back(), "http.txt");
    EXPECT_EQ(m_dir.Read("saved.txt").substr(0, 13), "10.0.0.1:80 O");

    // The dialog offers the URL again; an empty list from the web empties the list.
    m_dialogs.urlAnswers = {{url, false}};
    ASSERT_TRUE(m_files.OnCommand(cmd::kOpenUrl));
    EXPECT_EQ(m_dialogs.proposedNames.back(), url);
    m_fetcher.Finish(Fetched(""));
    EXPECT_EQ(m_rows.RowCount(), 0);
}

// Each failure is one message naming its cause, and the list stays as it was.
TEST_F(FileCommandsTest, AFailedFetchIsToldOnceAndChangesNothing) {
    const std::string own = m_dir.Write("own.txt", "10.0.0.1:80\r\n");
    ASSERT_TRUE(m_files.OpenPath(own));
    const struct {
        FetchResult result;
        const char* cause;
    } cases[] = {
        {Failed(FetchFailure::HttpStatus, 404), "404"}, {Failed(FetchFailure::HttpStatus, 503), "503"},
        {Failed(FetchFailure::TooLarge), "16 MiB"},     {Failed(FetchFailure::Certificate), "証明書"},
        {Failed(FetchFailure::TimedOut), "時間切れ"},   {Failed(FetchFailure::Other), "curl says why"},
    };
    for (const auto& c : cases) {
        m_messages.Clear();
        m_dialogs.urlAnswers = {{"http://127.0.0.1:28000/list.txt", false}};
        ASSERT_TRUE(m_files.OnCommand(cmd::kOpenUrl));
        m_fetcher.Finish(c.result);
        const auto texts = m_messages.Texts();
        ASSERT_EQ(texts.size(), 1U) << c.cause;
        EXPECT_NE(texts[0].find(c.cause), std::string::npos) << texts[0];
        EXPECT_NE(texts[0].find("http://127.0.0.1:28000/list.txt"), std::string::npos) << texts[0];
        EXPECT_EQ(m_doc.PathName(), own);
        EXPECT_EQ(m_rows.RowCount(), 1);
    }
    // Not a URL of the web: told before anything is fetched. A list that arrives during a check is refused.
    m_messages.Clear();
    const std::size_t started = m_fetcher.started.size();
    for (const char* text : {"ftp://host/list.txt", "file:///etc/passwd", "list.txt", ""}) {
        m_dialogs.urlAnswers = {{text, false}};
        ASSERT_TRUE(m_files.OnCommand(cmd::kOpenUrl));
    }
    EXPECT_EQ(m_fetcher.started.size(), started);
    EXPECT_EQ(m_messages.Texts().size(), 4U);
    m_messages.Clear();
    m_dialogs.urlAnswers = {{"http://127.0.0.1:28000/list.txt", false}};
    ASSERT_TRUE(m_files.OnCommand(cmd::kOpenUrl));
    m_running = true;
    m_fetcher.Finish(Fetched("10.0.0.7:80\r\n"));
    EXPECT_EQ(m_messages.Texts().size(), 1U);
    EXPECT_EQ(m_rows.GetCellText(0, 0), "10.0.0.1:80");
}

// Through the proxy only when asked, and then never directly; the choice is remembered.
TEST_F(FileCommandsTest, TheProxyChoiceIsKeptAndNeverFallsBackToDirect) {
    const struct {
        const char* current;
        std::optional<std::string> proxy;
    } cases[] = {
        {"127.0.0.1:28080", "http://127.0.0.1:28080"},
        {"socks5://127.0.0.1:28081", "socks5://127.0.0.1:28081"},
        {"127.0.0.1:28082:user:p:%s", "http://user:p%3A%25s@127.0.0.1:28082"},
        {"[::1]:28083", "http://[::1]:28083"},
        {"", std::nullopt},
        {"not an address", std::nullopt},
    };
    for (const auto& c : cases) {
        m_currentProxy = c.current;
        m_messages.Clear();
        const std::size_t started = m_fetcher.started.size();
        m_dialogs.urlAnswers = {{"http://127.0.0.1:28000/list.txt", true}};
        ASSERT_TRUE(m_files.OnCommand(cmd::kOpenUrl));
        EXPECT_TRUE(m_viaProxy);
        if (c.proxy) {
            ASSERT_EQ(m_fetcher.started.size(), started + 1) << c.current;
            EXPECT_EQ(m_fetcher.started.back().options.proxy, c.proxy) << c.current;
        } else {
            EXPECT_EQ(m_fetcher.started.size(), started) << c.current;
            EXPECT_EQ(m_messages.Texts().size(), 1U) << c.current;
        }
    }
    EXPECT_EQ(m_dialogs.offeredViaProxy, (std::vector<bool>{false, true, true, true, true, true}));
    m_dialogs.urlAnswers = {{"http://127.0.0.1:28000/list.txt", false}};
    ASSERT_TRUE(m_files.OnCommand(cmd::kOpenUrl));
    EXPECT_FALSE(m_viaProxy);
    EXPECT_FALSE(m_fetcher.started.back().options.proxy);
}

// A URL in the recent files is fetched again and stays whatever comes of it; another open gives a fetch up and
// its late answer is ignored.
TEST_F(FileCommandsTest, ARecentUrlIsFetchedAgainAndALaterOpenWins) {
    const std::string url = "http://127.0.0.1:28000/list.txt";
    const std::string file = m_dir.Write("file.txt", "10.0.0.1:80\r\n");
    m_recent.entries = {url, file};
    ASSERT_TRUE(m_files.OnCommand(cmd::kFileMru1));
    ASSERT_EQ(m_fetcher.started.size(), 1U);
    EXPECT_EQ(m_fetcher.started[0].url, url);
    m_fetcher.Finish(Failed(FetchFailure::Connect));
    EXPECT_EQ(m_recent.entries, (Paths{url, file}));

    ASSERT_TRUE(m_files.OnCommand(cmd::kFileMru1));
    ASSERT_TRUE(m_files.OnCommand(cmd::kFileMru1 + 1));
    EXPECT_EQ(m_fetcher.cancels, 1);
    EXPECT_FALSE(m_files.FetchPending());
    m_messages.Clear();
    m_fetcher.Finish(Fetched("10.0.0.8:80\r\n"));
    EXPECT_EQ(m_doc.PathName(), file);
    EXPECT_EQ(m_rows.GetCellText(0, 0), "10.0.0.1:80");
    EXPECT_TRUE(m_messages.Texts().empty());
}

// The form it was found in: a list opened from a URL with a login. The login reaches the server only: the recent
// files, the title and the URL offered again never hold it, a re-fetch still has it, and a recent URL whose server
// wants a login asks for it again (a cancel ends there, unsaid).
TEST_F(FileCommandsTest, AUrlsLoginIsKeptNowhereAndAskedForAgain) {
    const std::string plain = "http://127.0.0.1:21000/lists/http.txt";
    const std::string withLogin = "http://alice:s3cretPW@127.0.0.1:21000/lists/http.txt";
    m_dialogs.urlAnswers = {{withLogin, false}};
    ASSERT_TRUE(m_files.OnCommand(cmd::kOpenUrl));
    EXPECT_EQ(m_fetcher.started.back().url, withLogin);
    m_fetcher.Finish(Fetched("10.0.0.1:80\r\n"));
    EXPECT_EQ(m_host.recentFiles, Paths{plain});
    EXPECT_EQ(m_doc.Title(), "http.txt");
    ASSERT_TRUE(m_files.RefetchUrl());
    EXPECT_EQ(m_fetcher.started.back().url, withLogin);
    m_fetcher.Finish(Fetched("10.0.0.1:80\r\n"));
    m_dialogs.urlAnswers = {};
    ASSERT_TRUE(m_files.OnCommand(cmd::kOpenUrl));
    EXPECT_EQ(m_dialogs.proposedNames.back(), plain);

    m_recent.entries = {plain};
    m_dialogs.loginAnswers = {UrlLogin{"alice", "p@ss:w/rd"}};
    for (const FetchResult& answer : {Failed(FetchFailure::HttpStatus, 401), Failed(FetchFailure::HttpStatus, 401)}) {
        m_messages.Clear();
        ASSERT_TRUE(m_files.OnCommand(cmd::kFileMru1));
        EXPECT_EQ(m_fetcher.started.back().url, plain);
        m_fetcher.Finish(answer);
        EXPECT_TRUE(m_messages.Texts().empty());
    }
    EXPECT_EQ(m_dialogs.loginAsks, (Paths{plain + " ", plain + " "}));
    ASSERT_EQ(m_fetcher.started.size(), 5U); // the first login given was fetched with, the second asking cancelled
    EXPECT_EQ(m_fetcher.started[3].url, "http://alice:p%40ss%3Aw%2Frd@127.0.0.1:21000/lists/http.txt");
}

// A schedule's re-fetch: the list follows its source, the user's own rows and every result stay, and nothing is
// asked or shown.
TEST_F(FileCommandsTest, ARefetchMergesAndKeepsTheUsersRows) {
    EXPECT_FALSE(m_files.RefetchUrl()); // a new list came from no URL
    m_dialogs.urlAnswers = {{"http://127.0.0.1:28000/list.txt", false}};
    ASSERT_TRUE(m_files.OnCommand(cmd::kOpenUrl));
    m_fetcher.Finish(Fetched("10.0.0.1:80\r\n10.0.0.2:80\r\n10.0.0.3:80\r\n"));
    m_rows.InsertRow(3, "10.0.0.9:80", StatusUnchecked, 3);
    m_rows.SetCellText(1, 1, "OK");

    std::vector<std::pair<bool, std::string>> heard;
    const auto listen = [&heard](bool merged, const std::string& why) { heard.emplace_back(merged, why); };
    ASSERT_TRUE(m_files.RefetchUrl(listen));
    EXPECT_FALSE(m_files.RefetchUrl(listen)); // one at a time
    m_fetcher.Finish(Failed(FetchFailure::HttpStatus, 404));
    ASSERT_TRUE(m_files.RefetchUrl(listen));
    m_fetcher.Finish(Fetched("10.0.0.2:80 NG\r\n10.0.0.3:80\r\n10.0.0.4:80\r\n10.0.0.9:80\r\n"));
    ASSERT_EQ(heard.size(), 2U);
    EXPECT_FALSE(heard[0].first);
    EXPECT_NE(heard[0].second.find("404"), std::string::npos);
    EXPECT_TRUE(heard[1].first);
    std::vector<std::string> rows;
    for (int row = 0; row < m_rows.RowCount(); ++row) {
        rows.push_back(m_rows.GetCellText(row, 0) + " " + m_rows.GetCellText(row, 1));
    }
    EXPECT_EQ(rows, (Paths{"10.0.0.2:80 OK", "10.0.0.3:80 ---", "10.0.0.9:80 ", "10.0.0.4:80 ---"}));
    EXPECT_TRUE(m_doc.IsModified());
    EXPECT_EQ(m_doc.Title(), "list.txt");
    EXPECT_TRUE(m_messages.Texts().empty());

    // The user's row stays even when the source drops it later, since it was theirs before the source had it.
    ASSERT_TRUE(m_files.RefetchUrl(listen));
    m_fetcher.Finish(Fetched("10.0.0.4:80\r\n"));
    EXPECT_EQ(m_rows.RowCount(), 2);
    EXPECT_EQ(m_rows.GetCellText(0, 0), "10.0.0.9:80");

    m_messages.QueueAnswer(MbResult::No);
    ASSERT_TRUE(m_files.OnCommand(cmd::kFileNew));
    EXPECT_EQ(m_files.ListUrl(), "");
    EXPECT_FALSE(m_files.RefetchUrl(listen));
}

} // namespace
} // namespace zandel
