#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTest>
#include <QToolButton>

#include "core/settings/AppSettings.h"
#include "core/settings/HttpsTarget.h"
#include "platform/ProgramLauncher.h"
#include "support/TempDir.h"
#include "ui/UiTestSupport.h"
#include "ui/settings/BrowserFileDialog.h"
#include "ui/settings/CheckPage.h"
#include "ui/settings/SettingsSheet.h"
#include "ui/support/SheetDriver.h"
#include "ui/support/SheetFixture.h"

namespace zandel {
namespace {

using test::Child;

// The settings sheet and its first tab: the page protocol that both sheets share, and the check page.
class SettingsSheetTest : public QObject {
    Q_OBJECT

private:
    void Open() { m_fx.Open(); }
    QLineEdit* Edit(const char* name) const { return Child<QLineEdit>(m_fx.sheet.get(), name); }
    QCheckBox* Check(const char* name) const { return Child<QCheckBox>(m_fx.sheet.get(), name); }
    std::vector<std::string> Messages() const { return m_fx.MessageTexts(); }

    AppSettings& S() { return *m_fx.settings; }

    test::SheetFixture m_fx;

private Q_SLOTS:
    void init() { m_fx.Reset(); }
    void cleanup() { m_fx.Teardown(); }

    void opensWithItsCaptionTabsAndButtons() {
        Open();
        QCOMPARE(m_fx.sheet->windowTitle(), QStringLiteral("詳細設定"));
        QCOMPARE(m_fx.driver->Tabs()->count(), 8);
        const QStringList tabs = {QStringLiteral("設定"),       QStringLiteral("接続先URL"),
                                  QStringLiteral("User-Agent"), QStringLiteral("お気に入りﾌﾟﾛｷｼﾘｽﾄ"),
                                  QStringLiteral("自動再ﾁｪｯｸ"), QStringLiteral("ﾛｰｶﾙﾌﾟﾛｷｼ"),
                                  QStringLiteral("位置情報"),   QStringLiteral("ｻｲﾄ")};
        for (int i = 0; i < tabs.size(); ++i) {
            QCOMPARE(m_fx.driver->Tabs()->tabText(i), tabs[i]);
        }
        QCOMPARE(m_fx.driver->CurrentTab(), 0);
        QCOMPARE(Child<QPushButton>(m_fx.sheet.get(), "applyButton")->text(), QStringLiteral("適用(&A)"));
        QVERIFY(!m_fx.driver->ApplyEnabled());
    }

    void timeOutOutsideTheSpinRangeOpensAsThirty_data() {
        QTest::addColumn<int>("stored");
        for (int stored : {0, 4, 61, 120}) {
            QTest::addRow("%d", stored) << stored;
        }
    }
    void timeOutOutsideTheSpinRangeOpensAsThirty() {
        QFETCH(int, stored);
        S().TimeOut = stored;
        Open();
        QCOMPARE(Edit("timeOutEdit")->text(), QStringLiteral("30"));
        m_fx.driver->ClickOk();
        QCOMPARE(S().TimeOut, 30);
        QCOMPARE(m_fx.sheet->result(), int(QDialog::Accepted));
    }

