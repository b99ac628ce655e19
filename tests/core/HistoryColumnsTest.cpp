// What the history shows: the address a row's checks are found under, the columns' texts and sort, and reading a
// history that another program is writing.
#include "core/history/HistoryColumns.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include "core/list/ListCommands.h"
#include "core/list/RowStore.h"
#include "support/CheckRecords.h"
#include "support/RecordingMessageService.h"
#include "support/TempDir.h"

namespace zandel {
namespace {

using Texts = std::vector<std::string>;

constexpr std::time_t kNow = 1'800'000'000;

CheckRecord Check(const std::string& address, const std::string& result, std::optional<int> ms) {
    return test::Check(address, result, ms, kNow);
}

// A row finds the checks the run recorded for it, whatever form its entry takes: the run keeps no password and
// no comment, and names a login's user where the CSV and JSON export do.
struct AddressCase {
    const char* entry;
    const char* kept;
};
class HistoryAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(HistoryAddressTest, EntryFindsWhatTheRunRecorded) {
    EXPECT_EQ(HistoryAddressOf(GetParam().entry), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, HistoryAddressTest,
    ::testing::Values(AddressCase{"1.2.3.4:8080", "1.2.3.4:8080"},
                      AddressCase{"1.2.3.4:8080 tokyo, fast", "1.2.3.4:8080"},
                      AddressCase{"socks5://user:secret@h.example:1080", "socks5://user@h.example:1080"},
                      AddressCase{"user:secret@h.example:3128", "user@h.example:3128"},
                      AddressCase{"h.example:3128:user:secret", "h.example:3128:user"},
                      AddressCase{"SOCKS5://a%40b:secret@h.example:1080/", "SOCKS5://a%40b@h.example:1080/"},
                      AddressCase{"[2001:db8::1]:8080\tv6", "[2001:db8::1]:8080"},
                      AddressCase{"not an address", "not"}));

TEST(HistoryTextsTest, UptimeNeverRoundsUpToAFullRecord) {
    const struct {
        int checks;
        int good;
        const char* text;
    } cases[] = {{8, 7, "87%"}, {200, 199, "99%"}, {3, 1, "33%"}, {1, 1, "100%"}, {5, 0, "0%"}};
    for (const auto& c : cases) {
        HistorySummary summary{"a:1", c.checks, c.good, static_cast<double>(c.good) / c.checks, std::nullopt};
        EXPECT_EQ(UptimeText(summary), c.text) << c.good << "/" << c.checks;
        EXPECT_EQ(MedianText(summary), "");
    }
    // In seconds, as the response-time column beside it.
    EXPECT_EQ(MedianText(HistorySummary{"a:1", 2, 2, 1.0, 250}), "0.250");
    EXPECT_EQ(MedianText(HistorySummary{"a:1", 2, 2, 1.0, 12034}), "12.034");
}

// Rows a, b, c, d: a half good at 300 ms, b never checked, c always good at 100 ms, d never good.
struct SortCase {
    int column;
    int clicks;
    Texts order;
};
class HistorySortTest : public ::testing::TestWithParam<SortCase> {};

TEST_P(HistorySortTest, SortsByTheFiguresWithRowsWithoutThemLast) {
    MemoryRowStore rows;
    for (const char* entry : {"a.example:80", "b.example:80", "socks5://u:pw@c.example:1080", "d.example:80 x"}) {
        rows.InsertRow(rows.RowCount(), entry, StatusUnchecked, rows.RowCount());
    }
    const HistoryColumns history({
        {"a.example:80", 2, 1, 0.5, 300},
        {"d.example:80", 3, 0, 0.0, std::nullopt},
        {"socks5://u@c.example:1080", 4, 4, 1.0, 100},
    });
    test::RecordingMessageService messages;
    ListCommands commands(rows, messages);
    for (int click = 0; click < GetParam().clicks; ++click) {
        commands.Sort(GetParam().column, &history);
    }
    Texts order;
    for (int row = 0; row < rows.RowCount(); ++row) {
        order.push_back(rows.GetCellText(row, 0).substr(0, rows.GetCellText(row, 0).find(".example")));
    }
    EXPECT_EQ(order, GetParam().order);
    EXPECT_EQ(history.Cell(kUptimeColumn, rows.GetCellText(0, 0)).empty(), GetParam().order[0] == "b");
}

INSTANTIATE_TEST_SUITE_P(Columns, HistorySortTest,
                         ::testing::Values(SortCase{kUptimeColumn, 1, {"d", "a", "socks5://u:pw@c", "b"}},
                                           SortCase{kUptimeColumn, 2, {"socks5://u:pw@c", "a", "d", "b"}},
                                           SortCase{kMedianColumn, 1, {"socks5://u:pw@c", "a", "b", "d"}},
                                           SortCase{kMedianColumn, 2, {"a", "socks5://u:pw@c", "b", "d"}}));

TEST(HistoryColumnsTest, WithoutHistoryTheOrderStays) {
    MemoryRowStore rows;
    for (const char* entry : {"b:1", "a:1", "c:1"}) {
        rows.InsertRow(rows.RowCount(), entry, StatusUnchecked, rows.RowCount());
    }
    test::RecordingMessageService messages;
    ListCommands commands(rows, messages);
    commands.Sort(kMedianColumn, nullptr);
    commands.Sort(kMedianColumn, nullptr);
    EXPECT_EQ(rows.GetCellText(0, 0) + rows.GetCellText(1, 0) + rows.GetCellText(2, 0), "b:1a:1c:1");
}

// The window reads beside the program that writes: nothing made or pruned, no wait for a writer's transaction.
TEST(HistoryReadingTest, ReadsBesideAWriterAndRefusesWhatIsNoHistory) {
    test::TempDir dir;
    const std::string path = dir.File(kHistoryFileName);
    HistoryStore reader;
    EXPECT_FALSE(reader.OpenForReading(path));
    EXPECT_FALSE(dir.Exists(kHistoryFileName));
    EXPECT_FALSE(reader.OpenForReading(dir.Write("garbage.sqlite", std::string(4096, 'x'))));

    HistoryStore writer;
    ASSERT_TRUE(writer.Open(path, kHistoryKeepDaysDefault, kNow, nullptr));
    ASSERT_TRUE(writer.Add({Check("a:1", "OK", 120), Check("a:1", "NG", std::nullopt), Check("a:1", "OK", 80),
                            Check("b:1", "NG", std::nullopt)}));
    ASSERT_TRUE(reader.OpenForReading(path));

    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder,
                           "BEGIN IMMEDIATE; INSERT INTO checks (address, kind, result, https, checked_at, reason) "
                           "VALUES ('a:1', 'http', 'OK', '---', '2027-01-15T08:00:00Z', '')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const std::optional<HistorySummary> a = reader.SummaryOf("a:1");
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->checks, 3); // what is committed, not the transaction under way
    EXPECT_EQ(a->good, 2);
    EXPECT_EQ(a->medianMs, 100);
    EXPECT_FALSE(reader.SummaryOf("c:1"));
    const std::vector<HistorySummary> all = reader.Summaries();
    ASSERT_EQ(all.size(), 2U);
    EXPECT_EQ(all[0].checks, a->checks);
    EXPECT_EQ(all[0].medianMs, a->medianMs);
    EXPECT_EQ(reader.ChecksOf("a:1").size(), 3U);
}

// Checks an older version kept under another form of the same proxy and user ("user@host:port" for a
// "host:port:user:password" entry, the scheme in small letters with its user unescaped) count with those kept now:
// in the columns, the favourites' margin and the history window alike.
TEST(HistoryReadingTest, ChecksKeptUnderAnOlderFormCountWithNewOnes) {
    test::TempDir dir;
    HistoryStore store;
    ASSERT_TRUE(store.Open(dir.File(kHistoryFileName), kHistoryKeepDaysDefault, kNow, nullptr));
    ASSERT_TRUE(store.Add(
        {Check("u2@127.0.0.1:21120", "OK", 100), Check("127.0.0.1:21120:u2", "OK", 300),
         Check("127.0.0.1:21120:u2", "NG", std::nullopt), Check("127.0.0.1:21120", "NG", std::nullopt),
         Check("socks5://a@b@127.0.0.1:21122", "OK", 40), Check("SOCKS5://a%40b@127.0.0.1:21122/", "OK", 60)}));
    const HistoryColumns columns(store.Summaries());
    const struct {
        const char* entry;
        const char* uptime;
        const char* median;
        std::size_t checks;
    } cases[] = {
        {"127.0.0.1:21120:u2:Tp-7.x_q", "66%", "0.200", 3},
        {"u2:other@127.0.0.1:21120", "66%", "0.200", 3}, // the same proxy and user written the other way
        {"127.0.0.1:21120", "0%", "", 1},                // without the login: another row's checks
        {"SOCKS5://a%40b:pw@127.0.0.1:21122/", "100%", "0.050", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(columns.Cell(kUptimeColumn, c.entry), c.uptime) << c.entry;
        EXPECT_EQ(columns.Cell(kMedianColumn, c.entry), c.median) << c.entry;
        const std::optional<HistorySummary> one = store.SummaryOf(HistoryAddressOf(c.entry));
        ASSERT_TRUE(one) << c.entry;
        EXPECT_EQ(UptimeText(*one), c.uptime) << c.entry;
        EXPECT_EQ(store.ChecksOf(HistoryAddressOf(c.entry)).size(), c.checks) << c.entry;
    }
}

// The columns are read again when the stamp moves: every write by any program must move it, and no read may, or
// the window would read the whole history every few seconds for nothing.
TEST(HistoryReadingTest, StampMovesWithEveryWriteAndNoRead) {
    test::TempDir dir;
    const std::string path = dir.File(kHistoryFileName);
    const HistoryStamp none = HistoryStampOf(path);
    HistoryStore writer;
    ASSERT_TRUE(writer.Open(path, kHistoryKeepDaysDefault, kNow, nullptr));
    HistoryStamp stamp = HistoryStampOf(path);
    EXPECT_NE(stamp, none);
    for (int batch = 0; batch < 3; ++batch) {
        ASSERT_TRUE(writer.Add({Check("a:1", "OK", 100 + batch)}));
        const HistoryStamp written = HistoryStampOf(path);
        EXPECT_NE(written, stamp) << "batch " << batch;
        stamp = written;
        HistoryStore reader;
        ASSERT_TRUE(reader.OpenForReading(path));
        EXPECT_EQ(reader.Summaries().size(), 1U);
        EXPECT_EQ(reader.SummaryOf("a:1")->checks, batch + 1);
        EXPECT_EQ(HistoryStampOf(path), stamp) << "batch " << batch;
    }
    // Another program's write, while this one's connection stays open.
    HistoryStore other;
    ASSERT_TRUE(other.Open(path, kHistoryKeepDaysDefault, kNow, nullptr));
    ASSERT_TRUE(other.Add({Check("b:1", "NG", std::nullopt)}));
    EXPECT_NE(HistoryStampOf(path), stamp);
}

} // namespace
} // namespace zandel