    // A refused time-out keeps the user on the page, whichever way they try to leave it.
    void badTimeOutKeepsThePage_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("leaveBy"); // 0 OK, 1 tab, 2 Apply, 3 Ctrl+Tab
        const QString range = QStringLiteral("5 から 60 までの整数を入力してください。");
        const QString integer = QStringLiteral("整数を入力してください。");
        for (int leaveBy : {0, 1, 2, 3}) {
            QTest::addRow("61/%d", leaveBy) << QStringLiteral("61") << range << leaveBy;
            QTest::addRow("4/%d", leaveBy) << QStringLiteral("4") << range << leaveBy;
            QTest::addRow("abc/%d", leaveBy) << QStringLiteral("abc") << integer << leaveBy;
            QTest::addRow("empty/%d", leaveBy) << QString() << integer << leaveBy;
        }
    }
    void badTimeOutKeepsThePage() {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(int, leaveBy);
        S().TimeOut = 20;
        Open();
        QLineEdit* timeOut = Edit("timeOutEdit");
        test::ReplaceText(timeOut, typed);
        // A later field over its limit must not be reported: the first failure ends the read.
        Edit("startUrlEdit")->setText(QString(300, QLatin1Char('u')));
        Child<QCheckBox>(m_fx.sheet.get(), "taskTrayCheck")->click();
        m_fx.messages.SetTakesFocus(true);
        switch (leaveBy) {
        case 0:
            m_fx.driver->ClickOk();
            break;
        case 1:
            m_fx.driver->ClickTab(1);
            break;
        case 2:
            m_fx.driver->ClickApply();
            break;
        default:
            QTest::keyClick(timeOut, Qt::Key_Tab, Qt::ControlModifier);
            break;
        }
        QCOMPARE(Messages(), std::vector<std::string>{test::Bytes(message)});
        QCOMPARE(m_fx.messages.Boxes().front().icon, MbIcon::Warning);
        QVERIFY(m_fx.driver->IsOpen());
        QCOMPARE(m_fx.driver->CurrentTab(), 0);
        QTRY_VERIFY(timeOut->hasFocus());
        QCOMPARE(timeOut->selectedText(), typed);
        QCOMPARE(S().TimeOut, 20);
        QVERIFY(!S().TaskTrayOpen);
    }

    // The count of proxies checked at once is refused like the time-out, with its own range.
    // The re-check page shows what the settings hold, stores what was typed with OK, and keeps the page on a
    // number out of its range without storing anything of it.
    void recheckPageRoundTripsItsSettings_data() {
        QTest::addColumn<bool>("on");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<bool>("failover");
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("typedMinutes");
        QTest::addColumn<QString>("typedDays");
        QTest::addColumn<QString>("message");
        QTest::addRow("switched on") << false << 30 << false << 30 << QStringLiteral("5") << QStringLiteral("3650")
                                     << QString();
        // Off, the interval box is greyed and keeps its number.
        QTest::addRow("switched off") << true << 1440 << true << 7 << QStringLiteral("1440") << QStringLiteral("1")
                                      << QString();
        QTest::addRow("interval too short") << false << 30 << false << 30 << QStringLiteral("4") << QStringLiteral("30")
                                            << QStringLiteral("5 から 1440 までの整数を入力してください。");
        QTest::addRow("no days") << true << 10 << true << 30 << QStringLiteral("10") << QStringLiteral("0")
                                 << QStringLiteral("1 から 3650 までの整数を入力してください。");
    }
    void recheckPageRoundTripsItsSettings() {
        QFETCH(bool, on);
        QFETCH(int, minutes);
        QFETCH(bool, failover);
        QFETCH(int, days);
        QFETCH(QString, typedMinutes);
        QFETCH(QString, typedDays);
        QFETCH(QString, message);
        S().AutoRecheck = on;
        S().AutoRecheckMinutes = minutes;
        S().Failover = failover;
        S().RefetchList = !failover;
        S().HistoryKeepDays = days;
        Open();
        m_fx.driver->ClickTab(4);
        QCOMPARE(Check("recheckOn")->isChecked(), on);
        QCOMPARE(Edit("recheckMinutesEdit")->text(), QString::number(minutes));
        QCOMPARE(Check("failoverOn")->isChecked(), failover);
        QCOMPARE(Check("failoverOn")->isEnabled(), on);
        QCOMPARE(Check("refetchListOn")->isChecked(), !failover);
        QCOMPARE(Check("refetchListOn")->isEnabled(), on);
        QCOMPARE(Edit("historyKeepDaysEdit")->text(), QString::number(days));

        Check("recheckOn")->click();
        QCOMPARE(Check("failoverOn")->isEnabled(), !on);
        QCOMPARE(Check("refetchListOn")->isEnabled(), !on);
        Check("failoverOn")->click();
        Check("refetchListOn")->click();
        test::ReplaceText(Edit("recheckMinutesEdit"), typedMinutes);
        test::ReplaceText(Edit("historyKeepDaysEdit"), typedDays);
        m_fx.driver->ClickOk();
        if (!message.isEmpty()) {
            QCOMPARE(Messages(), std::vector<std::string>{test::Bytes(message)});
            QVERIFY(m_fx.driver->IsOpen());
            QCOMPARE(S().AutoRecheck, on);
            QCOMPARE(S().AutoRecheckMinutes, minutes);
            QCOMPARE(S().HistoryKeepDays, days);
            return;
        }
        QVERIFY(!m_fx.driver->IsOpen());
        QCOMPARE(S().AutoRecheck, !on);
        QCOMPARE(S().AutoRecheckMinutes, typedMinutes.toInt());
        QCOMPARE(S().Failover, on ? failover : !failover); // a greyed box takes no click
        QCOMPARE(S().RefetchList, on ? !failover : failover);
        QCOMPARE(S().HistoryKeepDays, typedDays.toInt());
    }

    void parallelChecksAreValidatedLikeTheTimeOut_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("stored");
        const QString range = QStringLiteral("1 から 1000 までの整数を入力してください。");
        QTest::addRow("0") << QStringLiteral("0") << range << 1;
        QTest::addRow("1001") << QStringLiteral("1001") << range << 1;
        QTest::addRow("abc") << QStringLiteral("abc") << QStringLiteral("整数を入力してください。") << 1;
        QTest::addRow("250") << QStringLiteral("250") << QString() << 250;
    }
    void parallelChecksAreValidatedLikeTheTimeOut() {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(int, stored);
        Open();
        QCOMPARE(Edit("parallelChecksEdit")->text(), QStringLiteral("1"));
        test::ReplaceText(Edit("parallelChecksEdit"), typed);
        m_fx.driver->ClickOk();
        if (message.isEmpty()) {
            QVERIFY(m_fx.messages.Boxes().empty());
            QVERIFY(!m_fx.driver->IsOpen());
        } else {
            QCOMPARE(Messages(), std::vector<std::string>{test::Bytes(message)});
            QTRY_VERIFY(Edit("parallelChecksEdit")->hasFocus());
        }
        QCOMPARE(S().ParallelChecks, stored);
    }

    // The HTTPS step's box and target: a bad target keeps the page with its message, a good one is stored
    // without the blanks around it, together with the box.
    void httpsTargetIsValidatedAndStoredWithItsBox_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stored");
        const QString message = QString::fromUtf8(kHttpsTargetMessage);
        QTest::addRow("no port") << QStringLiteral("127.0.0.1") << message << QString();
        QTest::addRow("port 0") << QStringLiteral("127.0.0.1:0") << message << QString();
        QTest::addRow("blanks") << QStringLiteral(" 127.0.0.1:8443 ") << QString() << QStringLiteral("127.0.0.1:8443");
        QTest::addRow("empty") << QString() << QString() << QString();
    }
    void httpsTargetIsValidatedAndStoredWithItsBox() {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        Open();
        QVERIFY(!Check("httpsCheck")->isChecked());
        Check("httpsCheck")->click();
        test::ReplaceText(Edit("httpsTargetEdit"), typed);
        m_fx.driver->ClickOk();
        if (message.isEmpty()) {
            QVERIFY(m_fx.messages.Boxes().empty());
            QVERIFY(!m_fx.driver->IsOpen());
        } else {
            QCOMPARE(Messages(), std::vector<std::string>{test::Bytes(message)});
            QTRY_VERIFY(Edit("httpsTargetEdit")->hasFocus());
        }
        QCOMPARE(S().HttpsCheckOn, message.isEmpty());
        QCOMPARE(S().HttpsTarget, test::Bytes(stored));
    }

    void detectionOptionIsStoredWithOk() {
        Open();
        QVERIFY(!Check("detectTypeCheck")->isChecked());
        Check("detectTypeCheck")->click();
        m_fx.driver->ClickOk();
        QVERIFY(S().DetectProxyType);
    }

    // The second look and its pause, held to the console's bounds.
    void secondLookIsStoredWithItsPause_data() {
        QTest::addColumn<QString>("pause");
        QTest::addColumn<bool>("stored");
        QTest::addRow("none") << QStringLiteral("0") << true;
        QTest::addRow("longest") << QStringLiteral("60") << true;
        QTest::addRow("too long") << QStringLiteral("61") << false;
    }
    void secondLookIsStoredWithItsPause() {
        QFETCH(QString, pause);
        QFETCH(bool, stored);
        Open();
        QCOMPARE(Edit("twicePauseEdit")->text(), QStringLiteral("2"));
        Check("twiceCheck")->click();
        test::ReplaceText(Edit("twicePauseEdit"), pause);
        m_fx.driver->ClickOk();
        QCOMPARE(m_fx.driver->IsOpen(), !stored);
        QCOMPARE(S().TwiceOn, stored);
        QCOMPARE(S().TwicePause, stored ? pause.toInt() : kTwicePauseDefaultSeconds);
    }

    void overlongTextIsReportedWithItsLimit() {
        S().BwUrl = std::string(259, 'u');
        Open();
        m_fx.driver->ClickOk();
        QCOMPARE(Messages(), std::vector<std::string>{"256 文字以内で入力してください。"});
        QTRY_VERIFY(Edit("startUrlEdit")->hasFocus());
        QCOMPARE(Edit("startUrlEdit")->selectedText().size(), 259);
        QVERIFY(m_fx.driver->IsOpen());
    }

    void typingStopsAtTheByteLimit() {
        Open();
        QLineEdit* url = Edit("startUrlEdit");
        test::TypeText(url, QString(300, QLatin1Char('a')));
        QCOMPARE(url->text().size(), 256);
        // "あ" is three bytes: 85 of them fill 255 bytes, and an 86th would cross the limit.
        test::ReplaceText(url, QString(86, QChar(0x3042)));
        QCOMPARE(url->text(), QString(85, QChar(0x3042)));
        test::TypeText(url, QStringLiteral("b"));
        QCOMPARE(url->text().size(), 86);
        m_fx.driver->ClickOk();
        QVERIFY(m_fx.messages.Boxes().empty());
        QCOMPARE(S().BwUrl.size(), 256U);
    }

    // A paste is cut at the limit, never inside a character, wherever the cursor stands.
    void pasteIsCutAtTheByteLimit_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("expected");
        const QString a300(300, QLatin1Char('a'));
        QTest::addRow("empty box") << QString() << 0 << a300 << QString(256, QLatin1Char('a'));
        // 1 byte and 85 three-byte characters fill 256 bytes; the 86th would cross the limit.
        QTest::addRow("characters whole") << QStringLiteral("x") << 1 << QString(100, QChar(0x3042))
                                          << QStringLiteral("x") + QString(85, QChar(0x3042));
        QTest::addRow("between kept text")
            << QStringLiteral("ab") << 1 << QString(300, QLatin1Char('b'))
            << QStringLiteral("a") + QString(254, QLatin1Char('b')) + QStringLiteral("b");
        QTest::addRow("full box") << QString(256, QLatin1Char('c')) << 3 << QStringLiteral("d")
                                  << QString(256, QLatin1Char('c'));
    }
    void pasteIsCutAtTheByteLimit() {
        QFETCH(QString, before);
        QFETCH(int, cursor);
        QFETCH(QString, pasted);
        QFETCH(QString, expected);
        Open();
        QLineEdit* url = Edit("startUrlEdit");
        test::ReplaceText(url, before);
        url->setCursorPosition(cursor);
        QApplication::clipboard()->setText(pasted);
        QTest::keyClick(url, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(url->text(), expected);
        QVERIFY(m_fx.driver->ApplyEnabled());
        m_fx.driver->ClickOk();
        QVERIFY(m_fx.messages.Boxes().empty());
        QCOMPARE(S().BwUrl, test::Bytes(expected));
    }

    // Tab order: the tab bar, the page's controls, then OK and キャンセル.
    void tabVisitsThePageBeforeTheButtons() {
        Open();
        QTabBar* tabBar = m_fx.driver->Tabs()->tabBar();
        tabBar->setFocus();
        QTRY_VERIFY(tabBar->hasFocus());
        QWidget* page = m_fx.driver->Tabs()->currentWidget();
        QTest::keyClick(tabBar, Qt::Key_Tab);
        QStringList visited;
        while (visited.size() < 20 && page->isAncestorOf(QApplication::focusWidget())) {
            visited << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(visited.value(0), QStringLiteral("timeOutEdit"));
        QCOMPARE(visited.value(visited.size() - 1), QStringLiteral("openCheckCheck"));
        QCOMPARE(QApplication::focusWidget()->property("text").toString(), QStringLiteral("OK"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->property("text").toString(), QStringLiteral("キャンセル"));
    }

    // The ｻｲﾄ page edits its list through its buttons; OK keeps what the console would check, and names each site it
    // leaves out in one message, a login as "***".
    void sitesPageKeepsWhatCanBeFetched() {
        S().Sites = {"http://127.0.0.1/shop=Welcome", "ftp://127.0.0.1/"};
        Open();
        m_fx.driver->ClickTab(7);
        auto* list = Child<QTreeWidget>(m_fx.sheet.get(), "siteList");
        QCOMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("Welcome"));
        const auto press = [this](const char* name) { Child<QPushButton>(m_fx.sheet.get(), name)->click(); };
        for (const char* url : {"http://me:secret@127.0.0.1/", "http://127.0.0.1/ban"}) {
            test::ReplaceText(Edit("siteUrlEdit"), QString::fromUtf8(url));
            press("siteAddButton");
        }
        QCOMPARE(list->topLevelItem(2)->text(0), QStringLiteral("http://***@127.0.0.1/")); // the login never shown
        list->setCurrentItem(list->topLevelItem(0));
        QCOMPARE(Edit("siteUrlEdit")->text(), QStringLiteral("http://127.0.0.1/shop"));
        test::ReplaceText(Edit("siteKeywordEdit"), QStringLiteral("ようこそ"));
        press("siteChangeButton");
        list->setCurrentItem(list->topLevelItem(1));
        press("siteDeleteButton");
        QCOMPARE(list->topLevelItemCount(), 3);
        m_fx.driver->ClickOk();
        QCOMPARE(S().Sites, (std::vector<std::string>{"http://127.0.0.1/shop=ようこそ", "http://127.0.0.1/ban"}));
        QCOMPARE(Messages().size(), std::size_t{1});
        QVERIFY(Messages()[0].find("http://***@127.0.0.1/ : ﾛｸﾞｲﾝ付きのｻｲﾄは使えません") != std::string::npos);
        QVERIFY(Messages()[0].find("secret") == std::string::npos);
    }

    void blankFramedNumberIsTaken() {
        Open();
        test::ReplaceText(Edit("timeOutEdit"), QStringLiteral(" 45 "));
        m_fx.driver->ClickOk();
        QVERIFY(m_fx.messages.Boxes().empty());
        QCOMPARE(S().TimeOut, 45);
    }

    void spinStepsWithinFiveToSixty() {
        S().TimeOut = 59;
        Open();
        auto* up = Child<QWidget>(m_fx.sheet.get(), "timeOut")->findChildren<QToolButton*>().at(0);
        auto* down = Child<QWidget>(m_fx.sheet.get(), "timeOut")->findChildren<QToolButton*>().at(1);
        up->click();
        up->click();
        QCOMPARE(Edit("timeOutEdit")->text(), QStringLiteral("60"));
        QVERIFY(m_fx.driver->ApplyEnabled());
        test::ReplaceText(Edit("timeOutEdit"), QStringLiteral("6"));
        down->click();
        down->click();
        QCOMPARE(Edit("timeOutEdit")->text(), QStringLiteral("5"));
        QTest::keyClick(Edit("timeOutEdit"), Qt::Key_Up);
        QCOMPARE(Edit("timeOutEdit")->text(), QStringLiteral("6"));
    }

    void startUpBoxesAloneLeaveApplyDisabledButOkStoresThem() {
        Open();
        Check("taskTrayCheck")->click();
        Check("openCheckCheck")->click();
        QVERIFY(!m_fx.driver->ApplyEnabled());
        m_fx.driver->ClickOk();
        QVERIFY(S().TaskTrayOpen);
        QVERIFY(S().OpenCheck);
    }

    void applyStoresAndWaitsForTheNextChange() {
        Open();
        test::TypeText(Edit("startUrlEdit"), QStringLiteral("http://start.invalid/"));
        QVERIFY(m_fx.driver->ApplyEnabled());
        m_fx.driver->ClickApply();
        QCOMPARE(S().BwUrl, std::string("http://start.invalid/"));
        QVERIFY(!m_fx.driver->ApplyEnabled());
        QVERIFY(m_fx.driver->IsOpen());
        test::TypeText(Edit("browserPathEdit"), QStringLiteral("x"));
        QVERIFY(m_fx.driver->ApplyEnabled());
    }

    void cancelStoresNothing() {
        Open();
        test::ReplaceText(Edit("timeOutEdit"), QStringLiteral("44"));
        test::TypeText(Edit("startUrlEdit"), QStringLiteral("http://start.invalid/"));
        test::ReplaceText(Edit("browserPathEdit"), QStringLiteral("/opt/browser"));
        Check("startUrlCheck")->click();
        Check("taskTrayCheck")->click();
        m_fx.driver->ClickApply();
        test::ReplaceText(Edit("timeOutEdit"), QStringLiteral("50"));
        m_fx.driver->ClickCancel();
        QVERIFY(!m_fx.driver->IsOpen());
        QCOMPARE(S().TimeOut, 44); // only what Apply stored stays
        QCOMPARE(m_fx.sheet->result(), int(QDialog::Rejected));

        cleanup();
        init();
        Open();
        test::ReplaceText(Edit("timeOutEdit"), QStringLiteral("44"));
        Check("openCheckCheck")->click();
        m_fx.driver->ClickCancel();
        QCOMPARE(S().TimeOut, 30);
        QVERIFY(!S().OpenCheck);
    }

    // Pages never looked at keep the stored values, even where opening them would have changed something.
    void okStoresOnlyThePagesThatWereOpened() {
        S().WebPage = "http://mine.invalid/envchk.cgi";
        S().UserAgentOn = true;
        S().UserAgent = "Stored/1.0";
        S().FavoOn = false;
        Open();
        m_fx.driver->ClickOk();
        QCOMPARE(S().WebPage, std::string("http://mine.invalid/envchk.cgi"));
        QCOMPARE(CountListEntries(S(), SettingsList::WebPageList), 0);
        QCOMPARE(S().UserAgent, std::string("Stored/1.0"));
        QVERIFY(!S().FavoOn);
        QVERIFY(!m_fx.dir->Exists("USER.DAT"));
    }

    void httpVersionIsKeptButNotOffered_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("written");
        QTest::newRow("1.1") << "1.1"
                             << "1.1";
        QTest::newRow("1") << "1"
                           << "1.0";
        QTest::newRow("unknown") << "2.0"
                                 << "2.0";
        QTest::newRow("empty") << ""
                               << "";
        // Longer than the box takes, but the user could not shorten it: it must not lock the page.
        QTest::newRow("overlong") << QString(259, QLatin1Char('v')) << QString(259, QLatin1Char('v'));
    }
    void httpVersionIsKeptButNotOffered() {
        QFETCH(QString, stored);
        QFETCH(QString, written);
        S().HttpVer = test::Bytes(stored);
        Open();
        auto* box = Child<QComboBox>(m_fx.sheet.get(), "httpVerCombo");
        QVERIFY(!box->isVisible());
        QVERIFY(!box->isEnabled());
        m_fx.driver->ClickOk();
        QVERIFY(m_fx.messages.Boxes().empty());
        QCOMPARE(S().HttpVer, test::Bytes(written));
    }

    void startUrlBoxFollowsItsCheckBox() {
        S().BwUrlOn = false;
        Open();
        QVERIFY(!Edit("startUrlEdit")->isEnabled());
        Check("startUrlCheck")->click();
        QVERIFY(Edit("startUrlEdit")->isEnabled());
        QVERIFY(m_fx.driver->ApplyEnabled());
        // Also when a field before it cannot be read: the message, and the box still follows.
        test::ReplaceText(Edit("timeOutEdit"), QStringLiteral("x"));
        Check("startUrlCheck")->click();
        QCOMPARE(m_fx.messages.Boxes().size(), 1U);
        QVERIFY(!Edit("startUrlEdit")->isEnabled());
    }

    void browsingForTheProgramKeepsWhatWasTyped() {
        Open();
        auto* page = Child<ui::CheckPage>(m_fx.sheet.get(), "prop1");
        QString answer;
        page->SetBrowserChooser([&answer](QWidget*, const QString&) { return answer; });
        test::TypeText(Edit("startUrlEdit"), QStringLiteral("http://typed.invalid/"));
        m_fx.driver->ClickApply();

        Child<QPushButton>(m_fx.sheet.get(), "browseButton")->click(); // cancelled
        QCOMPARE(Edit("browserPathEdit")->text(), QStringLiteral("/usr/bin/xdg-open"));
        QVERIFY(!m_fx.driver->ApplyEnabled());

        test::ReplaceText(Edit("startUrlEdit"), QStringLiteral("http://edited.invalid/"));
        answer = QStringLiteral("/opt/browser/run");
        Child<QPushButton>(m_fx.sheet.get(), "browseButton")->click();
        QCOMPARE(Edit("browserPathEdit")->text(), answer);
        QCOMPARE(Edit("startUrlEdit")->text(), QStringLiteral("http://edited.invalid/"));
        m_fx.driver->ClickOk();
        QCOMPARE(S().BwPath, std::string("/opt/browser/run"));
        QCOMPARE(S().BwUrl, std::string("http://edited.invalid/"));
    }

    void emptyBrowserPathIsAccepted() {
        Open();
        test::ReplaceText(Edit("browserPathEdit"), QString());
        m_fx.driver->ClickOk();
        QVERIFY(m_fx.messages.Boxes().empty());
        QVERIFY(S().BwPath.empty());
    }

    void browserDialogShowsProgramsWithoutExtension() {
        test::TempDir dir;
        dir.Write("firefox", "#!/bin/sh\n");
        QFileDialog dialog;
        ui::ConfigureBrowserFileDialog(dialog, QString::fromStdString(dir.File("firefox")));
        QCOMPARE(dialog.nameFilters(),
                 (QStringList{QStringLiteral("Browser File (*.exe)"), QStringLiteral("All Files (*.*)")}));
        QCOMPARE(dialog.selectedNameFilter(), QStringLiteral("All Files (*.*)"));
        QCOMPARE(dialog.directory().absolutePath(), QString::fromStdString(dir.Path()));
        auto* model = dialog.findChild<QFileSystemModel*>();
        QVERIFY(model != nullptr);
        QCOMPARE(model->nameFilters(), QStringList{QStringLiteral("*")});
    }
};

} // namespace
} // namespace zandel

QTEST_MAIN(zandel::SettingsSheetTest)
#include "SettingsSheetTest.moc"
